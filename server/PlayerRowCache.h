// PlayerRowCache: the most recently used player rows, and which id belongs to which secure id
// hash, so that look-ups of active players never reach the database. Bounded by a row count;
// the least recently used rows leave first. Split into shards, each with a lock of its own, so
// that many worker threads rarely meet.
//
// The owner puts every change here (Put) and may fill in rows read from the database (Fill).
// A fill must never hide a newer change: each shard counts its changes, a reader notes the count
// when it misses (Find) and the fill is dropped when a change reached the shard in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/PlayerStore.h"

namespace Wispmarsh::Server {

class PlayerRowCache {
public:
    // rows 0 keeps nothing (every look-up misses).
    explicit PlayerRowCache(size_t rows);
    ~PlayerRowCache();

    size_t Capacity() const { return _capacity; }

    // The row, or nullopt and the shard's change count to hand to Fill.
    std::optional<StoredPlayer> Find(int32_t id, uint64_t& changes);
    // The newest version of the row: always replaces what is held.
    void Put(const StoredPlayer& row);
    // A row read from the database after Find missed with `changes`. Returns the row a look-up
    // should answer: the held one when a change came in meanwhile, otherwise `row`.
    StoredPlayer Fill(StoredPlayer row, uint64_t changes);
    // Forgets the row (it is not in the database).
    void Erase(int32_t id);

    std::optional<int32_t> IdOf(const SecureIdHash& hash);
    void PutId(const SecureIdHash& hash, int32_t id);

    size_t Size();

private:
    template <typename Key, typename Value, typename Hasher>
    struct Shard;
    struct IdHasher {
        size_t operator()(int32_t id) const;
    };
    struct SecureIdHasher {
        size_t operator()(const SecureIdHash& hash) const;
    };
    using RowShard = Shard<int32_t, StoredPlayer, IdHasher>;
    using IdShard = Shard<SecureIdHash, int32_t, SecureIdHasher>;

    RowShard& RowShardOf(int32_t id);
    IdShard& IdShardOf(const SecureIdHash& hash);

    size_t _capacity;
    std::vector<std::unique_ptr<RowShard>> _rows;
    std::vector<std::unique_ptr<IdShard>> _ids;
};

}  // namespace Wispmarsh::Server
