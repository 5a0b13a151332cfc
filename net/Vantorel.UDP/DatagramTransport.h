// DatagramTransport: what the UDP pieces need from a datagram channel to one peer. Real
// sockets (UdpSocketTransport) and the in-process lossy link of the testing library both
// implement it, so a connection stack runs unchanged over either.
#pragma once

#include <cstdint>
#include <functional>

namespace Vantorel::UDP {

class DatagramTransport {
public:
    using ReceiveHandler = std::function<void(const uint8_t* data, int32_t length)>;

    virtual ~DatagramTransport() = default;
    // Sends one datagram. Callable from any thread; never waits for the receive path.
    virtual void Send(const uint8_t* data, int32_t length) = 0;
    // Set before the transport starts; called for each received datagram, one at a time.
    virtual void SetReceiveHandler(ReceiveHandler handler) = 0;
};

}  // namespace Vantorel::UDP
