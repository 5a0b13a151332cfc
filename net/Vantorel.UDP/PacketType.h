// First byte of every datagram after the handshake, and the big-endian header field helpers
// shared by the reliable, ping and unreliable datagram formats.
#pragma once

#include <cstdint>

namespace Vantorel::UDP {

enum class PacketType : uint8_t {
    Ping = 1,              // type, ping id (4), sender's resend delay in ms (4)
    Pong = 2,              // type, ping id (4)
    ACK = 3,               // type, message id (4), packet index (2)
    UnreliablePacket = 4,  // type, command body
    ReliableOrdered = 5,   // type, 10 more header bytes, fragment payload
};

namespace Wire {

// Header integers are big-endian: most significant byte first.
inline void PutBigEndian32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

inline void PutBigEndian16(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 8);
    p[1] = static_cast<uint8_t>(u);
}

inline int32_t GetBigEndian32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                                uint32_t{p[3]});
}

// Two bytes read as an unsigned count: FF FF is 65535.
inline int32_t GetBigEndian16(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 8) | uint32_t{p[1]});
}

}  // namespace Wire
}  // namespace Vantorel::UDP
