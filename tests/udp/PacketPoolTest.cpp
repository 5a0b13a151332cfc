// The spare packet and message pools outlive every user, static objects included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "net/Vantorel.UDP/ReliablePacket.h"

namespace Vantorel::UDP {
namespace {

// A static object made before the pools are first used is destroyed after them at exit; what it
// returns then must still find them. (The pools were function statics: freed memory by then,
// which AddressSanitizer reports.) A child process of its own, so the pools start unused.
TEST(PacketPoolDeathTest, PacketsReturnedAtExitStillFindThePools) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct ReturnsAtExit {
                std::unique_ptr<Message> message;
                ~ReturnsAtExit() { MessagePool::Return(std::move(message)); }
            };
            static ReturnsAtExit holder;
            holder.message = MessagePool::Get();
            holder.message->reliablePackets.push_back(ReliablePacketPool::Get(508));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Vantorel::UDP
