// The answer to a connection request: the reply's bytes the client reads, and which datagrams
// and senders get none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/UdpHandshake.h"

namespace {

using namespace Wispmarsh::Server;
using asio::ip::make_address;
using asio::ip::udp;

// Thirteen characters, which is the count the well-formed requests below carry.
const std::string Key = "ThirteenChars";

// The count fills four bytes, lowest first, and the key follows from byte 4, so a 13-character key
// makes 17 bytes. The count is given apart from the key so that a test can make the two disagree;
// its upper three bytes stay 0.
std::vector<uint8_t> Request(const std::string& key, uint8_t count) {
    std::vector<uint8_t> bytes(4 + key.size());
    bytes[0] = count;
    for (size_t i = 0; i < key.size(); ++i) {
        bytes[4 + i] = static_cast<uint8_t>(key[i]);
    }
    return bytes;
}

TEST(UdpHandshake, RequestIsAnsweredWithAnEmptyAddressAndThePort) {
    const auto request = Request(Key, 13);
    const auto answer = AnswerHandshake(request, udp::endpoint(make_address("10.1.2.3"), 40000), Key, 0xBEEF);
    ASSERT_TRUE(answer.Answered());
    // Four zero bytes for the address, then the port with its low byte first: 0xBEEF becomes EF
    // BE. A port with two different bytes shows a swapped order.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0xEF, 0xBE, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(answer.Bytes().begin(), answer.Bytes().end()), expected);
}

TEST(UdpHandshake, OtherDatagramsAndUnanswerableSendersGetNoReply) {
    const udp::endpoint client(make_address("10.1.2.3"), 40000);
    // Takes the datagram by value and returns the changed copy, so each case can start from a
    // valid request and differ in one byte.
    auto withByte = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> datagram;
        udp::endpoint sender;
        HandshakeRefusal refusal;
    };
    // A wrong length or count is refused as no handshake, and the key counts only once both fit.
    // Setting byte 3 to 1 makes the count 16777229 although its low byte still says 13. Byte 16 is
    // the last of the key, 4 + 12, and the small t at byte 4 shows that case matters. An IPv4
    // address mapped into IPv6 is judged by the address inside, so the mapped broadcast is refused
    // and the mapped client answered.
    const std::vector<Case> cases = {
        {"empty", {}, client, HandshakeRefusal::NotAHandshake},
        {"one byte short", Request(Key.substr(1), 13), client, HandshakeRefusal::NotAHandshake},
        {"one byte long", Request(Key + "x", 13), client, HandshakeRefusal::NotAHandshake},
        {"count says 14", Request(Key, 14), client, HandshakeRefusal::NotAHandshake},
        {"count's high byte set", withByte(Request(Key, 13), 3, 1), client, HandshakeRefusal::NotAHandshake},
        {"last key byte differs", withByte(Request(Key, 13), 16, 'x'), client, HandshakeRefusal::WrongKey},
        {"first key byte differs", withByte(Request(Key, 13), 4, 't'), client, HandshakeRefusal::WrongKey},
        {"port 0", Request(Key, 13), udp::endpoint(make_address("10.1.2.3"), 0), HandshakeRefusal::BadSender},
        {"any-address", Request(Key, 13), udp::endpoint(make_address("0.0.0.0"), 5),
         HandshakeRefusal::BadSender},
        {"broadcast", Request(Key, 13), udp::endpoint(make_address("255.255.255.255"), 5),
         HandshakeRefusal::BadSender},
        {"multicast", Request(Key, 13), udp::endpoint(make_address("224.0.0.1"), 5),
         HandshakeRefusal::BadSender},
        {"v6 multicast", Request(Key, 13), udp::endpoint(make_address("ff02::1"), 5),
         HandshakeRefusal::BadSender},
        {"mapped broadcast", Request(Key, 13), udp::endpoint(make_address("::ffff:255.255.255.255"), 5),
         HandshakeRefusal::BadSender},
        {"v6 client", Request(Key, 13), udp::endpoint(make_address("2001:db8::1"), 5),
         HandshakeRefusal::None},
        {"mapped client", Request(Key, 13), udp::endpoint(make_address("::ffff:10.0.0.1"), 5),
         HandshakeRefusal::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = AnswerHandshake(c.datagram, c.sender, Key, 27800);
        EXPECT_EQ(answer.refusal, c.refusal) << RefusalName(answer.refusal);
        // A refused request must give no bytes at all, not just a reason.
        EXPECT_EQ(answer.Bytes().size(), c.refusal == HandshakeRefusal::None ? HandshakeAnswer::Size : 0u);
    }
}

}  // namespace
