// UdpHandshake: the answer to a datagram that may open a UDP connection. The request is the
// connection key as an encoded text (an int32 little-endian byte count, then the key's bytes);
// the answer is an encoded address text and an int32 little-endian port. The answer's address
// is always empty: the client keeps sending to the address its request went to, on `port`.
// Nothing is kept here: whether to answer follows from the bytes and the sender alone, so a
// flood of requests costs the server no memory (the caller decides what to remember).
#pragma once

#include <array>
#include <asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Wispmarsh::Server {

enum class HandshakeRefusal {
    None,           // answered
    NotAHandshake,  // another length or another count field: some other datagram
    WrongKey,       // a text of the key's length that is not the key
    BadSender,      // a source no answer may go to (port 0, any-address, multicast, broadcast)
};

struct HandshakeAnswer {
    static constexpr size_t Size = 8;  // empty text (4 bytes) and the port (4 bytes)
    HandshakeRefusal refusal = HandshakeRefusal::NotAHandshake;
    std::array<uint8_t, Size> reply{};

    bool Answered() const { return refusal == HandshakeRefusal::None; }
    std::span<const uint8_t> Bytes() const { return {reply.data(), Answered() ? Size : 0}; }
};

// The answer to `datagram` from `sender`, for a server whose key is `connectionKey` (at most
// 255 bytes) listening on `port`.
HandshakeAnswer AnswerHandshake(std::span<const uint8_t> datagram, const asio::ip::udp::endpoint& sender,
                                std::string_view connectionKey, uint16_t port);

// Whether a datagram's length and count field are those of a request for this key's length,
// whatever its key bytes say.
bool LooksLikeHandshake(std::span<const uint8_t> datagram, std::string_view connectionKey);

const char* RefusalName(HandshakeRefusal refusal);

}  // namespace Wispmarsh::Server
