#include "server/SqlitePlayerStore.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <span>

namespace Wispmarsh::Server {
namespace {

// Append only: a migration that has shipped is never changed, a new one is added at the end.
constexpr std::array<const char*, 2> Migrations = {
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
};

enum StatementIndex {
    InsertPlayer,
    UpdateRow,
    SelectByHash,
    SelectById,
    TopAll,
    TopCountry,
    PositionAll,
    PositionCountry,
    CountPlayers,
    AddCounter,
    SelectCounter,
    StatementCount,
};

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

struct SqlitePlayerStore::Reader {
    std::mutex lock;
    sqlite3* db = nullptr;
    std::unique_ptr<Statement> byHash;
    std::unique_ptr<Statement> byId;
    ~Reader() {
        byHash.reset();
        byId.reset();
        sqlite3_close(db);
    }
};

namespace {
// Resets the statement however the scope is left, so it never holds a read lock.
struct ResetOnExit {
    SqlitePlayerStore* owner;
    std::function<void()> reset;
    ~ResetOnExit() { reset(); }
};
}  // namespace

SqlitePlayerStore::SqlitePlayerStore(const std::filesystem::path& file, int readers) {
    if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw StorageError("cannot open " + file.string() + ": " + message);
    }
    try {
        sqlite3_busy_timeout(_db, 5000);
        Exec("PRAGMA journal_mode=WAL;");
        // With WAL, NORMAL loses nothing when the process dies; only a power cut may lose
        // the last commits.
        Exec("PRAGMA synchronous=NORMAL;");
        Exec("PRAGMA foreign_keys=ON;");
        Exec("PRAGMA wal_autocheckpoint=0;");
        Migrate();
        _statements.resize(StatementCount);
        for (int i = 0; i < readers; ++i) {
            auto reader = std::make_unique<Reader>();
            if (sqlite3_open_v2(file.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK) {
                throw StorageError("cannot open a reader on " + file.string());
            }
            sqlite3_busy_timeout(reader->db, 5000);
            reader->byHash = std::make_unique<Statement>(
                reader->db,
                "SELECT id, name, country, record_distance, xp, record FROM players WHERE secure_id_hash=?;");
            reader->byId = std::make_unique<Statement>(
                reader->db, "SELECT id, name, country, record_distance, xp, record FROM players WHERE id=?;");
            _readers.push_back(std::move(reader));
        }
        _checkpointer = std::thread([this, file] { CheckpointLoop(file); });
        _writer = std::thread([this] { WriteBehindLoop(); });
    } catch (...) {
        _readers.clear();
        _statements.clear();
        sqlite3_close(_db);
        _db = nullptr;
        throw;
    }
}

SqlitePlayerStore::~SqlitePlayerStore() {
    {
        std::lock_guard lock(_pendingLock);
        _stopWriter = true;
    }
    _pendingWake.notify_all();
    if (_writer.joinable()) {
        _writer.join();  // writes what is still pending first
    }
    {
        std::lock_guard lock(_checkpointLock);
        _stopCheckpoints = true;
    }
    _checkpointWake.notify_all();
    if (_checkpointer.joinable()) {
        _checkpointer.join();
    }
    _readers.clear();
    _statements.clear();
    if (_db) {
        // Leaves one complete file behind.
        sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_close(_db);
    }
}

void SqlitePlayerStore::CheckpointLoop(std::filesystem::path file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_lock lock(_checkpointLock);
    while (!_stopCheckpoints) {
        _checkpointWake.wait_for(lock, std::chrono::seconds(1));
        if (_stopCheckpoints) {
            break;
        }
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    sqlite3_close(db);
}

int32_t SqlitePlayerStore::LatestSchemaVersion() {
    return static_cast<int32_t>(Migrations.size());
}

void SqlitePlayerStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError(message);
    }
}

int32_t SqlitePlayerStore::SchemaVersion() {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(_db, "PRAGMA user_version;", -1, &stmt, nullptr);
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
    for (int32_t version = current; version < LatestSchemaVersion(); ++version) {
        Exec("BEGIN IMMEDIATE;");
        try {
            Exec(Migrations[static_cast<size_t>(version)]);
            Exec(("PRAGMA user_version=" + std::to_string(version + 1) + ";").c_str());
            Exec("COMMIT;");
        } catch (...) {
            sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

SqlitePlayerStore::Statement& SqlitePlayerStore::Prepared(int index, const char* sql) {
    auto& slot = _statements[static_cast<size_t>(index)];
    if (!slot) {
        slot = std::make_unique<Statement>(_db, sql);
    }
    return *slot;
}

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

StoredPlayer SqlitePlayerStore::CreatePlayer(const SecureIdHash& secureIdHash,
                                             const std::function<StoredPlayer(int32_t id)>& build) {
    std::lock_guard lock(_lock);
    Exec("BEGIN IMMEDIATE;");
    try {
        auto& insert = Prepared(InsertPlayer, "INSERT INTO players(secure_id_hash, record) VALUES(?, x'');");
        insert.Bind(1, std::span<const uint8_t>(secureIdHash));
        insert.Step();
        insert.Reset();
        const auto rowId = sqlite3_last_insert_rowid(_db);
        if (rowId > INT32_MAX) {
            throw StorageError("player ids exhausted");
        }
        StoredPlayer player = build(static_cast<int32_t>(rowId));
        player.id = static_cast<int32_t>(rowId);
        auto& update = Prepared(UpdateRow,
                                "UPDATE players SET name=?, country=?, record_distance=?, xp=?, record=?,"
                                " updated_at=datetime('now') WHERE id=?;");
        update.Bind(1, player.name).Bind(2, player.country).Bind(3, player.recordDistance).Bind(4, player.xp);
        update.Bind(5, std::span<const uint8_t>(player.record)).Bind(6, player.id);
        update.Step();
        update.Reset();
        Exec("COMMIT;");
        return player;
    } catch (...) {
        for (auto& s : _statements) {
            if (s) {
                s->Reset();
            }
        }
        sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

SqlitePlayerStore::Reader& SqlitePlayerStore::ReaderForThisThread() {
    static std::atomic<size_t> nextThread{0};
    thread_local const size_t thread = nextThread++;
    return *_readers[thread % _readers.size()];
}

std::optional<StoredPlayer> SqlitePlayerStore::FindBySecureIdHash(const SecureIdHash& secureIdHash) {
    if (_readers.empty()) {
        std::lock_guard lock(_lock);
        auto& s = Prepared(
            SelectByHash,
            "SELECT id, name, country, record_distance, xp, record FROM players WHERE secure_id_hash=?;");
        ResetOnExit reset{this, [&s] { s.Reset(); }};
        s.Bind(1, std::span<const uint8_t>(secureIdHash));
        return s.Step() ? std::optional<StoredPlayer>(ReadPlayer(s)) : std::nullopt;
    }
    std::optional<StoredPlayer> found;
    {
        auto& reader = ReaderForThisThread();
        std::lock_guard lock(reader.lock);
        auto& s = *reader.byHash;
        ResetOnExit reset{this, [&s] { s.Reset(); }};
        s.Bind(1, std::span<const uint8_t>(secureIdHash));
        if (s.Step()) {
            found = ReadPlayer(s);
        }
    }
    if (found) {
        if (auto pending = Pending(found->id)) {
            return pending;
        }
    }
    return found;
}

std::optional<StoredPlayer> SqlitePlayerStore::FindById(int32_t id) {
    if (auto pending = Pending(id)) {
        return pending;
    }
    if (_readers.empty()) {
        std::lock_guard lock(_lock);
        auto& s = Prepared(SelectById,
                           "SELECT id, name, country, record_distance, xp, record FROM players WHERE id=?;");
        ResetOnExit reset{this, [&s] { s.Reset(); }};
        s.Bind(1, id);
        return s.Step() ? std::optional<StoredPlayer>(ReadPlayer(s)) : std::nullopt;
    }
    auto& reader = ReaderForThisThread();
    std::lock_guard lock(reader.lock);
    auto& s = *reader.byId;
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    s.Bind(1, id);
    return s.Step() ? std::optional<StoredPlayer>(ReadPlayer(s)) : std::nullopt;
}

void SqlitePlayerStore::UpdatePlayerLater(const StoredPlayer& player) {
    {
        std::lock_guard lock(_pendingLock);
        _pending[player.id] = player;
    }
    _pendingWake.notify_one();
}

std::optional<StoredPlayer> SqlitePlayerStore::Pending(int32_t id) {
    std::lock_guard lock(_pendingLock);
    auto it = _pending.find(id);
    if (it == _pending.end()) {
        return std::nullopt;
    }
    return it->second;
}

void SqlitePlayerStore::Flush() {
    std::unique_lock lock(_pendingLock);
    _pendingWake.notify_one();
    // Bounded: a database that keeps failing must not hang its callers.
    _pendingDone.wait_for(lock, std::chrono::seconds(5), [&] { return _pending.empty() || _stopWriter; });
}

void SqlitePlayerStore::WriteBehindLoop() {
    std::unique_lock lock(_pendingLock);
    for (;;) {
        _pendingWake.wait(lock, [&] { return _stopWriter || !_pending.empty(); });
        if (_pending.empty()) {
            if (_stopWriter) {
                break;
            }
            continue;
        }
        if (!_stopWriter) {
            // A moment for more changes to join this batch.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
        }
        // The rows stay visible to look-ups until they are in the database.
        const auto rows = _pending;
        lock.unlock();
        try {
            std::lock_guard writer(_lock);
            WriteRows(rows);
        } catch (const std::exception&) {
            // Kept pending; the next batch tries again.
            lock.lock();
            _pendingDone.notify_all();
            if (_stopWriter) {
                break;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lock.lock();
            continue;
        }
        lock.lock();
        for (const auto& [id, row] : rows) {
            auto it = _pending.find(id);
            if (it != _pending.end() && it->second.record == row.record && it->second.name == row.name &&
                it->second.country == row.country && it->second.recordDistance == row.recordDistance) {
                _pending.erase(it);
            }
        }
        _pendingDone.notify_all();
    }
}

void SqlitePlayerStore::WriteRows(const std::unordered_map<int32_t, StoredPlayer>& rows) {
    Exec("BEGIN IMMEDIATE;");
    try {
        auto& s = Prepared(UpdateRow,
                           "UPDATE players SET name=?, country=?, record_distance=?, xp=?, record=?,"
                           " updated_at=datetime('now') WHERE id=?;");
        for (const auto& [id, player] : rows) {
            ResetOnExit reset{this, [&s] { s.Reset(); }};
            s.Bind(1, player.name).Bind(2, player.country).Bind(3, player.recordDistance).Bind(4, player.xp);
            s.Bind(5, std::span<const uint8_t>(player.record)).Bind(6, player.id);
            s.Step();
        }
        Exec("COMMIT;");
    } catch (...) {
        sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

bool SqlitePlayerStore::UpdatePlayer(const StoredPlayer& player) {
    std::lock_guard lock(_lock);
    auto& s = Prepared(UpdateRow,
                       "UPDATE players SET name=?, country=?, record_distance=?, xp=?, record=?,"
                       " updated_at=datetime('now') WHERE id=?;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    s.Bind(1, player.name).Bind(2, player.country).Bind(3, player.recordDistance).Bind(4, player.xp);
    s.Bind(5, std::span<const uint8_t>(player.record)).Bind(6, player.id);
    s.Step();
    return sqlite3_changes(_db) > 0;
}

std::vector<BoardEntry> SqlitePlayerStore::Top(const std::string& country, int32_t limit) {
    Flush();
    std::lock_guard lock(_lock);
    auto& s = country.empty()
                  ? Prepared(TopAll,
                             "SELECT id, name, country, record_distance FROM players"
                             " ORDER BY record_distance DESC, id LIMIT ?;")
                  : Prepared(TopCountry,
                             "SELECT id, name, country, record_distance FROM players WHERE country=?"
                             " ORDER BY record_distance DESC, id LIMIT ?;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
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
}

int32_t SqlitePlayerStore::Position(const std::string& country, int32_t recordDistance, int32_t excludeId) {
    Flush();
    std::lock_guard lock(_lock);
    auto& s =
        country.empty()
            ? Prepared(PositionAll, "SELECT count(*) FROM players WHERE record_distance > ? AND id <> ?;")
            : Prepared(PositionCountry,
                       "SELECT count(*) FROM players WHERE country=? AND record_distance > ? AND id <> ?;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    if (country.empty()) {
        s.Bind(1, recordDistance).Bind(2, excludeId);
    } else {
        s.Bind(1, country).Bind(2, recordDistance).Bind(3, excludeId);
    }
    s.Step();
    const int64_t above = s.Int(0);
    return static_cast<int32_t>(above >= INT32_MAX ? INT32_MAX : above + 1);
}

int64_t SqlitePlayerStore::PlayerCount() {
    Flush();
    std::lock_guard lock(_lock);
    auto& s = Prepared(CountPlayers, "SELECT count(*) FROM players;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    s.Step();
    return s.Int(0);
}

void SqlitePlayerStore::AddToCounter(const std::string& name, int64_t delta) {
    std::lock_guard lock(_lock);
    auto& s = Prepared(AddCounter,
                       "INSERT INTO counters(name, value) VALUES(?, ?)"
                       " ON CONFLICT(name) DO UPDATE SET value = value + excluded.value;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    s.Bind(1, name).Bind(2, delta);
    s.Step();
}

int64_t SqlitePlayerStore::Counter(const std::string& name) {
    std::lock_guard lock(_lock);
    auto& s = Prepared(SelectCounter, "SELECT value FROM counters WHERE name=?;");
    ResetOnExit reset{this, [&s] { s.Reset(); }};
    s.Bind(1, name);
    return s.Step() ? s.Int(0) : 0;
}

}  // namespace Wispmarsh::Server
