/*
 * Tests sending one buffer as a run of UDP datagrams and reading waiting datagrams in batches,
 * using real loopback sockets. The sending tests fill a buffer from Pattern, hand it to
 * SendSegmented with a segment size, and let Pair::Receive collect what arrives, so that count,
 * sizes, bytes and source address can be compared. They are skipped where the kernel cannot
 * segment UDP sends. The receiving test must call EnableDestinationInfo before anything is sent,
 * then polls ReceiveWithDestination until the datagrams have arrived or two seconds have passed.
 */
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <vector>

#include "server/DatagramAddressing.h"

namespace Wispmarsh::Server {
namespace {

using asio::ip::udp;

struct Pair {
    asio::io_context io;
    udp::socket receiver{io, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
    // Bound to no particular address, so a test can choose the source address for each send. Port
    // 0 lets the system pick a free port on both sockets.
    udp::socket sender{io, udp::endpoint(asio::ip::address_v4::any(), 0)};

    // The datagrams from the sender that arrive, each as it came: until `expected` have, and then
    // a moment longer in case more follow. Others are left out: the port may be one that an
    // earlier test's server still sends to.
    std::vector<std::vector<uint8_t>> Receive(size_t expected, udp::endpoint& from) {
        std::vector<std::vector<uint8_t>> datagrams;
        // Non-blocking, so the loop returns to its deadline check when nothing is waiting; a
        // blocking read would hang the test if a datagram were lost.
        receiver.non_blocking(true);
        std::vector<uint8_t> buffer(65536);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        bool extra = false;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            const size_t n = receiver.receive_from(asio::buffer(buffer), from, 0, ec);
            if (ec == asio::error::would_block) {
                continue;
            }
            if (ec) {
                ADD_FAILURE() << ec.message();
                break;
            }
            // Only the port can be compared: the sender is bound to the wildcard address, so its
            // local endpoint does not hold the address that datagrams arrive from.
            if (from.port() != sender.local_endpoint().port()) {
                continue;
            }
            datagrams.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
            // The deadline is replaced once, by 50 ms from now. Without the flag each surplus
            // datagram would extend the wait again, and a stream of them would keep the loop
            // running.
            if (datagrams.size() >= expected && !extra) {
                extra = true;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            }
        }
        return datagrams;
    }
};

std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // The multiple of 7 alone would repeat every 256 bytes; the second term shifts it by one
        // every 251. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 after the cast.
        // Segments that are swapped or sent twice therefore show up in the comparison.
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

TEST(DatagramRuns, ARunArrivesAsDatagramsOfTheSegmentSizeWithTheirBytesInOrder) {
    struct Case {
        size_t length;
        size_t segment;
    } cases[] = {
        {3 * 508, 508},        // equal datagrams
        {2 * 508 + 165, 508},  // a shorter last one
        {130 * 100 + 1, 100},  // more than one system call's worth
        {508, 508},            // a single datagram
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes in " << c.segment);
        Pair pair;
        // Segmentation depends on the running kernel, so its absence skips the test and does not
        // fail it.
        if (!CanSendSegmented(pair.sender)) {
            GTEST_SKIP() << "this kernel does not segment UDP sends";
        }
        const auto bytes = Pattern(c.length);
        std::error_code ec;
        const udp::endpoint to = pair.receiver.local_endpoint();
        ASSERT_TRUE(
            SendSegmented(pair.sender, bytes.data(), bytes.size(), c.segment, to, asio::ip::address(), ec));
        ASSERT_FALSE(ec) << ec.message();
        // Rounds up, so a shorter last segment counts too: 1181 bytes in 508 give (1181 + 507) /
        // 508 = 3, and 13001 in 100 give 131.
        const size_t expected = (c.length + c.segment - 1) / c.segment;
        udp::endpoint from;
        const auto datagrams = pair.Receive(expected, from);
        ASSERT_EQ(datagrams.size(), expected);
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            // The last datagram holds what the full ones before it leave over: 1181 - 508 * 2 =
            // 165. If the length divides evenly, that is a full segment again.
            EXPECT_EQ(datagrams[i].size(),
                      i + 1 < expected ? c.segment : c.length - c.segment * (expected - 1));
            joined.insert(joined.end(), datagrams[i].begin(), datagrams[i].end());
        }
        EXPECT_EQ(joined, bytes);
    }
}

TEST(DatagramRuns, ARunFromAChosenAddressComesFromIt) {
    Pair pair;
    if (!CanSendSegmented(pair.sender)) {
        GTEST_SKIP() << "this kernel does not segment UDP sends";
    }
    const auto bytes = Pattern(3 * 200);
    std::error_code ec;
    // The address before the error code is the source to send from; the test above passes an empty
    // one to leave the choice open. 600 bytes in segments of 200 make three datagrams.
    ASSERT_TRUE(SendSegmented(pair.sender, bytes.data(), bytes.size(), 200, pair.receiver.local_endpoint(),
                              asio::ip::address_v4::loopback(), ec));
    ASSERT_FALSE(ec) << ec.message();
    udp::endpoint from;
    const auto datagrams = pair.Receive(3, from);
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(from.address(), asio::ip::address_v4::loopback());
    EXPECT_EQ(from.port(), pair.sender.local_endpoint().port());
}

}  // namespace
}  // namespace Wispmarsh::Server

namespace Wispmarsh::Server {
namespace {

TEST(DatagramReceive, WaitingDatagramsComeInOneBatchEachWithItsLengthSenderAndDestination) {
    asio::io_context io;
    // Listening on all addresses means the bound address does not tell where a datagram was sent
    // to, so the destination has to come with each datagram.
    udp::socket receiver(io, udp::endpoint(asio::ip::address_v4::any(), 0));
    std::error_code ec;
    EnableDestinationInfo(receiver, ec);
    ASSERT_FALSE(ec) << ec.message();
    const udp::endpoint to(asio::ip::address_v4::loopback(), receiver.local_endpoint().port());
    udp::socket first(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    udp::socket second(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    // Four datagrams for three slots take at least two calls. The third is longer than a slot can
    // hold and must come back cut to Capacity and marked as truncated, without disturbing the one
    // after it.
    const std::vector<size_t> lengths = {1, 508, ReceivedDatagram::Capacity + 100, 7};
    for (size_t i = 0; i < lengths.size(); ++i) {
        (i % 2 ? second : first).send_to(asio::buffer(Pattern(lengths[i])), to);
    }
    std::vector<ReceivedDatagram> slots(3);
    std::vector<ReceivedDatagram> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < lengths.size() && std::chrono::steady_clock::now() < deadline) {
        const size_t n = ReceiveWithDestination(receiver, slots.data(), slots.size(), ec);
        // Nothing waiting is reported as an error too; that one means try again until the
        // deadline, any other ends the test.
        if (ec) {
            ASSERT_EQ(ec, std::errc::resource_unavailable_try_again) << ec.message();
            continue;
        }
        ASSERT_LE(n, slots.size());
        // The slots are filled again by the next call, so their contents are copied out first.
        got.insert(got.end(), slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(n));
    }
    ASSERT_EQ(got.size(), lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(i);
        const bool tooLong = lengths[i] > ReceivedDatagram::Capacity;
        EXPECT_EQ(got[i].truncated, tooLong);
        EXPECT_EQ(got[i].length, std::min(lengths[i], ReceivedDatagram::Capacity));
        const auto expected = Pattern(lengths[i]);
        EXPECT_TRUE(std::equal(got[i].data.begin(),
                               got[i].data.begin() + static_cast<std::ptrdiff_t>(got[i].length),
                               expected.begin()));
        EXPECT_EQ(got[i].sender, (i % 2 ? second : first).local_endpoint());
        EXPECT_EQ(got[i].local, asio::ip::address_v4::loopback());
    }
}

}  // namespace
}  // namespace Wispmarsh::Server
