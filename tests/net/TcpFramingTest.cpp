/*
 * Feeds byte streams to the packet handler and checks which keep-alives and commands come out, in
 * what order, and what stays queued. Received bytes are appended to the container's
 * unprocessedData, and HandleIncommingData then takes a type byte, a four-byte size and a body
 * that starts with the command. Progress on an unfinished package is kept in the container, so the
 * same container must be passed for each delivery of a connection. Other tests cover broken
 * streams, handlers that throw or keep their reader, the coroutine form and the byte queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.TCP/PacketHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace {

using namespace Vantorel;
using TCP::DataContainer;
using TCP::PackageType;
using TCP::PacketHandler;
using TCP::TcpFramingException;
using Wispmarsh::Common::Enums::Command;
using Bytes = std::vector<uint8_t>;

// Records what the stream produced, in order: "K" for a keep-alive, "C<cmd>:<int>" per command.
struct Recorder : Commands::ICommandHandler {
    std::vector<std::string> events;
    // The answer given for each command; setting it to false shows how the handler's verdict
    // reaches the caller of Deliver.
    bool answer = true;
    bool HandleCommand(Commands::CommandObjectReader& r, void* ref) override {
        // The second argument of HandleIncommingData must arrive here unchanged. Deliver passes
        // the recorder itself, so the pointer can be compared with this.
        EXPECT_EQ(ref, this);
        std::string e = "C" + std::to_string(r.Command());
        // A command may come without any objects, and then there is no int to read.
        if (r.AvailableBytes() >= 4) {
            e += ":" + std::to_string(r.GetInt());
        }
        events.push_back(e);
        return answer;
    }
};

// Keeps everything one simulated connection needs between deliveries. The keep-alive callback
// captures this, so a Connection must not be copied or moved once it is constructed.
struct Connection {
    DataContainer container{100000};
    PacketHandler handler;
    Recorder recorder;
    Connection() {
        handler.OnKeepAlive.Add([this](void* state, void* reference) {
            EXPECT_EQ(state, &recorder);
            EXPECT_EQ(reference, nullptr);
            recorder.events.push_back("K");
        });
    }
    // Appends before handling, so bytes left from an earlier call are processed ahead of the new
    // ones.
    bool Deliver(const Bytes& bytes) {
        container.unprocessedData.Append(bytes);
        return handler.HandleIncommingData(container, &recorder, recorder,
                                           &Serialization::EnumInfoOf<Command>());
    }
};

// Type 2, then size 5, then command 10 and the int 7. The size covers the command byte and the
// objects (1 + 4), but not the type or the size field itself.
const Bytes kPackage = {0x02, 0x05, 0x00, 0x00, 0x00, 0x0A, 0x07, 0x00, 0x00, 0x00};

TEST(TcpFraming, StreamsYieldTheirEvents) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<std::string> expected;
    };
    Bytes keepAliveThenPackage = {0x01};
    keepAliveThenPackage.insert(keepAliveThenPackage.end(), kPackage.begin(), kPackage.end());
    Bytes twoPackages = kPackage;
    twoPackages.insert(twoPackages.end(), kPackage.begin(), kPackage.end());
    // A zero in the place of a type byte is passed over without an event. A size of 1 is the
    // smallest package: the command alone.
    const std::vector<Case> cases = {
        {"keep-alive", {0x01}, {"K"}},
        {"skipped zero then keep-alive", {0x00, 0x01}, {"K"}},
        {"one package", kPackage, {"C10:7"}},
        {"keep-alive then package, in order", keepAliveThenPackage, {"K", "C10:7"}},
        {"two packages in one delivery", twoPackages, {"C10:7", "C10:7"}},
        {"command without objects", {0x02, 0x01, 0, 0, 0, 0x03}, {"C3"}},
    };
    for (const auto& c : cases) {
        Connection conn;
        EXPECT_TRUE(conn.Deliver(c.stream)) << c.what;
        EXPECT_EQ(conn.recorder.events, c.expected) << c.what;
        EXPECT_TRUE(conn.container.unprocessedData.Empty()) << c.what;
        // With the type back at NotSet, the next byte to arrive is taken as the start of a new
        // package.
        EXPECT_EQ(conn.container.packageType, PackageType::NotSet) << c.what;
    }
}

TEST(TcpFraming, OneByteAtATimeYieldsOneCommandOnTheLastByte) {
    Connection conn;
    for (size_t i = 0; i < kPackage.size(); ++i) {
        // An incomplete package is not an error: the first nine calls return true without an
        // event, and the tenth byte releases the command.
        EXPECT_TRUE(conn.Deliver({kPackage[i]}));
        EXPECT_EQ(conn.recorder.events.size(), i + 1 == kPackage.size() ? 1u : 0u) << "after byte " << i;
    }
    EXPECT_EQ(conn.recorder.events, (std::vector<std::string>{"C10:7"}));
}

TEST(TcpFraming, PartialSizeFieldWaitsWithTypeRecorded) {
    Connection conn;
    EXPECT_TRUE(conn.Deliver({0x02, 0x05, 0x00}));
    EXPECT_EQ(conn.container.packageType, PackageType::Package);
    // The type byte has been consumed, but the two size bytes stay queued until all four are
    // present. The second delivery therefore continues with the size and does not look for another
    // type byte.
    EXPECT_EQ(conn.container.unprocessedData.Size(), 2u);
    EXPECT_TRUE(conn.recorder.events.empty());
    EXPECT_TRUE(conn.Deliver({0x00, 0x00, 0x0A, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(conn.recorder.events, (std::vector<std::string>{"C10:7"}));
}

TEST(TcpFraming, HandlerFalseIsReportedButDoesNotStopTheLoop) {
    Connection conn;
    conn.recorder.answer = false;
    Bytes stream = kPackage;
    stream.push_back(0x01);
    // The false from the command is kept for the whole call, even though the keep-alive after it
    // is still handled.
    EXPECT_FALSE(conn.Deliver(stream));
    EXPECT_EQ(conn.recorder.events, (std::vector<std::string>{"C10:7", "K"}));
}

TEST(TcpFraming, BrokenStreamsAreFramingErrors) {
    struct Case {
        const char* what;
        Bytes stream;
        const char* message;
        size_t leftUnconsumed;
    };
    // An unknown type byte is left in the queue. The size errors come after type and size were
    // consumed, so only bytes beyond them remain, such as the 0x0A of the second case. The last
    // size is 0x00100001, one above the limit.
    const std::vector<Case> cases = {
        {"unknown type byte", {0x07}, "TCPPackageType is missing! Received byte = 7", 1},
        {"zero size", {0x02, 0, 0, 0, 0, 0x0A}, "TCP package size 0 outside 1..1048576", 1},
        {"negative size", {0x02, 0xFF, 0xFF, 0xFF, 0xFF}, "TCP package size -1 outside 1..1048576", 0},
        {"size above the maximum",
         {0x02, 0x01, 0x00, 0x10, 0x00},
         "TCP package size 1048577 outside 1..1048576",
         0},
    };
    for (const auto& c : cases) {
        Connection conn;
        try {
            conn.Deliver(c.stream);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TcpFramingException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(conn.container.packageType, PackageType::NotSet) << c.what;
        EXPECT_EQ(conn.container.unprocessedData.Size(), c.leftUnconsumed) << c.what;
    }
}

TEST(TcpFraming, HandlerErrorDropsThePackageAndPropagates) {
    struct Thrower : Commands::ICommandHandler {
        bool HandleCommand(Commands::CommandObjectReader&, void*) override {
            throw std::runtime_error("boom");
        }
    } thrower;
    DataContainer container(64);
    PacketHandler handler;
    container.unprocessedData.Append({0x02, 0x05, 0, 0, 0});
    EXPECT_TRUE(handler.HandleIncommingData(container, nullptr, thrower, nullptr));  // body not here yet
    container.unprocessedData.Append({0x0A, 0x07, 0, 0, 0});
    // The handler's own exception reaches the caller unchanged. The package has already been
    // removed by then, so the next delivery starts at a type byte and does not repeat the failed
    // command.
    EXPECT_THROW(handler.HandleIncommingData(container, nullptr, thrower, nullptr), std::runtime_error);
    EXPECT_EQ(container.packageType, PackageType::NotSet);
    EXPECT_TRUE(container.packageData.empty());
    EXPECT_TRUE(container.unprocessedData.Empty());
}

TEST(TcpFraming, ReaderMayOutliveTheCall) {
    struct Keeper : Commands::ICommandHandler {
        std::vector<Commands::CommandObjectReader> kept;
        bool HandleCommand(Commands::CommandObjectReader& r, void*) override {
            // Moves the reader out of the call, so it must not depend on container memory that
            // later packages reuse.
            kept.push_back(std::move(r));
            return true;
        }
    } keeper;
    DataContainer container(64);
    PacketHandler handler;
    // Sent with the TCP builder, split so that one body spans two deliveries.
    auto bytes = TCP::CommandObjectWriteHandler::CreateNetserializedData(
        Command::GetLeaderboards, {std::string("name"), std::string("DE")});
    ASSERT_TRUE(bytes.has_value());
    // The first eight bytes hold the type, the size, the command and two bytes of object data. The
    // rest of the body arrives in the second call.
    container.unprocessedData.Append(std::span<const uint8_t>(bytes->data(), 8));
    handler.HandleIncommingData(container, nullptr, keeper, nullptr);
    container.unprocessedData.Append(std::span<const uint8_t>(bytes->data() + 8, bytes->size() - 8));
    handler.HandleIncommingData(container, nullptr, keeper, nullptr);
    container.unprocessedData.Append(*bytes);  // and overwrite what the first arrived in
    handler.HandleIncommingData(container, nullptr, keeper, nullptr);
    ASSERT_EQ(keeper.kept.size(), 2u);
    for (auto& r : keeper.kept) {
        EXPECT_EQ(r.CommandAs<Command>(), Command::GetLeaderboards);
        EXPECT_EQ(r.GetString(), "name");
        EXPECT_EQ(r.GetString(), "DE");
    }
}

struct AsyncRecorder : Commands::ICommandHandlerAsync {
    std::vector<int> commands;
    Commands::Task<bool> HandleCommandAsync(Commands::CommandObjectReader& r, void*) override {
        commands.push_back(r.Command());
        // Answers false for command 3 only, so the stream below mixes both answers.
        co_return r.Command() != 3;
    }
};

TEST(TcpFraming, AsyncFormHandlesTheSameStream) {
    DataContainer container(64);
    PacketHandler handler;
    AsyncRecorder recorder;
    int keepAlives = 0;
    handler.OnKeepAlive.Add([&](void*, void*) { ++keepAlives; });
    Bytes stream = {0x01, 0x02, 0x01, 0, 0, 0, 0x03};
    stream.insert(stream.end(), kPackage.begin(), kPackage.end());
    stream.insert(stream.end(), {0x02, 0x05});  // a size cut short
    container.unprocessedData.Append(stream);
    auto task = handler.HandleIncommingDataAsync(container, nullptr, recorder, nullptr);
    bool finished = false;
    // The test expects completion as soon as Start returns, since nothing in this handler waits
    // for outside work.
    task.Start([&] { finished = true; });
    ASSERT_TRUE(finished);
    // Command 3 was answered with false and command 10 after it with true, and the result is still
    // true.
    EXPECT_TRUE(task.Result());
    EXPECT_EQ(recorder.commands, (std::vector<int>{3, 10}));
    EXPECT_EQ(keepAlives, 1);
    // The final 0x02 was consumed as a type, leaving the lone size byte 0x05.
    EXPECT_EQ(container.unprocessedData.Size(), 1u);

    // Forgets the type recorded from the cut-off package. Otherwise 0x09 would count as part of a
    // size and not as an unknown type.
    container.InitTCPPackage();
    container.unprocessedData.Clear();
    container.unprocessedData.Append({0x09});
    auto failing = handler.HandleIncommingDataAsync(container, nullptr, recorder, nullptr);
    // Start does not throw; the framing error is held in the task until Result is called.
    failing.Start();
    EXPECT_THROW(failing.Result(), TcpFramingException);
}

TEST(TcpFraming, ByteQueueKeepsOrderAcrossCompaction) {
    TCP::ByteQueue queue(8);
    uint8_t next = 0;
    uint8_t expect = 0;
    // Each round adds seven bytes and removes five, so the backlog grows by two, to 400 after 200
    // rounds. Both counters are uint8_t and wrap at 256 together, so the comparison holds
    // throughout.
    for (int round = 0; round < 200; ++round) {
        Bytes chunk;
        for (int i = 0; i < 7; ++i) {
            chunk.push_back(next++);
        }
        queue.Append(chunk);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(queue.Front(), expect++);
            queue.Consume(1);
        }
    }
    EXPECT_EQ(queue.Size(), 400u);
    EXPECT_LE(queue.Capacity(), 2048u);  // the consumed front does not pile up
}

}  // namespace
