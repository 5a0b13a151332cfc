// DatagramAddressing: on a UDP socket bound to every address (0.0.0.0 or ::), learn which local
// address each datagram was sent to and answer from that same address. A client accepts
// datagrams only from the address it sent to; left to routing, a host with several addresses
// would answer some clients from the wrong one.
#pragma once

#include <asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace Wispmarsh::Server {

// Asks the socket to report each datagram's destination address.
void EnableDestinationInfo(asio::ip::udp::socket& socket, std::error_code& error);
// Takes one waiting datagram without blocking (error would_block when there is none); local
// gets the datagram's destination (unspecified when not reported).
size_t ReceiveWithDestination(asio::ip::udp::socket& socket, uint8_t* buffer, size_t capacity,
                              asio::ip::udp::endpoint& sender, asio::ip::address& local,
                              std::error_code& error);
// Sends with local as the source address.
void SendFrom(asio::ip::udp::socket& socket, const uint8_t* data, size_t length,
              const asio::ip::udp::endpoint& to, const asio::ip::address& local, std::error_code& error);

}  // namespace Wispmarsh::Server
