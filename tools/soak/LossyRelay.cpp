#include "tools/soak/LossyRelay.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/Vantorel.UDP/testing/LossyLink.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"

namespace Wispmarsh::Soak {
namespace {

using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// Datagrams of the game's protocol fit in an MTU; anything longer is cut by the receive.
constexpr size_t MaxDatagram = 4096;

struct EndpointHash {
    size_t operator()(const udp::endpoint& e) const {
        return std::hash<std::string>()(e.address().to_string()) * 31 + e.port();
    }
};

// The handshake: the connection key as an encoded text (its length as an int32, then the key).
bool IsHandshake(const uint8_t* data, size_t length, const std::string& key) {
    return length == 4 + key.size() && data[0] == key.size() && data[1] == 0 && data[2] == 0 &&
           data[3] == 0 && std::equal(key.begin(), key.end(), data + 4);
}

// Its reply: an empty address text (4 zero bytes), then the port as an int32.
bool IsHandshakeReply(const uint8_t* data, size_t length) {
    return length == 8 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}

}  // namespace

struct LossyRelay::Impl {
    // One client and its socket towards the server.
    struct Link {
        explicit Link(asio::io_context& io) : upstream(io) {}
        udp::socket upstream;
        udp::endpoint client;
        udp::endpoint sender;
        std::array<uint8_t, MaxDatagram> buffer{};
        Clock::time_point lastHeard;
        bool awaitingReply = true;
        bool closed = false;
    };
    // A datagram held back until its time.
    struct Held {
        Clock::time_point due;
        uint64_t sequence;
        std::shared_ptr<Link> link;
        bool toServer;
        std::vector<uint8_t> bytes;
        bool operator>(const Held& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    explicit Impl(const RelayOptions& o)
        : options(o),
          server(asio::ip::make_address(o.host), o.serverPort),
          listen(io, udp::endpoint(asio::ip::make_address(o.host), o.port)),
          toServer({.dropPercent = o.dropPercent,
                    .reorderWindowMs = o.jitterMs,
                    .delayMs = o.delayMs,
                    .seed = o.seed}),
          toClient({.dropPercent = o.dropPercent,
                    .reorderWindowMs = o.jitterMs,
                    .delayMs = o.delayMs,
                    .seed = o.seed + 1}),
          releaseTimer(io),
          sweepTimer(io) {
        std::error_code ignored;
        listen.set_option(asio::socket_base::receive_buffer_size(8 << 20), ignored);
        listen.set_option(asio::socket_base::send_buffer_size(8 << 20), ignored);
        ReceiveFromClients();
        Sweep();
        thread = std::thread([this] { io.run(); });
    }
    ~Impl() {
        io.stop();
        thread.join();
    }

    void ReceiveFromClients() {
        listen.async_receive_from(asio::buffer(fromClient), clientSender,
                                  [this](std::error_code ec, size_t n) {
                                      // Errors here are ICMP reports of earlier sends to clients that have
                                      // gone; the socket is still good.
                                      if (ec != asio::error::operation_aborted) {
                                          if (!ec) {
                                              FromClient(n);
                                          }
                                          ReceiveFromClients();
                                      }
                                  });
    }

    void FromClient(size_t n) {
        auto& link = links[clientSender];
        // A handshake from a known endpoint: the system gave a gone client's port to a new
        // connection. It gets a new socket too, or the server would take it for the old one.
        if (link && IsHandshake(fromClient.data(), n, key)) {
            Close(*link);
            link.reset();
        }
        const bool fresh = !link;
        if (fresh) {
            link = std::make_shared<Link>(io);
            link->client = clientSender;
            std::error_code ec;
            link->upstream.open(udp::v4(), ec);
            if (!ec) link->upstream.bind(udp::endpoint(NextSource(), 0), ec);
            if (ec) {
                links.erase(clientSender);  // out of sockets: the client's datagram is lost
                ++counts.dropped;
                return;
            }
            ++counts.clients;
            ReceiveFromServer(link);
        }
        link->lastHeard = Clock::now();
        // A connection is a new client socket, so its first datagram is its handshake.
        if (fresh) {
            ++counts.handshakes;
            ++counts.forwarded;
            std::error_code ignored;
            link->upstream.send_to(asio::buffer(fromClient.data(), n), server, 0, ignored);
            return;
        }
        Pass(link, true, fromClient.data(), n, toServer.Next());
    }

    // Where the next client's datagrams come from at the server. A closed socket's port may be
    // handed out again at once, while the server still has a session for it (the client's
    // goodbye was lost): the new client would then receive the old session's resends as its
    // own replies. On loopback each client therefore gets an address of its own from
    // 127.1.0.0/16 in turn, so an address and port come back only after 65534 clients.
    asio::ip::address NextSource() {
        if (!server.address().is_loopback() || !server.address().is_v4()) return server.address();
        const uint32_t host = 1 + (nextSource++ % 65534);
        return asio::ip::address_v4((127u << 24) | (1u << 16) | host);
    }

    static void Close(Link& link) {
        link.closed = true;
        std::error_code ignored;
        link.upstream.close(ignored);
    }

    void ReceiveFromServer(const std::shared_ptr<Link>& link) {
        link->upstream.async_receive_from(asio::buffer(link->buffer), link->sender,
                                          [this, link](std::error_code ec, size_t n) {
                                              if (link->closed || ec == asio::error::operation_aborted) {
                                                  return;
                                              }
                                              if (!ec) {
                                                  FromServer(link, n);
                                              }
                                              ReceiveFromServer(link);
                                          });
    }

    void FromServer(const std::shared_ptr<Link>& link, size_t n) {
        auto* data = link->buffer.data();
        if (link->awaitingReply && IsHandshakeReply(data, n)) {
            link->awaitingReply = false;
            const uint16_t port = listen.local_endpoint().port();
            data[4] = static_cast<uint8_t>(port);
            data[5] = static_cast<uint8_t>(port >> 8);
            ++counts.forwarded;
            std::error_code ignored;
            listen.send_to(asio::buffer(data, n), link->client, 0, ignored);
            return;
        }
        Pass(link, false, data, n, toClient.Next());
    }

    void Pass(const std::shared_ptr<Link>& link, bool up, const uint8_t* data, size_t n,
              const Vantorel::UDP::Testing::Fate& fate) {
        if (fate.drop) {
            ++counts.dropped;
            return;
        }
        const auto due = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(fate.delayMs * 1000));
        const bool earliest = held.empty() || due < held.top().due;
        held.push(Held{due, ++sequence, link, up, std::vector<uint8_t>(data, data + n)});
        if (earliest) {
            ArmRelease();
        }
    }

    void ArmRelease() {
        releaseTimer.expires_at(held.top().due);
        releaseTimer.async_wait([this](std::error_code ec) {
            if (ec) return;  // re-armed for an earlier datagram, or stopping
            const auto now = Clock::now();
            while (!held.empty() && held.top().due <= now) {
                const Held& h = held.top();
                if (!h.link->closed) {
                    std::error_code ignored;
                    if (h.toServer) {
                        h.link->upstream.send_to(asio::buffer(h.bytes), server, 0, ignored);
                    } else {
                        listen.send_to(asio::buffer(h.bytes), h.link->client, 0, ignored);
                    }
                    ++counts.forwarded;
                }
                held.pop();
            }
            if (!held.empty()) ArmRelease();
        });
    }

    // Forgets clients that went quiet; their sockets close.
    void Sweep() {
        sweepTimer.expires_after(std::chrono::seconds(1));
        sweepTimer.async_wait([this](std::error_code ec) {
            if (ec) return;
            const auto limit =
                Clock::now() - std::chrono::microseconds(static_cast<int64_t>(options.idleSeconds * 1e6));
            std::erase_if(links, [&](auto& entry) {
                auto& link = *entry.second;
                if (link.lastHeard >= limit) return false;
                Close(link);
                return true;
            });
            open = static_cast<int64_t>(links.size());
            Sweep();
        });
    }

    RelayOptions options;
    const std::string key = Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey();
    asio::io_context io{1};
    udp::endpoint server;
    udp::socket listen;
    udp::endpoint clientSender;
    std::array<uint8_t, MaxDatagram> fromClient{};
    std::unordered_map<udp::endpoint, std::shared_ptr<Link>, EndpointHash> links;
    Vantorel::UDP::Testing::LossModel toServer;
    Vantorel::UDP::Testing::LossModel toClient;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    uint64_t sequence = 0;
    uint32_t nextSource = 0;
    asio::steady_timer releaseTimer;
    asio::steady_timer sweepTimer;
    struct {
        std::atomic<int64_t> clients{0}, forwarded{0}, dropped{0}, handshakes{0};
    } counts;
    std::atomic<int64_t> open{0};  // as of the last sweep
    std::thread thread;
};

LossyRelay::LossyRelay(const RelayOptions& options) : _impl(std::make_unique<Impl>(options)) {}

LossyRelay::~LossyRelay() = default;

uint16_t LossyRelay::Port() const {
    return _impl->listen.local_endpoint().port();
}

RelayCounts LossyRelay::Counts() const {
    const auto& c = _impl->counts;
    return RelayCounts{.clients = c.clients.load(),
                       .open = _impl->open.load(),
                       .forwarded = c.forwarded.load(),
                       .dropped = c.dropped.load(),
                       .handshakes = c.handshakes.load()};
}

}  // namespace Wispmarsh::Soak
