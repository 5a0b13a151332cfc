#include "server/SqlitePlayerStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <exception>
#include <future>
#include <iterator>
#include <span>

namespace Wispmarsh::Server {
namespace {

// Append only: a migration that has shipped is never changed, a new one is added at the end.
constexpr std::array<const char*, 3> Migrations = {
    // 1: players and the two leaderboard orders.
    "CREATE TABLE players ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " secure_id_hash BLOB NOT NULL UNIQUE,"
    " name TEXT NOT NULL DEFAULT '',"
    " country TEXT NOT NULL DEFAULT '',"
    " record_distance INTEGER NOT NULL DEFAULT 0,"
    " xp INTEGER NOT NULL DEFAULT 0,"
    " record BLOB NOT NULL,"
    " created_at TEXT NOT NULL DEFAULT (datetime('now')),"
    " updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "CREATE INDEX players_by_distance ON players(record_distance DESC, id);"
    "CREATE INDEX players_by_country_distance ON players(country, record_distance DESC, id);",
    // 2: operational counters (unknown commands, rejected fields) kept across restarts.
    "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;",
    // 3: the boards are served from memory; the two orders only made every write dearer.
    "DROP INDEX IF EXISTS players_by_distance;"
    "DROP INDEX IF EXISTS players_by_country_distance;",
};

enum StatementIndex {
    InsertPlayer,
    UpdateRow,
    SelectIdByHash,
    SelectById,
    TopAll,
    TopCountry,
    PositionAll,
    PositionCountry,
    CountPlayers,
    AddCounter,
    SelectCounter,
    NextId,
    StatementCount,
};

constexpr std::array<const char*, StatementCount> Sql = {
    "INSERT INTO players(id, secure_id_hash, name, country, record_distance, xp, record)"
    " VALUES(?, ?, ?, ?, ?, ?, ?);",
    "UPDATE players SET name=?, country=?, record_distance=?, xp=?, record=?, updated_at=datetime('now')"
    " WHERE id=?;",
    "SELECT id FROM players WHERE secure_id_hash=?;",
    "SELECT id, name, country, record_distance, xp, record FROM players WHERE id=?;",
    "SELECT id, name, country, record_distance FROM players ORDER BY record_distance DESC, id LIMIT ?;",
    "SELECT id, name, country, record_distance FROM players WHERE country=?"
    " ORDER BY record_distance DESC, id LIMIT ?;",
    "SELECT count(*) FROM players WHERE record_distance > ? AND id <> ?;",
    "SELECT count(*) FROM players WHERE country=? AND record_distance > ? AND id <> ?;",
    "SELECT count(*) FROM players;",
    "INSERT INTO counters(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET value = value + "
    "excluded.value;",
    "SELECT value FROM counters WHERE name=?;",
    // The sequence remembers ids of rows deleted since.
    "SELECT max(coalesce((SELECT max(id) FROM players), 0),"
    " coalesce((SELECT max(seq) FROM sqlite_sequence WHERE name='players'), 0)) + 1;",
};

// Rows per write-behind transaction: creators wait for the writer lock at most this long.
constexpr size_t MaxBatchRows = 256;
// New players per commit when many arrive at once.
constexpr size_t MaxCreationsPerCommit = 64;
// A journal this long (4 KiB frames) is copied into the database at once, not at the next tick.
constexpr int CheckpointFrames = 4096;
constexpr auto MinCheckpointInterval = std::chrono::milliseconds(250);
// A journal this long is started over even if the writers must wait a moment for it.
constexpr int RestartFrames = 32768;
// Database pages are read through a mapping instead of a read call each; the sort of a whole
// board stays in memory instead of spilling to temporary files.
constexpr const char* MapPages = "PRAGMA mmap_size=1073741824; PRAGMA temp_store=MEMORY;";

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw StorageError(message);
    }
}

}  // namespace

class SqlitePlayerStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) : _db(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr) != SQLITE_OK) {
            throw StorageError(std::string("prepare failed: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(_stmt); }

    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(_stmt, index, value));
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        Check(sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, std::span<const uint8_t> bytes) {
        // A zero-length blob must still be a blob, not NULL.
        static const uint8_t empty = 0;
        Check(sqlite3_bind_blob(_stmt, index, bytes.empty() ? &empty : bytes.data(),
                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindRow(const StoredPlayer& p) {
        Bind(1, p.name).Bind(2, p.country).Bind(3, p.recordDistance).Bind(4, p.xp);
        return Bind(5, std::span<const uint8_t>(p.record)).Bind(6, p.id);
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw StorageError(std::string("query failed: ") + sqlite3_errmsg(_db));
    }
    void Reset() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
    std::string Text(int column) const {
        const auto* p = sqlite3_column_text(_stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(_stmt, column)))
                 : std::string();
    }
    std::vector<uint8_t> Blob(int column) const {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(_stmt, column));
        const int n = sqlite3_column_bytes(_stmt, column);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            throw StorageError(std::string("bind failed: ") + sqlite3_errmsg(_db));
        }
    }
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

namespace {
// Resets the statement however the scope is left, so it never holds a read lock.
template <typename S>
class InUse {
public:
    explicit InUse(S& statement) : _statement(statement) {}
    ~InUse() { _statement.Reset(); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    S& _statement;
};
}  // namespace

struct SqlitePlayerStore::Connection {
    std::mutex lock;
    sqlite3* db = nullptr;
    std::array<std::unique_ptr<Statement>, StatementCount> statements;

    Connection(const std::filesystem::path& file, int flags) {
        if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw StorageError("cannot open " + file.string() + ": " + message);
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() {
        for (auto& s : statements) {
            s.reset();
        }
        sqlite3_close(db);
    }
    Statement& Prepared(StatementIndex index) {
        auto& slot = statements[index];
        if (!slot) {
            slot = std::make_unique<Statement>(db, Sql[index]);
        }
        return *slot;
    }
};

namespace {
StoredPlayer ReadPlayer(const auto& s) {
    StoredPlayer p;
    p.id = static_cast<int32_t>(s.Int(0));
    p.name = s.Text(1);
    p.country = s.Text(2);
    p.recordDistance = static_cast<int32_t>(s.Int(3));
    p.xp = static_cast<int32_t>(s.Int(4));
    p.record = s.Blob(5);
    return p;
}
}  // namespace

// Complete before the constructor, which destroys the queue when it throws.
struct SqlitePlayerStore::Creation {
    SecureIdHash secureIdHash;
    StoredPlayer player;
    CreationDone done;
    std::exception_ptr error;
};

SqlitePlayerStore::SqlitePlayerStore(const std::filesystem::path& file, int readers, size_t cacheRows)
    : _cache(cacheRows) {
    _main = std::make_unique<Connection>(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = _main->db;
    Exec(db, "PRAGMA journal_mode=WAL;");
    // With WAL, NORMAL loses nothing when the process dies; only a power cut may lose
    // the last commits.
    Exec(db, "PRAGMA synchronous=NORMAL;");
    Exec(db, "PRAGMA foreign_keys=ON;");
    Exec(db, "PRAGMA wal_autocheckpoint=0;");
    // A journal that grew under load is cut back when it starts over.
    Exec(db, "PRAGMA journal_size_limit=67108864;");
    sqlite3_wal_hook(db, &SqlitePlayerStore::JournalGrew, this);
    Exec(db, MapPages);
    Migrate();
    _nextId = NextIdOnFile();
    for (int i = 0; i < readers; ++i) {
        auto reader = std::make_unique<Connection>(file, SQLITE_OPEN_READONLY);
        Exec(reader->db, MapPages);
        _readers.push_back(std::move(reader));
    }
    _checkpointer = std::thread([this, file] { CheckpointLoop(file); });
    _writer = std::thread([this] { WriteBehindLoop(); });
    _creationCommitter = std::thread([this] { CommitCreationsLoop(); });
}

SqlitePlayerStore::~SqlitePlayerStore() {
    {
        std::lock_guard lock(_creationLock);
        _stopCreations = true;
    }
    _creationsQueued.notify_all();
    if (_creationCommitter.joinable()) {
        _creationCommitter.join();  // commits what is still queued first
    }
    {
        std::lock_guard lock(_pendingLock);
        _stopWriter = true;
    }
    _pendingWake.notify_all();
    if (_writer.joinable()) {
        _writer.join();  // writes what is still pending first
    }
    // What could not be written is lost with the store; nobody is left waiting for it.
    std::vector<Waiter> unstored;
    for (auto& shard : _pending) {
        std::lock_guard lock(shard.lock);
        for (auto& [id, entry] : shard.rows) {
            std::move(entry.waiters.begin(), entry.waiters.end(), std::back_inserter(unstored));
            entry.waiters.clear();
        }
    }
    Tell(unstored, false);
    {
        std::lock_guard lock(_checkpointLock);
        _stopCheckpoints = true;
    }
    _checkpointWake.notify_all();
    if (_checkpointer.joinable()) {
        _checkpointer.join();
    }
    _readers.clear();
    for (auto& s : _main->statements) {
        s.reset();
    }
    // Leaves one complete file behind.
    sqlite3_wal_checkpoint_v2(_main->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

int SqlitePlayerStore::JournalGrew(void* store, sqlite3*, const char*, int frames) {
    auto* self = static_cast<SqlitePlayerStore*>(store);
    if (frames >= CheckpointFrames && !self->_checkpointSoon.exchange(true)) {
        self->_checkpointWake.notify_one();
    }
    return SQLITE_OK;
}

void SqlitePlayerStore::CheckpointLoop(std::filesystem::path file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    // A connection opens the journal only with its first read; until then a checkpoint is a
    // silent no-op.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr);
    std::unique_lock lock(_checkpointLock);
    auto last = std::chrono::steady_clock::now();
    while (!_stopCheckpoints) {
        _checkpointWake.wait_for(lock, std::chrono::seconds(1),
                                 [&] { return _stopCheckpoints || _checkpointSoon.load(); });
        // Each checkpoint syncs both files; back to back they would slow every commit down.
        _checkpointWake.wait_until(lock, last + MinCheckpointInterval, [&] { return _stopCheckpoints; });
        if (_stopCheckpoints) {
            break;
        }
        lock.unlock();
        _checkpointSoon = false;
        int frames = 0;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr);
        if (frames >= RestartFrames) {
            // The journal is started over only by a write that finds all of it copied; under
            // steady writes that rarely happens and it keeps growing. The writers pause while
            // the frames written meanwhile are copied (and synced), then the next write starts
            // it over. Rare: only this far behind.
            std::lock_guard writers(_main->lock);
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        last = std::chrono::steady_clock::now();
        lock.lock();
    }
    sqlite3_close(db);
}

int32_t SqlitePlayerStore::LatestSchemaVersion() {
    return static_cast<int32_t>(Migrations.size());
}

int32_t SqlitePlayerStore::SchemaVersion() {
    std::lock_guard lock(_main->lock);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(_main->db, "PRAGMA user_version;", -1, &stmt, nullptr);
    int32_t version = 0;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        version = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return version;
}

void SqlitePlayerStore::Migrate() {
    const int32_t current = SchemaVersion();
    if (current > LatestSchemaVersion()) {
        throw StorageError("database schema version " + std::to_string(current) +
                           " is newer than this server (" + std::to_string(LatestSchemaVersion()) + ")");
    }
    sqlite3* db = _main->db;
    for (int32_t version = current; version < LatestSchemaVersion(); ++version) {
        Exec(db, "BEGIN IMMEDIATE;");
        try {
            Exec(db, Migrations[static_cast<size_t>(version)]);
            Exec(db, ("PRAGMA user_version=" + std::to_string(version + 1) + ";").c_str());
            Exec(db, "COMMIT;");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

int64_t SqlitePlayerStore::NextIdOnFile() {
    std::lock_guard lock(_main->lock);
    auto& s = _main->Prepared(NextId);
    InUse use(s);
    s.Step();
    return s.Int(0);
}

SqlitePlayerStore::Connection& SqlitePlayerStore::ReaderForThisThread() {
    static std::atomic<size_t> nextThread{0};
    thread_local const size_t thread = nextThread++;
    return _readers.empty() ? *_main : *_readers[thread % _readers.size()];
}

template <typename Use>
auto SqlitePlayerStore::Read(Use&& use) {
    auto& connection = ReaderForThisThread();
    std::lock_guard lock(connection.lock);
    return use(connection);
}

StoredPlayer SqlitePlayerStore::CreatePlayer(const SecureIdHash& secureIdHash,
                                             const std::function<StoredPlayer(int32_t id)>& build) {
    std::promise<StoredPlayer> committed;
    auto result = committed.get_future();
    CreatePlayerThen(secureIdHash, build,
                     [&committed](std::optional<StoredPlayer> row, std::exception_ptr error) {
                         if (error) {
                             committed.set_exception(error);
                         } else {
                             committed.set_value(std::move(*row));
                         }
                     });
    return result.get();
}

void SqlitePlayerStore::CreatePlayerThen(const SecureIdHash& secureIdHash,
                                         const std::function<StoredPlayer(int32_t id)>& build,
                                         CreationDone done) {
    const int64_t id = _nextId.fetch_add(1);
    if (id > INT32_MAX) {
        throw StorageError("player ids exhausted");
    }
    // An id whose insert fails is not handed out again: ids are cheap, reuse is not.
    StoredPlayer player = build(static_cast<int32_t>(id));
    player.id = static_cast<int32_t>(id);
    bool wake = false;
    {
        std::lock_guard lock(_creationLock);
        _creations.push_back({secureIdHash, std::move(player), std::move(done), nullptr});
        // The committer sleeps only with nothing queued; otherwise it comes back for these.
        wake = _creations.size() == 1;
    }
    if (wake) {
        _creationsQueued.notify_one();
    }
}

void SqlitePlayerStore::CommitCreationsLoop() {
    std::vector<Creation> batch;
    std::unique_lock lock(_creationLock);
    for (;;) {
        _creationsQueued.wait(lock, [&] { return _stopCreations || !_creations.empty(); });
        if (_creations.empty()) {
            return;  // stopping, and every creation is committed
        }
        const size_t take = std::min(_creations.size(), MaxCreationsPerCommit);
        batch.assign(std::make_move_iterator(_creations.begin()),
                     std::make_move_iterator(_creations.begin() + static_cast<std::ptrdiff_t>(take)));
        _creations.erase(_creations.begin(), _creations.begin() + static_cast<std::ptrdiff_t>(take));
        lock.unlock();
        WriteCreations(batch);
        for (Creation& c : batch) {
            if (!c.error) {
                _cache.PutId(c.secureIdHash, c.player.id);
                _cache.Put(c.player);
            }
            try {
                c.error ? c.done(std::nullopt, c.error) : c.done(std::move(c.player), nullptr);
            } catch (...) {
                // A caller's failure is its own; the other creations are told all the same.
            }
        }
        batch.clear();
        lock.lock();
    }
}

void SqlitePlayerStore::WriteCreations(std::vector<Creation>& batch) {
    std::lock_guard writer(_main->lock);
    sqlite3* db = _main->db;
    const bool together = batch.size() > 1;
    try {
        if (together) {
            Exec(db, "BEGIN IMMEDIATE;");
        }
        auto& insert = _main->Prepared(InsertPlayer);
        for (Creation& c : batch) {
            const StoredPlayer& p = c.player;
            try {
                InUse use(insert);
                insert.Bind(1, p.id).Bind(2, std::span<const uint8_t>(c.secureIdHash));
                insert.Bind(3, p.name).Bind(4, p.country).Bind(5, p.recordDistance).Bind(6, p.xp);
                insert.Bind(7, std::span<const uint8_t>(p.record));
                insert.Step();
            } catch (const StorageError&) {
                // This row only (a taken secure id hash): the others still go in.
                c.error = std::current_exception();
            }
        }
        if (together) {
            Exec(db, "COMMIT;");
        }
    } catch (const StorageError&) {
        if (together) {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        for (Creation& c : batch) {
            c.error = std::current_exception();
        }
    }
}

std::optional<StoredPlayer> SqlitePlayerStore::FindBySecureIdHash(const SecureIdHash& secureIdHash) {
    // Which id a hash belongs to never changes, so only the row needs the care of FindById.
    auto id = _cache.IdOf(secureIdHash);
    if (!id) {
        id = Read([&](Connection& c) -> std::optional<int32_t> {
            auto& s = c.Prepared(SelectIdByHash);
            InUse use(s);
            s.Bind(1, std::span<const uint8_t>(secureIdHash));
            return s.Step() ? std::optional<int32_t>(static_cast<int32_t>(s.Int(0))) : std::nullopt;
        });
        if (!id) {
            return std::nullopt;
        }
        _cache.PutId(secureIdHash, *id);
    }
    return FindById(*id);
}

std::optional<StoredPlayer> SqlitePlayerStore::FindById(int32_t id) {
    uint64_t changes = 0;
    if (auto cached = _cache.Find(id, changes)) {
        return cached;
    }
    // Pending before the file: a pending row leaves only once it is committed.
    if (auto pending = Pending(id)) {
        return _cache.Fill(std::move(*pending), changes);
    }
    auto stored = Read([&](Connection& c) -> std::optional<StoredPlayer> {
        auto& s = c.Prepared(SelectById);
        InUse use(s);
        s.Bind(1, id);
        return s.Step() ? std::optional<StoredPlayer>(ReadPlayer(s)) : std::nullopt;
    });
    if (!stored) {
        return std::nullopt;
    }
    return _cache.Fill(std::move(*stored), changes);
}

SqlitePlayerStore::PendingShard& SqlitePlayerStore::PendingShardOf(int32_t id) {
    return _pending[static_cast<uint32_t>(id) % PendingShards];
}

SqlitePlayerStore::PendingChange SqlitePlayerStore::UpdatePlayerLater(const StoredPlayer& player) {
    auto& shard = PendingShardOf(player.id);
    bool wasIdle = false;
    uint64_t sequence = 0;
    {
        std::lock_guard lock(shard.lock);
        auto [it, added] = shard.rows.try_emplace(player.id);
        it->second.row = player;
        sequence = it->second.sequence = ++_pendingSequence;
        _cache.Put(player);
        if (added) {
            wasIdle = _pendingCount.fetch_add(1) == 0;
        }
    }
    if (wasIdle) {
        // Under the lock, so a writer about to sleep cannot miss it.
        std::lock_guard lock(_pendingLock);
        _pendingWake.notify_one();
    }
    return {player.id, sequence};
}

void SqlitePlayerStore::WhenStored(const PendingChange& change, StoredDone done) {
    bool parked = false;
    {
        auto& shard = PendingShardOf(change.id);
        std::lock_guard lock(shard.lock);
        auto it = shard.rows.find(change.id);
        // A row leaves the pending ones only once it is on file (or overwritten by a write
        // that was).
        if (it != shard.rows.end() && it->second.committed < change.sequence) {
            it->second.waiters.push_back({change.sequence, std::move(done)});
            parked = true;
        }
    }
    if (!parked) {
        done(true);
    } else if (!_someoneWaits.exchange(true)) {
        // The writer stops gathering and commits what it has.
        std::lock_guard lock(_pendingLock);
        _pendingWake.notify_one();
    }
}

void SqlitePlayerStore::TakeWaiters(PendingRow& entry, uint64_t sequence, std::vector<Waiter>& out) {
    auto told = std::stable_partition(entry.waiters.begin(), entry.waiters.end(),
                                      [&](const Waiter& w) { return w.sequence > sequence; });
    std::move(told, entry.waiters.end(), std::back_inserter(out));
    entry.waiters.erase(told, entry.waiters.end());
}

std::optional<StoredPlayer> SqlitePlayerStore::Pending(int32_t id) {
    auto& shard = PendingShardOf(id);
    std::lock_guard lock(shard.lock);
    auto it = shard.rows.find(id);
    if (it == shard.rows.end()) {
        return std::nullopt;
    }
    return it->second.row;
}

void SqlitePlayerStore::Flush() {
    std::unique_lock lock(_pendingLock);
    _pendingWake.notify_one();
    // Bounded: a database that keeps failing must not hang its callers.
    _pendingDone.wait_for(lock, std::chrono::seconds(5), [&] { return _pendingCount == 0 || _stopWriter; });
}

void SqlitePlayerStore::WriteBehindLoop() {
    std::unique_lock lock(_pendingLock);
    for (;;) {
        _pendingWake.wait(lock, [&] { return _stopWriter || _pendingCount > 0; });
        if (_pendingCount == 0) {
            if (_stopWriter) {
                break;
            }
            continue;
        }
        // A moment for more changes to join this batch, cut short once a reply waits for it:
        // those arriving while it commits then share the next one.
        _pendingWake.wait_for(lock, std::chrono::milliseconds(2),
                              [&] { return _stopWriter || _someoneWaits || _pendingCount >= MaxBatchRows; });
        _someoneWaits = false;
        lock.unlock();
        const bool written = WriteBatch();
        lock.lock();
        _pendingDone.notify_all();
        if (!written) {
            // Kept pending; the next batch tries again.
            if (_stopWriter) {
                break;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lock.lock();
        }
    }
}

bool SqlitePlayerStore::WriteBatch() {
    // The batch is taken under the writer lock, so UpdatePlayer never races a batch that
    // still carries an older row of its player.
    std::lock_guard writer(_main->lock);
    std::vector<std::pair<uint64_t, StoredPlayer>> batch;
    batch.reserve(std::min<size_t>(_pendingCount, MaxBatchRows));
    for (size_t i = 0; i < PendingShards && batch.size() < MaxBatchRows; ++i) {
        auto& shard = _pending[(_nextBatchShard + i) % PendingShards];
        std::lock_guard lock(shard.lock);
        for (const auto& [id, entry] : shard.rows) {
            if (batch.size() == MaxBatchRows) {
                break;
            }
            batch.emplace_back(entry.sequence, entry.row);
        }
    }
    _nextBatchShard = (_nextBatchShard + 1) % PendingShards;
    std::vector<int32_t> missing;
    std::vector<Waiter> told;
    sqlite3* db = _main->db;
    try {
        Exec(db, "BEGIN IMMEDIATE;");
        try {
            auto& s = _main->Prepared(UpdateRow);
            for (const auto& [sequence, player] : batch) {
                InUse use(s);
                s.BindRow(player).Step();
                if (sqlite3_changes(db) == 0) {
                    missing.push_back(player.id);
                }
            }
            Exec(db, "COMMIT;");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const StorageError&) {
        // The rows stay pending for the next try; those waiting for them hear of it now.
        for (const auto& [sequence, player] : batch) {
            auto& shard = PendingShardOf(player.id);
            std::lock_guard lock(shard.lock);
            if (const auto it = shard.rows.find(player.id); it != shard.rows.end()) {
                TakeWaiters(it->second, sequence, told);
            }
        }
        Tell(told, false);
        return false;
    }
    std::vector<Waiter> gone;  // changes of players the file does not have
    for (const auto& [sequence, player] : batch) {
        const bool stored = std::find(missing.begin(), missing.end(), player.id) == missing.end();
        auto& shard = PendingShardOf(player.id);
        std::lock_guard lock(shard.lock);
        const auto it = shard.rows.find(player.id);
        if (it == shard.rows.end()) {
            continue;
        }
        TakeWaiters(it->second, sequence, stored ? told : gone);
        if (it->second.sequence == sequence) {
            shard.rows.erase(it);
            --_pendingCount;
        } else {
            it->second.committed = sequence;
        }
    }
    // A change for a player the file does not have must not live on in memory.
    for (const int32_t id : missing) {
        auto& shard = PendingShardOf(id);
        std::lock_guard lock(shard.lock);
        if (!shard.rows.contains(id)) {
            _cache.Erase(id);
        }
    }
    Tell(told, true);
    Tell(gone, false);
    return true;
}

void SqlitePlayerStore::Tell(std::vector<Waiter>& waiters, bool stored) {
    for (auto& w : waiters) {
        try {
            w.done(stored);
        } catch (...) {
            // A waiter's failure is its own; the others are told all the same.
        }
    }
    waiters.clear();
}

bool SqlitePlayerStore::UpdatePlayer(const StoredPlayer& player) {
    std::vector<Waiter> superseded;
    std::lock_guard writer(_main->lock);
    bool changed = false;
    {
        auto& s = _main->Prepared(UpdateRow);
        InUse use(s);
        s.BindRow(player).Step();
        changed = sqlite3_changes(_main->db) > 0;
    }
    {
        // This write supersedes a pending one of the same player; no batch holds it now.
        auto& shard = PendingShardOf(player.id);
        std::lock_guard lock(shard.lock);
        if (const auto it = shard.rows.find(player.id); it != shard.rows.end()) {
            superseded = std::move(it->second.waiters);
            shard.rows.erase(it);
            --_pendingCount;
        }
        if (changed) {
            _cache.Put(player);
        } else {
            _cache.Erase(player.id);
        }
    }
    { std::lock_guard lock(_pendingLock); }
    _pendingDone.notify_all();
    Tell(superseded, changed);
    return changed;
}

std::vector<BoardEntry> SqlitePlayerStore::Top(const std::string& country, int32_t limit) {
    Flush();
    return Read([&](Connection& c) {
        auto& s = c.Prepared(country.empty() ? TopAll : TopCountry);
        InUse use(s);
        if (country.empty()) {
            s.Bind(1, limit);
        } else {
            s.Bind(1, country).Bind(2, limit);
        }
        std::vector<BoardEntry> entries;
        while (s.Step()) {
            entries.push_back(
                {static_cast<int32_t>(s.Int(0)), s.Text(1), s.Text(2), static_cast<int32_t>(s.Int(3))});
        }
        return entries;
    });
}

int32_t SqlitePlayerStore::Position(const std::string& country, int32_t recordDistance, int32_t excludeId) {
    Flush();
    const int64_t above = Read([&](Connection& c) {
        auto& s = c.Prepared(country.empty() ? PositionAll : PositionCountry);
        InUse use(s);
        if (country.empty()) {
            s.Bind(1, recordDistance).Bind(2, excludeId);
        } else {
            s.Bind(1, country).Bind(2, recordDistance).Bind(3, excludeId);
        }
        s.Step();
        return s.Int(0);
    });
    return static_cast<int32_t>(above >= INT32_MAX ? INT32_MAX : above + 1);
}

int64_t SqlitePlayerStore::PlayerCount() {
    Flush();
    return Read([&](Connection& c) {
        auto& s = c.Prepared(CountPlayers);
        InUse use(s);
        s.Step();
        return s.Int(0);
    });
}

void SqlitePlayerStore::AddToCounter(const std::string& name, int64_t delta) {
    std::lock_guard lock(_main->lock);
    auto& s = _main->Prepared(AddCounter);
    InUse use(s);
    s.Bind(1, name).Bind(2, delta);
    s.Step();
}

int64_t SqlitePlayerStore::Counter(const std::string& name) {
    return Read([&](Connection& c) {
        auto& s = c.Prepared(SelectCounter);
        InUse use(s);
        s.Bind(1, name);
        return s.Step() ? s.Int(0) : int64_t{0};
    });
}

}  // namespace Wispmarsh::Server
