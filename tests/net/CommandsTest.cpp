/*
 * Compares the exact bytes of command messages as the stream and datagram handlers write them,
 * then checks how a reader takes a body apart. Both handlers fill the same writer type: the
 * datagram form is the command byte and its objects, and the stream form puts five bytes in front,
 * 0x02 and a little-endian size. That size counts the command byte and the objects, not the five
 * bytes themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Commands/CommandObjectWriter.h"
#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace {

using namespace Vantorel;
using Commands::CommandObjectReader;
using Commands::CommandObjectWriter;
using Wispmarsh::Common::Enums::Command;
using Bytes = std::vector<uint8_t>;

const Serialization::EnumInfo* CommandInfo() {
    return &Serialization::EnumInfoOf<Command>();
}

TEST(CommandBuilders, PackageBytes) {
    CommandObjectWriter writer;
    ASSERT_TRUE(TCP::CommandObjectWriteHandler::NetSerialize(writer, Command::SyncPlayerData, {int32_t{7}}));
    EXPECT_EQ(writer.CopyData(), (Bytes{0x02, 0x05, 0, 0, 0, 0x0A, 0x07, 0, 0, 0}));

    // The same writer is reused for the next message.
    ASSERT_TRUE(TCP::CommandObjectWriteHandler::NetSerialize(writer, Command::SyncPlayerData, {}));
    EXPECT_EQ(writer.CopyData(), (Bytes{0x02, 0x01, 0, 0, 0, 0x0A}));

    ASSERT_TRUE(UDP::CommandObjectWriteHandler::NetSerialize(writer, Command::SyncPlayerData, {int32_t{7}}));
    EXPECT_EQ(writer.CopyData(), (Bytes{0x0A, 0x07, 0, 0, 0}));

    const Bytes raw = {0x0A, 0x07, 0, 0, 0};
    // The raw bytes already start with the command byte, so the writer is reset without a command;
    // framing them gives the same ten bytes as the first case.
    writer.Reset(std::nullopt);
    ASSERT_TRUE(TCP::CommandObjectWriteHandler::NetSerializeRawData(writer, raw));
    EXPECT_EQ(writer.CopyData(), (Bytes{0x02, 0x05, 0, 0, 0, 0x0A, 0x07, 0, 0, 0}));

    EXPECT_EQ(TCP::CommandObjectWriteHandler::CreateNetserializedData(Command::ServerTime, {1.0f}),
              (Bytes{0x02, 0x05, 0, 0, 0, 0x00, 0, 0, 0x80, 0x3F}));
}

TEST(CommandBuilders, RefuseWithoutCommandOrRoom) {
    CommandObjectWriter none;
    EXPECT_FALSE(TCP::CommandObjectWriteHandler::NetSerialize(none, {int32_t{1}}));
    EXPECT_FALSE(UDP::CommandObjectWriteHandler::NetSerialize(none, {int32_t{1}}));
    EXPECT_FALSE(none.LocalSerialize({int32_t{1}}));
    EXPECT_EQ(none.Position(), 0);

    Bytes window(8);
    // A stream message with one int takes 5 bytes of framing, 1 for the command and 4 for the int,
    // so a window of 8 cannot hold it.
    CommandObjectWriter fixed(Command::GetLeaderboards, window, 0, 8);
    EXPECT_FALSE(TCP::CommandObjectWriteHandler::NetSerialize(fixed, {int32_t{1}}));  // needs 10 bytes
    // The size field was not written.
    EXPECT_EQ(Bytes(window.begin() + 1, window.begin() + 5), (Bytes{0, 0, 0, 0}));

    // The command travels as one byte, so 256 throws instead of wrapping to 0, and nothing is
    // written.
    CommandObjectWriter big(Commands::CommandValue(int64_t{256}));
    EXPECT_THROW(UDP::CommandObjectWriteHandler::NetSerialize(big, {}), std::overflow_error);
    EXPECT_EQ(big.Position(), 0);
}

TEST(CommandReader, ReadsCommandThenObjects) {
    const Bytes body = {0x0A, 0x07, 0, 0, 0};
    CommandObjectReader view(CommandInfo(), std::span<const uint8_t>(body));
    EXPECT_EQ(view.CommandAs<Command>(), Command::SyncPlayerData);
    EXPECT_EQ(view.CommandName(), "SyncPlayerData");
    EXPECT_EQ(view.GetInt(), 7);

    CommandObjectReader owned(CommandInfo(), Bytes{13});  // reserved value: accepted, named by number
    EXPECT_EQ(owned.Command(), 13);
    EXPECT_EQ(owned.CommandName(), "13");
    CommandObjectReader moved = std::move(owned);
    EXPECT_EQ(moved.Command(), 13);
    // The single byte was used up as the command, so no object is left to read.
    EXPECT_THROW(moved.GetByte(), std::out_of_range);

    EXPECT_THROW(CommandObjectReader(CommandInfo(), Bytes{}), std::out_of_range);
}

}  // namespace
