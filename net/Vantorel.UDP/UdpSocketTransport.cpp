/*
 * Runs one asynchronous receive at a time on a private I/O thread and sends synchronously on the
 * caller's thread. Each completed receive passes its datagram to the handler and then starts the
 * next one. The remote endpoint and the handler are read by the I/O thread without a lock, so both
 * have to be set before Start.
 */
#include "net/Vantorel.UDP/UdpSocketTransport.h"

#include <asio.hpp>
#include <vector>

namespace Vantorel::UDP {

struct UdpSocketTransport::Impl {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
    asio::ip::udp::endpoint remote;
    asio::ip::udp::endpoint sender;
    std::vector<uint8_t> buffer;
    ReceiveHandler handler;
    std::thread thread;
    bool started = false;

    // Every receive reuses the same buffer and sender, so the bytes given to the handler are valid
    // only during the call. Errors other than an abort skip the handler but keep the receive loop
    // going.
    void Receive() {
        socket.async_receive_from(asio::buffer(buffer), sender,
                                  [this](const asio::error_code& error, size_t length) {
                                      if (error == asio::error::operation_aborted) return;
                                      if (!error && sender == remote && handler)
                                          handler(buffer.data(), static_cast<int32_t>(length));
                                      if (socket.is_open()) Receive();
                                  });
    }
};

UdpSocketTransport::UdpSocketTransport(const std::string& localAddress, uint16_t localPort,
                                       int32_t receiveBufferSize, int32_t socketBufferBytes)
    : _impl(std::make_unique<Impl>()) {
    // A malformed address, or a failing open or bind, throws out of the constructor.
    auto address = asio::ip::make_address(localAddress);
    _impl->socket.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6());
    _impl->socket.bind({address, localPort});
    asio::error_code ignored;  // the kernel may cap these; smaller buffers still work
    _impl->socket.set_option(asio::socket_base::receive_buffer_size(socketBufferBytes), ignored);
    _impl->socket.set_option(asio::socket_base::send_buffer_size(socketBufferBytes), ignored);
    _impl->buffer.resize(static_cast<size_t>(receiveBufferSize));
}

UdpSocketTransport::~UdpSocketTransport() {
    Stop();
    asio::error_code ignored;
    _impl->socket.close(ignored);
}

uint16_t UdpSocketTransport::LocalPort() const {
    return _impl->socket.local_endpoint().port();
}

void UdpSocketTransport::SetRemote(const std::string& address, uint16_t port) {
    _impl->remote = {asio::ip::make_address(address), port};
}

void UdpSocketTransport::SetReceiveHandler(ReceiveHandler handler) {
    _impl->handler = std::move(handler);
}

void UdpSocketTransport::Start() {
    // The flag is not reset by Stop, so a transport runs once and a later Start does nothing.
    if (_impl->started) return;
    _impl->started = true;
    // Queued before the thread starts, because run() returns at once when there is no work.
    _impl->Receive();
    _impl->thread = std::thread([this] { _impl->io.run(); });
}

void UdpSocketTransport::Stop() {
    if (!_impl) return;
    _impl->io.stop();
    // Waits for a handler call in progress, so Stop must not be called from the handler itself.
    if (_impl->thread.joinable()) _impl->thread.join();
}

void UdpSocketTransport::Send(const uint8_t* data, int32_t length) {
    // Failures are reported here instead of thrown, and end up in the counter.
    asio::error_code error;
    _impl->socket.send_to(asio::buffer(data, static_cast<size_t>(length)), _impl->remote, 0, error);
    if (error) ++_sendErrors;
}

}  // namespace Vantorel::UDP
