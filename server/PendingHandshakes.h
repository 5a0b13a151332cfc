// PendingHandshakes: UDP endpoints that were answered a connection request and have not sent
// anything else yet. A session (and its memory) is only made once the endpoint's first real
// datagram arrives; until then an endpoint costs one small entry here. The table is bounded:
// when full, the oldest entry is forgotten, and entries older than the timeout count as gone,
// so a flood of requests from made-up addresses can neither grow it nor keep real clients out
// (they answer within a round trip, long before a full table turns over).
// Not thread-safe: each event loop keeps its own.
#pragma once

#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

namespace Wispmarsh::Server {

struct UdpEndpointHash {
    size_t operator()(const asio::ip::udp::endpoint& e) const;
};

class PendingHandshakes {
public:
    using Clock = std::chrono::steady_clock;

    PendingHandshakes(size_t capacity, Clock::duration timeout);

    struct Added {
        size_t pushedOut = 0;  // older entries forgotten for room
        size_t expired = 0;    // entries past the timeout dropped meanwhile
    };
    // Remembers (or renews) an answered endpoint and the local address it wrote to.
    Added Add(const asio::ip::udp::endpoint& client, const asio::ip::address& local, Clock::time_point now);
    // Takes the endpoint out if it is pending and fresh: the local address it wrote to.
    std::optional<asio::ip::address> Take(const asio::ip::udp::endpoint& client, Clock::time_point now);
    // Drops the entries past the timeout; how many.
    size_t Expire(Clock::time_point now);

    size_t Size() const { return _entries.size(); }
    size_t Capacity() const { return _capacity; }

private:
    struct Entry {
        asio::ip::address local;
        Clock::time_point answered;
        std::list<asio::ip::udp::endpoint>::iterator order;
    };
    size_t _capacity;
    Clock::duration _timeout;
    std::list<asio::ip::udp::endpoint> _order;  // oldest answer first
    std::unordered_map<asio::ip::udp::endpoint, Entry, UdpEndpointHash> _entries;
};

}  // namespace Wispmarsh::Server
