// SqlitePlayerStore: the players in one SQLite file (WAL journal), created on first open. The
// schema is a numbered list of migrations; the file records how many it has had applied
// (user_version) and the missing ones run in order, each in its own transaction, at open.
// Recently used players are answered from memory (PlayerRowCache); the cache sees every change
// first, so it is never older than the file.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/PlayerRowCache.h"
#include "server/PlayerStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Wispmarsh::Server {

class SqlitePlayerStore : public PlayerStore {
public:
    // Opens or creates the file; throws StorageError when it cannot, or when the file was
    // written by a newer server (more migrations than this one knows). readers: connections
    // for concurrent look-ups. cacheRows: how many recently used players are kept in memory
    // (0: none).
    explicit SqlitePlayerStore(const std::filesystem::path& file, int readers = 8, size_t cacheRows = 100000);
    ~SqlitePlayerStore() override;

    static int32_t LatestSchemaVersion();
    int32_t SchemaVersion();

    StoredPlayer CreatePlayer(const SecureIdHash& secureIdHash,
                              const std::function<StoredPlayer(int32_t id)>& build) override;
    void CreatePlayerThen(const SecureIdHash& secureIdHash,
                          const std::function<StoredPlayer(int32_t id)>& build, CreationDone done) override;
    std::optional<StoredPlayer> FindBySecureIdHash(const SecureIdHash& secureIdHash) override;
    std::optional<StoredPlayer> FindById(int32_t id) override;
    bool UpdatePlayer(const StoredPlayer& player) override;
    PendingChange UpdatePlayerLater(const StoredPlayer& player) override;
    void WhenStored(const PendingChange& change, StoredDone done) override;
    // Stores every change handed to UpdatePlayerLater so far.
    void Flush();
    std::vector<BoardEntry> Top(const std::string& country, int32_t limit) override;
    int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) override;
    int64_t PlayerCount() override;
    void AddToCounter(const std::string& name, int64_t delta) override;
    int64_t Counter(const std::string& name) override;

    // Rows held in memory now; never more than cacheRows.
    size_t CachedRows() { return _cache.Size(); }

private:
    class Statement;
    struct Connection;
    // A reader connection when there are any, else the main one; locked while `use` runs.
    template <typename Use>
    auto Read(Use&& use);
    Connection& ReaderForThisThread();
    void Migrate();
    int64_t NextIdOnFile();

    void CheckpointLoop(std::filesystem::path file);
    static int JournalGrew(void* store, sqlite3* db, const char* name, int frames);
    void WriteBehindLoop();
    // Writes up to a batch of pending rows in one transaction; false when it failed.
    bool WriteBatch();
    std::optional<StoredPlayer> Pending(int32_t id);

    // Creations waiting for their commit. One thread commits all that are queued together,
    // so creators that arrive while a commit runs share the next one, and nobody waits in a
    // thread of its own.
    struct Creation;
    void CommitCreationsLoop();
    void WriteCreations(std::vector<Creation>& batch);
    std::mutex _creationLock;
    std::condition_variable _creationsQueued;
    std::vector<Creation> _creations;
    bool _stopCreations = false;
    std::thread _creationCommitter;

    // The one read-write connection; its lock is the writer lock.
    std::unique_ptr<Connection> _main;
    // Ids are handed out here, so a creation is a single INSERT. Never below anything the file
    // has ever held (the table's AUTOINCREMENT sequence included), so ids are never reused.
    std::atomic<int64_t> _nextId{1};
    PlayerRowCache _cache;
    // Copies the journal into the database from a connection of its own, so writers never
    // stall behind a checkpoint's disk flush.
    std::mutex _checkpointLock;
    std::condition_variable _checkpointWake;
    std::atomic<bool> _checkpointSoon{false};  // the journal has grown long
    bool _stopCheckpoints = false;
    std::thread _checkpointer;
    // Changes not waited for, newest per player, written in batches: one commit for many. A
    // row stays here (and visible to look-ups) until it is committed; `sequence` tells the
    // writer whether a newer change replaced it meanwhile. Split by id like the cache, so that
    // changes of different players rarely share a lock; a player's change reaches its pending
    // shard and the cache under the one lock, so both hold the same, newest row.
    // Those waiting for a change (WhenStored) wait on the row: a commit of the row at sequence
    // S tells every waiter for S or earlier, since the row holds all of them.
    struct Waiter {
        uint64_t sequence = 0;
        StoredDone done;
    };
    struct PendingRow {
        StoredPlayer row;
        uint64_t sequence = 0;
        uint64_t committed = 0;  // the latest sequence of this player's already on file
        std::vector<Waiter> waiters;
    };
    // Moves the waiters that a commit (or a failed one) of the row at sequence concerns to out.
    // Under the shard's lock; out is told outside it.
    static void TakeWaiters(PendingRow& entry, uint64_t sequence, std::vector<Waiter>& out);
    // Tells each waiter and empties the list.
    static void Tell(std::vector<Waiter>& waiters, bool stored);
    std::atomic<bool> _someoneWaits{false};  // since the writer last looked
    struct PendingShard {
        std::mutex lock;
        std::unordered_map<int32_t, PendingRow> rows;
    };
    static constexpr size_t PendingShards = 16;
    PendingShard& PendingShardOf(int32_t id);
    std::array<PendingShard, PendingShards> _pending;
    std::atomic<size_t> _pendingCount{0};
    std::atomic<uint64_t> _pendingSequence{0};
    size_t _nextBatchShard = 0;  // the writer's; batches start at a different shard each time
    // Wakes the writer, and those waiting for it to catch up (Flush).
    std::mutex _pendingLock;
    std::condition_variable _pendingWake;
    std::condition_variable _pendingDone;
    bool _stopWriter = false;
    std::thread _writer;
    // Look-ups that miss the cache run on read-only connections of their own: with the
    // write-ahead log they see every committed write and never wait for the writer.
    std::vector<std::unique_ptr<Connection>> _readers;
};

}  // namespace Wispmarsh::Server
