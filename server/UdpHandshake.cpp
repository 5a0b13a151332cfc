/*
 * Decides from a datagram's bytes and source whether a handshake reply goes out, and builds that
 * reply. The tests run in a fixed order: shape, key bytes, then sender. The first to fail names
 * the refusal and leaves the reply bytes all zero. No state is shared between calls.
 */
#include "server/UdpHandshake.h"

#include <algorithm>

namespace Wispmarsh::Server {
namespace {

bool AnswerableSender(const asio::ip::udp::endpoint& sender) {
    const auto& address = sender.address();
    if (sender.port() == 0 || address.is_unspecified() || address.is_multicast()) {
        return false;
    }
    if (address.is_v4()) {
        const uint32_t bits = address.to_v4().to_uint();
        // The limited broadcast, and the "this network" block no reply can reach.
        return bits != 0xFFFFFFFFu && (bits >> 24) != 0;
    }
    const auto v6 = address.to_v6();
    // ::ffff:a.b.c.d is unwrapped so that the IPv4 rules above apply to it; the recursion ends
    // after that one step.
    if (v6.is_v4_mapped()) {
        return AnswerableSender({asio::ip::make_address_v4(asio::ip::v4_mapped, v6), sender.port()});
    }
    return true;
}

}  // namespace

bool LooksLikeHandshake(std::span<const uint8_t> datagram, std::string_view connectionKey) {
    const size_t n = connectionKey.size();
    // The length test stands before the indexing, so the four count bytes are there to read. A
    // 13-byte key wants 17 bytes starting 13, 0, 0, 0.
    return n <= 255 && datagram.size() == 4 + n && datagram[0] == n && datagram[1] == 0 && datagram[2] == 0 &&
           datagram[3] == 0;
}

HandshakeAnswer AnswerHandshake(std::span<const uint8_t> datagram, const asio::ip::udp::endpoint& sender,
                                std::string_view connectionKey, uint16_t port) {
    HandshakeAnswer answer;
    if (!LooksLikeHandshake(datagram, connectionKey)) {
        answer.refusal = HandshakeRefusal::NotAHandshake;
        return answer;
    }
    // The cast matters for key bytes above 127: where char is signed, 0xE9 would compare as -23
    // and never equal 233.
    if (!std::equal(connectionKey.begin(), connectionKey.end(), datagram.begin() + 4,
                    [](char k, uint8_t b) { return static_cast<uint8_t>(k) == b; })) {
        answer.refusal = HandshakeRefusal::WrongKey;
        return answer;
    }
    if (!AnswerableSender(sender)) {
        answer.refusal = HandshakeRefusal::BadSender;
        return answer;
    }
    answer.refusal = HandshakeRefusal::None;
    // Low byte first: port 7777 (0x1E61) goes out as 0x61, 0x1E, 0, 0.
    answer.reply = {0, 0, 0, 0, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), 0, 0};
    return answer;
}

const char* RefusalName(HandshakeRefusal refusal) {
    switch (refusal) {
        case HandshakeRefusal::None:
            return "answered";
        case HandshakeRefusal::NotAHandshake:
            return "not a handshake";
        case HandshakeRefusal::WrongKey:
            return "wrong key";
        case HandshakeRefusal::BadSender:
            return "bad sender";
    }
    return "?";
}

}  // namespace Wispmarsh::Server
