// UdpSocketTransport: a DatagramTransport over one real UDP socket (Asio), with its own I/O
// thread. Datagrams from any address other than the remote endpoint are ignored.
//
//   UdpSocketTransport a("127.0.0.1"), b("127.0.0.1");
//   a.SetRemote("127.0.0.1", b.LocalPort());  b.SetRemote("127.0.0.1", a.LocalPort());
//   a.SetReceiveHandler(...);  a.Start();
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/Vantorel.UDP/DatagramTransport.h"

namespace Vantorel::UDP {

class UdpSocketTransport : public DatagramTransport {
public:
    // Binds to localAddress:localPort (0 picks a free port). The kernel socket buffers are
    // asked for socketBufferBytes each way; receiveBufferSize is the largest datagram read.
    explicit UdpSocketTransport(const std::string& localAddress = "127.0.0.1", uint16_t localPort = 0,
                                int32_t receiveBufferSize = 8192, int32_t socketBufferBytes = 4 << 20);
    ~UdpSocketTransport() override;

    uint16_t LocalPort() const;
    void SetRemote(const std::string& address, uint16_t port);
    void Start();
    // Ends receiving (no handler call after it returns); sending still works until destruction.
    void Stop();

    void Send(const uint8_t* data, int32_t length) override;
    void SetReceiveHandler(ReceiveHandler handler) override;

    int64_t SendErrors() const { return _sendErrors.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::atomic<int64_t> _sendErrors{0};
};

}  // namespace Vantorel::UDP
