// LossyUdpProxy: sits between one UDP client and the server on loopback and drops datagrams in
// both directions as a seeded loss model decides. The handshake passes untouched (the client
// does not repeat it), and its reply is rewritten to point the client at the proxy.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <thread>

#include "net/Vantorel.UDP/testing/LossyLink.h"

namespace WispmarshTest {

// Relays datagrams between two sockets: the client talks to _client, and the server sees _upstream
// as its peer. Each direction is a chain in which the handler forwards or drops one datagram and
// then posts the next receive. Both chains run on the one thread that runs _io, so their buffers
// and endpoints need no lock, while the counters are atomic for readers on other threads. The
// client has to send first, because its address is learned from what it sends.
class LossyUdpProxy {
public:
    LossyUdpProxy(uint16_t serverPort, double dropPercent, uint64_t seed)
        : _client(_io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          _upstream(_io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          _server(asio::ip::make_address("127.0.0.1"), serverPort),
          _toServer({.dropPercent = dropPercent, .seed = seed}),
          _toClient({.dropPercent = dropPercent, .seed = seed + 1}) {
        // Both receives are posted before the thread starts, as run() returns at once when there
        // is no work.
        ReceiveFromClient();
        ReceiveFromServer();
        _thread = std::thread([this] { _io.run(); });
    }
    ~LossyUdpProxy() {
        // Stops the loop before joining, since the pending receives would otherwise keep run()
        // going for ever. The join also ends the handlers' use of this before the members go.
        _io.stop();
        _thread.join();
    }
    uint16_t Port() const { return _client.local_endpoint().port(); }
    int64_t Dropped() const { return _dropped.load(); }
    int64_t Forwarded() const { return _forwarded.load(); }

private:
    void ReceiveFromClient() {
        _client.async_receive_from(
            asio::buffer(_fromClient), _clientEndpoint, [this](std::error_code ec, size_t n) {
                // An error ends this direction for good, as no further receive is posted.
                if (ec) {
                    return;
                }
                const bool first = !_handshakeSeen.exchange(true);
                // The first datagram skips the loss model without drawing from it, so the seeded
                // decisions start with the second.
                if (first || !_toServer.Next().drop) {
                    ++_forwarded;
                    // Passing ec keeps a failed send from throwing out of run(); the datagram is
                    // still counted as forwarded.
                    _upstream.send_to(asio::buffer(_fromClient.data(), n), _server, 0, ec);
                } else {
                    ++_dropped;
                }
                ReceiveFromClient();
            });
    }
    void ReceiveFromServer() {
        _upstream.async_receive_from(
            asio::buffer(_fromServer), _serverSender, [this](std::error_code ec, size_t n) {
                if (ec) {
                    return;
                }
                const bool reply = !_replySeen && n == 8 && _fromServer[0] == 0 && _fromServer[1] == 0 &&
                                   _fromServer[2] == 0 && _fromServer[3] == 0;
                if (reply) {
                    _replySeen = true;
                    const uint16_t port = Port();
                    // Low byte first: port 50000 is 0xC350, so byte 4 becomes 0x50 and byte 5
                    // becomes 0xC3.
                    _fromServer[4] = static_cast<uint8_t>(port);
                    _fromServer[5] = static_cast<uint8_t>(port >> 8);
                }
                if (reply || !_toClient.Next().drop) {
                    ++_forwarded;
                    _client.send_to(asio::buffer(_fromServer.data(), n), _clientEndpoint, 0, ec);
                } else {
                    ++_dropped;
                }
                ReceiveFromServer();
            });
    }

    asio::io_context _io;
    asio::ip::udp::socket _client;
    asio::ip::udp::socket _upstream;
    asio::ip::udp::endpoint _server;
    asio::ip::udp::endpoint _clientEndpoint;
    asio::ip::udp::endpoint _serverSender;
    std::array<uint8_t, 2048> _fromClient{};
    std::array<uint8_t, 2048> _fromServer{};
    Vantorel::UDP::Testing::LossModel _toServer;
    Vantorel::UDP::Testing::LossModel _toClient;
    std::atomic<bool> _handshakeSeen{false};
    bool _replySeen = false;
    std::atomic<int64_t> _dropped{0};
    std::atomic<int64_t> _forwarded{0};
    std::thread _thread;
};

}  // namespace WispmarshTest
