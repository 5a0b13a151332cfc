// A datagram that may open a UDP connection, from an arbitrary sender. Input: the sender (one
// byte choosing IPv4 or IPv6, 16 address bytes, a 2-byte port), one byte choosing the game's key
// or a short key of the input's, then the datagram.
//
// The answer must follow from the bytes: answered exactly for the key as the game encodes it,
// from a sender a reply can reach; the reply read as the game reads it gives the server's port
// at the address the request went to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzServerSetup.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/connectors/HandshakeReply.h"
#include "server/UdpHandshake.h"

namespace {

using namespace Wispmarsh::Server;

std::vector<uint8_t> Request(std::string_view key) {
    Vantorel::Serialization::Serializer writer;
    writer.Serialize(std::string(key));
    return writer.CopyData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t Header = 1 + 16 + 2 + 1;
    if (size < Header) return 0;
    asio::ip::address address;
    if (data[0] & 1) {
        asio::ip::address_v6::bytes_type bytes;
        std::copy_n(data + 1, 16, bytes.begin());
        address = asio::ip::address_v6(bytes);
    } else {
        address = asio::ip::address_v4({data[1], data[2], data[3], data[4]});
    }
    const uint16_t senderPort = static_cast<uint16_t>(data[17] << 8 | data[18]);
    const asio::ip::udp::endpoint sender(address, senderPort);
    static const std::string gameKey = Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey();
    const std::string ownKey(reinterpret_cast<const char*>(data + Header),
                             std::min<size_t>(data[19] >> 1, size - Header));
    const std::string key = data[19] & 1 ? ownKey : gameKey;
    const std::span<const uint8_t> datagram(data + Header, size - Header);
    const uint16_t port = static_cast<uint16_t>(1 + senderPort % 65535);  // the server listens on some port

    const auto answer = AnswerHandshake(datagram, sender, key, port);
    const auto request = Request(key);
    const bool isRequest = std::equal(datagram.begin(), datagram.end(), request.begin(), request.end());
    const auto correct = AnswerHandshake(request, sender, key, port);

    if ((answer.refusal == HandshakeRefusal::NotAHandshake) == LooksLikeHandshake(datagram, key)) {
        FuzzServer::Fail("the refusal disagrees with the request's shape");
    }
    if ((answer.refusal == HandshakeRefusal::None || answer.refusal == HandshakeRefusal::BadSender) !=
        isRequest) {
        FuzzServer::Fail("the key check disagrees with the game's request");
    }
    if (isRequest && answer.refusal != correct.refusal) FuzzServer::Fail("one request, two answers");
    // Whether a sender can be answered depends on the sender alone.
    if (correct.refusal != HandshakeRefusal::None && correct.refusal != HandshakeRefusal::BadSender) {
        FuzzServer::Fail("the game's own request was not recognised");
    }
    const bool reachable = senderPort != 0 && !address.is_unspecified() && !address.is_multicast();
    if (correct.Answered() && !reachable) FuzzServer::Fail("an answer to a sender no reply can reach");
    if (answer.Bytes().size() != (answer.Answered() ? HandshakeAnswer::Size : 0)) {
        FuzzServer::Fail("an answer's size disagrees with its refusal");
    }
    if (answer.Answered()) {
        const auto endpoint = Vantorel::Wispmarsh::Connectors::ReadHandshakeReply(answer.Bytes(), address);
        if (endpoint != asio::ip::udp::endpoint(address, port)) {
            FuzzServer::Fail("the game reads another endpoint from the answer");
        }
    }
    (void)RefusalName(answer.refusal);
    return 0;
}
