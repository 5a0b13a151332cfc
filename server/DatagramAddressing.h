// DatagramAddressing: on a UDP socket bound to every address (0.0.0.0 or ::), learn which local
// address each datagram was sent to and answer from that same address. A client accepts
// datagrams only from the address it sent to; left to routing, a host with several addresses
// would answer some clients from the wrong one. Also sends a run of datagrams for one client in
// one system call where the kernel segments UDP sends.
#pragma once

#include <array>
#include <asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace Wispmarsh::Server {

// Asks the socket to report each datagram's destination address.
void EnableDestinationInfo(asio::ip::udp::socket& socket, std::error_code& error);
// A datagram as received: its bytes stay in `data` until the next receive into the same slot.
struct ReceivedDatagram {
    static constexpr size_t Capacity = 8192;  // the largest datagram size the protocol knows, and more
    std::array<uint8_t, Capacity> data{};
    size_t length = 0;
    bool truncated = false;  // longer than Capacity; the rest is gone
    asio::ip::udp::endpoint sender;
    asio::ip::address local;  // where it was sent to; unspecified when not reported
};
// Takes up to `count` waiting datagrams in one system call without blocking; returns how many
// (error would_block when there is none).
size_t ReceiveWithDestination(asio::ip::udp::socket& socket, ReceivedDatagram* slots, size_t count,
                              std::error_code& error);
// Sends with local as the source address.
void SendFrom(asio::ip::udp::socket& socket, const uint8_t* data, size_t length,
              const asio::ip::udp::endpoint& to, const asio::ip::address& local, std::error_code& error);

// Whether the kernel splits one send into several datagrams on this socket (Linux 4.18 and later).
bool CanSendSegmented(asio::ip::udp::socket& socket);
// Sends length bytes to one endpoint as datagrams of segment bytes each, the last possibly
// shorter: one system call per 64 datagrams. From local unless it is unspecified. Only on a
// socket for which CanSendSegmented holds. False, with nothing sent, when the route cannot
// segment (the caller then sends the datagrams one by one); a datagram that fails otherwise
// counts as sent and lost, like any datagram.
bool SendSegmented(asio::ip::udp::socket& socket, const uint8_t* data, size_t length, size_t segment,
                   const asio::ip::udp::endpoint& to, const asio::ip::address& local, std::error_code& error);

}  // namespace Wispmarsh::Server
