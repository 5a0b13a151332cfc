/*
 * Checks that ReadHandshakeReply turns the bytes of a handshake reply into an endpoint or throws
 * ConnectorError. Reply builds the bytes with the Serializer, and a few malformed ones are written
 * by hand. An empty address text takes the address the request went to, with the port from the
 * reply.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/Vantorel.Serialization/Serializer.h"
#include "net/connectors/HandshakeReply.h"
#include "net/connectors/NetConnector.h"

namespace {

using Vantorel::Wispmarsh::Connectors::ConnectorError;
using Vantorel::Wispmarsh::Connectors::ReadHandshakeReply;

std::vector<uint8_t> Reply(const std::string& address, int32_t port) {
    Vantorel::Serialization::Serializer writer;
    writer.Serialize(address, port);
    return writer.CopyData();
}

// An address reserved for documentation; nothing is sent to it.
const asio::ip::address requestAddress = asio::ip::make_address("192.0.2.7");

TEST(HandshakeReply, TheServersAnswersGiveTheEndpoint) {
    struct Case {
        std::vector<uint8_t> reply;
        std::string endpoint;
    };
    const std::vector<Case> cases = {
        {Reply("", 27800), "192.0.2.7:27800"},  // what the game server sends: keep the address
        {Reply("10.1.2.3", 1), "10.1.2.3:1"},
        {Reply("2001:db8::1", 65535), "[2001:db8::1]:65535"},
        {[] {
             auto bytes = Reply("", 4000);
             bytes.push_back(9);  // not read
             return bytes;
         }(),
         "192.0.2.7:4000"},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        text << ReadHandshakeReply(c.reply, requestAddress);
        EXPECT_EQ(text.str(), c.endpoint);
    }
}

// 27800 is 0x6c98, stored as 98 6c 00 00, so the second reply lacks the port's last two bytes.
// Ports 0, -1 and 65536 lie just outside 1 to 65535, whose two ends are accepted above.
TEST(HandshakeReply, MalformedRepliesAndAddressesNoDatagramGoesToAreRefused) {
    const std::vector<std::vector<uint8_t>> replies = {
        {},
        {0, 0, 0, 0, 0x98, 0x6c},  // the port cut short
        {5, 0, 0, 0, 'a'},         // a text longer than the datagram
        Reply("", 0),
        Reply("", -1),
        Reply("", 65536),
        Reply("not an address", 27800),
        Reply("0.0.0.0", 27800),  // would reach this very host
        Reply("::", 27800),
        Reply("224.0.0.1", 27800),
        Reply("ff02::1", 27800),
        Reply("255.255.255.255", 27800),
        Reply(std::string(65, '1'), 27800),
    };
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_THROW(ReadHandshakeReply(replies[i], requestAddress), ConnectorError) << "reply " << i;
    }
}

}  // namespace
