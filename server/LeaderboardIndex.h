// LeaderboardIndex: every player's record distance in memory, ordered, so that a board's top
// entries and any distance's position are answered in O(log n) without touching the database.
// The world order and one order per country; loaded from the store at start and kept current
// by the game logic on every change it stores. Thread-safe (many readers, one writer).
// A board's top entries are kept as a shared snapshot until a change reaches them, so the
// thousands of requests in between copy nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/PlayerStore.h"

namespace Wispmarsh::Server {

class LeaderboardIndex {
public:
    LeaderboardIndex();
    ~LeaderboardIndex();
    LeaderboardIndex(const LeaderboardIndex&) = delete;
    LeaderboardIndex& operator=(const LeaderboardIndex&) = delete;

    void Load(PlayerStore& store);
    // Adds the player or moves it to its new place.
    void Upsert(const BoardEntry& entry);
    std::optional<BoardEntry> Find(int32_t id) const;
    // Longest distance first, ties by lower id; country empty means the world.
    std::vector<BoardEntry> Top(const std::string& country, int32_t limit) const;
    using Snapshot = std::shared_ptr<const std::vector<BoardEntry>>;
    // The same as a shared, unchanging list: the same pointer until the board's top changes.
    Snapshot TopSnapshot(const std::string& country, int32_t limit) const;
    // 1 + the players (other than excludeId) with a longer distance.
    int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) const;
    size_t Size() const;

private:
    struct Order;
    Order& OrderFor(const std::string& country);
    const Order* FindOrder(const std::string& country) const;

    Snapshot BuildTop(const Order& order, int32_t limit) const;
    // Drops the order's snapshot when an entry moving from `before` to `after` reaches it.
    static void Touch(Order& order, const BoardEntry* before, const BoardEntry* after);

    mutable std::shared_mutex _lock;
    std::unordered_map<int32_t, BoardEntry> _players;
    std::unique_ptr<Order> _world;
    std::unordered_map<std::string, std::unique_ptr<Order>> _countries;
};

}  // namespace Wispmarsh::Server
