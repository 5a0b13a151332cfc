#include "server/LeaderboardIndex.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <shared_mutex>

#include "server/RankedKeys.h"

namespace Wispmarsh::Server {
namespace {

// Every critical section here is short, but the lock blocks without spinning: under load,
// threads would sleep and be woken up for each other's look-ups. A short spin first.
template <typename TryLock>
bool Spin(TryLock tryLock) {
    for (int i = 0; i < 256; ++i) {
        if (tryLock()) {
            return true;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

std::unique_lock<std::shared_mutex> Exclusive(std::shared_mutex& m) {
    if (Spin([&] { return m.try_lock(); })) {
        return std::unique_lock(m, std::adopt_lock);
    }
    return std::unique_lock(m);
}

std::shared_lock<std::shared_mutex> Shared(std::shared_mutex& m) {
    if (Spin([&] { return m.try_lock_shared(); })) {
        return std::shared_lock(m, std::adopt_lock);
    }
    return std::shared_lock(m);
}

}  // namespace

// (-distance, id) ascending is distance descending with ties by id; the ranked keys answer
// "how many come before this key" in O(log n).
struct LeaderboardIndex::Order {
    using Key = RankedKeys::Key;
    RankedKeys keys;

    static Key KeyOf(const BoardEntry& e) { return {-e.recordDistance, e.id}; }
    // Keys before this one have a strictly longer distance.
    size_t LongerThan(int32_t distance) const { return keys.CountBelow({-distance, INT_MIN}); }

    // The last built top list and its length limit; null once a change reached it.
    mutable std::mutex snapshotLock;
    mutable Snapshot snapshot;
    mutable int32_t snapshotLimit = 0;
};

LeaderboardIndex::LeaderboardIndex() : _world(std::make_unique<Order>()) {}
LeaderboardIndex::~LeaderboardIndex() = default;

void LeaderboardIndex::Load(PlayerStore& store) {
    const auto all = store.Top("", INT32_MAX);
    auto lock = Exclusive(_lock);
    _players.clear();
    _world = std::make_unique<Order>();
    _countries.clear();
    for (const auto& e : all) {
        _players[e.id] = e;
        _world->keys.Insert(Order::KeyOf(e));
        if (!e.country.empty()) {
            OrderFor(e.country).keys.Insert(Order::KeyOf(e));
        }
    }
}

LeaderboardIndex::Order& LeaderboardIndex::OrderFor(const std::string& country) {
    auto& slot = _countries[country];
    if (!slot) {
        slot = std::make_unique<Order>();
    }
    return *slot;
}

const LeaderboardIndex::Order* LeaderboardIndex::FindOrder(const std::string& country) const {
    if (country.empty()) {
        return _world.get();
    }
    auto it = _countries.find(country);
    return it == _countries.end() ? nullptr : it->second.get();
}

void LeaderboardIndex::Upsert(const BoardEntry& entry) {
    auto lock = Exclusive(_lock);
    auto it = _players.find(entry.id);
    const BoardEntry* old = it != _players.end() ? &it->second : nullptr;
    if (old && old->recordDistance == entry.recordDistance && old->country == entry.country) {
        // Same place on every board (a login, say): at most the shown name changes.
        if (old->name != entry.name) {
            Touch(*_world, old, &entry);
            if (!old->country.empty()) {
                Touch(OrderFor(old->country), old, &entry);
            }
            it->second.name = entry.name;
        }
        return;
    }
    Touch(*_world, old, &entry);
    if (old && !old->country.empty()) {
        Touch(OrderFor(old->country), old, old->country == entry.country ? &entry : nullptr);
    }
    if (!entry.country.empty() && (!old || old->country != entry.country)) {
        Touch(OrderFor(entry.country), nullptr, &entry);
    }
    if (old) {
        _world->keys.Erase(Order::KeyOf(*old));
        if (!old->country.empty()) {
            OrderFor(old->country).keys.Erase(Order::KeyOf(*old));
        }
    }
    _players[entry.id] = entry;
    _world->keys.Insert(Order::KeyOf(entry));
    if (!entry.country.empty()) {
        OrderFor(entry.country).keys.Insert(Order::KeyOf(entry));
    }
}

std::optional<BoardEntry> LeaderboardIndex::Find(int32_t id) const {
    auto lock = Shared(_lock);
    auto it = _players.find(id);
    if (it == _players.end()) {
        return std::nullopt;
    }
    return it->second;
}

void LeaderboardIndex::Touch(Order& order, const BoardEntry* before, const BoardEntry* after) {
    std::lock_guard guard(order.snapshotLock);
    if (!order.snapshot) {
        return;
    }
    // A full list changes only when the entry was or becomes one of its entries; a shorter
    // one (the whole board) with any change.
    const auto& top = *order.snapshot;
    if (static_cast<int32_t>(top.size()) >= order.snapshotLimit && !top.empty()) {
        const Order::Key last = Order::KeyOf(top.back());
        const bool reaches =
            (before && Order::KeyOf(*before) <= last) || (after && Order::KeyOf(*after) <= last);
        if (!reaches) {
            return;
        }
    }
    order.snapshot.reset();
}

LeaderboardIndex::Snapshot LeaderboardIndex::BuildTop(const Order& order, int32_t limit) const {
    auto result = std::make_shared<std::vector<BoardEntry>>();
    result->reserve(static_cast<size_t>(std::clamp<int64_t>(limit, 0, 1024)));
    order.keys.ForEach([&](const Order::Key& key) {
        if (static_cast<int32_t>(result->size()) >= limit) {
            return false;
        }
        result->push_back(_players.at(key.second));
        return true;
    });
    return result;
}

LeaderboardIndex::Snapshot LeaderboardIndex::TopSnapshot(const std::string& country, int32_t limit) const {
    static const Snapshot empty = std::make_shared<const std::vector<BoardEntry>>();
    auto lock = Shared(_lock);
    const Order* order = FindOrder(country);
    if (!order || limit <= 0) {
        return empty;
    }
    // Built under the shared lock, so no change can slip in between building and keeping it.
    std::lock_guard guard(order->snapshotLock);
    if (!order->snapshot || order->snapshotLimit != limit) {
        order->snapshot = BuildTop(*order, limit);
        order->snapshotLimit = limit;
    }
    return order->snapshot;
}

std::vector<BoardEntry> LeaderboardIndex::Top(const std::string& country, int32_t limit) const {
    return *TopSnapshot(country, limit);
}

int32_t LeaderboardIndex::Position(const std::string& country, int32_t recordDistance,
                                   int32_t excludeId) const {
    auto lock = Shared(_lock);
    const Order* order = FindOrder(country);
    if (!order) {
        return 1;
    }
    size_t longer = order->LongerThan(recordDistance);
    if (auto it = _players.find(excludeId); it != _players.end() &&
                                            it->second.recordDistance > recordDistance &&
                                            (country.empty() || it->second.country == country)) {
        --longer;
    }
    return longer >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(longer) + 1;
}

size_t LeaderboardIndex::Size() const {
    auto lock = Shared(_lock);
    return _players.size();
}

}  // namespace Wispmarsh::Server
