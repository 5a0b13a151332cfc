#include "server/PlayerRowCache.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Wispmarsh::Server {
namespace {
constexpr size_t MaxShards = 32;
}

template <typename Key, typename Value, typename Hasher>
struct PlayerRowCache::Shard {
    using Order = std::list<std::pair<Key, Value>>;

    explicit Shard(size_t rows) : capacity(rows) { index.reserve(std::min<size_t>(rows, 1u << 16)); }

    // Moves a hit to the front.
    Value* Find(const Key& key) {
        const auto it = index.find(key);
        if (it == index.end()) {
            return nullptr;
        }
        order.splice(order.begin(), order, it->second);
        return &it->second->second;
    }

    void Put(const Key& key, Value value) {
        if (Value* held = Find(key)) {
            *held = std::move(value);
            return;
        }
        if (capacity == 0) {
            return;
        }
        if (order.size() < capacity) {
            order.emplace_front(key, std::move(value));
            index.emplace(key, order.begin());
            return;
        }
        // Full: the least recently used node takes the new row, without allocating.
        const auto last = std::prev(order.end());
        auto node = index.extract(last->first);
        last->first = key;
        last->second = std::move(value);
        order.splice(order.begin(), order, last);
        node.key() = key;
        node.mapped() = order.begin();
        index.insert(std::move(node));
    }

    void Erase(const Key& key) {
        const auto it = index.find(key);
        if (it != index.end()) {
            order.erase(it->second);
            index.erase(it);
        }
    }

    std::mutex lock;
    const size_t capacity;
    uint64_t changes = 0;  // rows only: how many Put/Erase this shard has had
    Order order;           // most recently used first
    std::unordered_map<Key, typename Order::iterator, Hasher> index;
};

size_t PlayerRowCache::IdHasher::operator()(int32_t id) const {
    return static_cast<uint32_t>(id);
}

namespace {
// All of the bytes count, so the shards share the load even when the hashes are not random.
uint64_t Mix(const SecureIdHash& hash) {
    uint64_t value = 0;
    for (size_t i = 0; i < hash.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, hash.data() + i, sizeof word);
        value = (value ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return value ^ (value >> 29);
}
}  // namespace

size_t PlayerRowCache::SecureIdHasher::operator()(const SecureIdHash& hash) const {
    return static_cast<size_t>(Mix(hash));
}

PlayerRowCache::PlayerRowCache(size_t rows) : _capacity(rows) {
    // Every shard holds at least one row, so a tiny cache has few shards and its bound is exact.
    const size_t shards = std::clamp<size_t>(rows, 1, MaxShards);
    for (size_t i = 0; i < shards; ++i) {
        const size_t share = rows / shards + (i < rows % shards ? 1 : 0);
        _rows.push_back(std::make_unique<RowShard>(share));
        _ids.push_back(std::make_unique<IdShard>(share));
    }
}

PlayerRowCache::~PlayerRowCache() = default;

PlayerRowCache::RowShard& PlayerRowCache::RowShardOf(int32_t id) {
    // Ids are handed out in sequence, so neighbours land in different shards.
    return *_rows[static_cast<uint32_t>(id) % _rows.size()];
}

PlayerRowCache::IdShard& PlayerRowCache::IdShardOf(const SecureIdHash& hash) {
    // The high bits, so each shard's buckets (the low bits) stay evenly filled.
    return *_ids[(Mix(hash) >> 40) % _ids.size()];
}

std::optional<StoredPlayer> PlayerRowCache::Find(int32_t id, uint64_t& changes) {
    auto& shard = RowShardOf(id);
    std::lock_guard lock(shard.lock);
    if (const StoredPlayer* held = shard.Find(id)) {
        return *held;
    }
    changes = shard.changes;
    return std::nullopt;
}

void PlayerRowCache::Put(const StoredPlayer& row) {
    auto& shard = RowShardOf(row.id);
    std::lock_guard lock(shard.lock);
    ++shard.changes;
    shard.Put(row.id, row);
}

StoredPlayer PlayerRowCache::Fill(StoredPlayer row, uint64_t changes) {
    auto& shard = RowShardOf(row.id);
    std::lock_guard lock(shard.lock);
    if (const StoredPlayer* held = shard.Find(row.id)) {
        return *held;
    }
    if (changes == shard.changes) {
        shard.Put(row.id, row);
    }
    return row;
}

void PlayerRowCache::Erase(int32_t id) {
    auto& shard = RowShardOf(id);
    std::lock_guard lock(shard.lock);
    ++shard.changes;
    shard.Erase(id);
}

std::optional<int32_t> PlayerRowCache::IdOf(const SecureIdHash& hash) {
    auto& shard = IdShardOf(hash);
    std::lock_guard lock(shard.lock);
    if (const int32_t* id = shard.Find(hash)) {
        return *id;
    }
    return std::nullopt;
}

void PlayerRowCache::PutId(const SecureIdHash& hash, int32_t id) {
    auto& shard = IdShardOf(hash);
    std::lock_guard lock(shard.lock);
    shard.Put(hash, id);
}

size_t PlayerRowCache::Size() {
    size_t rows = 0;
    for (auto& shard : _rows) {
        std::lock_guard lock(shard->lock);
        rows += shard->order.size();
    }
    return rows;
}

}  // namespace Wispmarsh::Server
