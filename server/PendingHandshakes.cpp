/*
 * Keeps each endpoint both in a hash map for look-up and in a list ordered by answer time, the map
 * entry holding its list position. Add puts new and renewed endpoints at the end, so Expire and
 * the eviction both work from the front. Take removes the entry even when it is stale, so a second
 * Take finds nothing until Add is called again.
 */
#include "server/PendingHandshakes.h"

#include <algorithm>
#include <functional>

namespace Wispmarsh::Server {

size_t UdpEndpointHash::operator()(const asio::ip::udp::endpoint& e) const {
    const auto& a = e.address();
    size_t h = std::hash<uint16_t>()(e.port());
    if (a.is_v4()) {
        h ^= std::hash<uint32_t>()(a.to_v4().to_uint()) * 31;
    } else {
        for (auto b : a.to_v6().to_bytes()) {
            h = h * 131 + b;
        }
    }
    return h;
}

// At least 1, since with 0 the eviction loop in Add would read the front of an empty list.
PendingHandshakes::PendingHandshakes(size_t capacity, Clock::duration timeout)
    : _capacity(std::max<size_t>(1, capacity)), _timeout(timeout) {}

PendingHandshakes::Added PendingHandshakes::Add(const asio::ip::udp::endpoint& client,
                                                const asio::ip::address& local, Clock::time_point now) {
    Added added;
    added.expired = Expire(now);
    if (auto it = _entries.find(client); it != _entries.end()) {
        // A repeated request (its answer was lost): renewed, and last to go.
        it->second.local = local;
        it->second.answered = now;
        // Splicing keeps the list iterator valid, so the stored one needs no update.
        _order.splice(_order.end(), _order, it->second.order);
        return added;
    }
    while (_entries.size() >= _capacity) {
        // The map goes first, as its key is read from the list node.
        _entries.erase(_order.front());
        _order.pop_front();
        ++added.pushedOut;
    }
    auto order = _order.insert(_order.end(), client);
    _entries.emplace(client, Entry{local, now, order});
    return added;
}

std::optional<asio::ip::address> PendingHandshakes::Take(const asio::ip::udp::endpoint& client,
                                                         Clock::time_point now) {
    auto it = _entries.find(client);
    if (it == _entries.end()) {
        return std::nullopt;
    }
    // Checked here too, as the entry may have aged since the last Expire.
    const bool fresh = now - it->second.answered <= _timeout;
    auto local = it->second.local;
    _order.erase(it->second.order);
    _entries.erase(it);
    if (!fresh) {
        return std::nullopt;
    }
    return local;
}

size_t PendingHandshakes::Expire(Clock::time_point now) {
    size_t dropped = 0;
    while (!_order.empty()) {
        auto it = _entries.find(_order.front());
        // Answer times ascend along the list as long as callers' times do, so the first fresh
        // entry ends the search.
        if (now - it->second.answered <= _timeout) {
            break;
        }
        _entries.erase(it);
        _order.pop_front();
        ++dropped;
    }
    return dropped;
}

}  // namespace Wispmarsh::Server
