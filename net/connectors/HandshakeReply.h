// HandshakeReply: the server's answer to a UDP connection request, as the client reads it: an
// encoded address text (empty: keep the address the request went to) and an int32 port, both
// little-endian encoded like every text and number of the protocol. Bytes after the port are
// not read.
#pragma once

#include <asio/ip/udp.hpp>
#include <cstdint>
#include <span>

namespace Vantorel::Wispmarsh::Connectors {

// The longest address text a reply may carry (an IPv6 address with a zone name fits).
inline constexpr int32_t MaxHandshakeAddressLength = 64;

// The endpoint every later datagram goes to. Throws ConnectorError when the reply is short,
// its address text is no address or one no datagram should go to (unspecified, multicast,
// broadcast), or its port is outside 1 ... 65535.
asio::ip::udp::endpoint ReadHandshakeReply(std::span<const uint8_t> reply,
                                           const asio::ip::address& requestAddress);

}  // namespace Vantorel::Wispmarsh::Connectors
