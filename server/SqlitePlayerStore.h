// SqlitePlayerStore: the players in one SQLite file (WAL journal), created on first open. The
// schema is a numbered list of migrations; the file records how many it has had applied
// (user_version) and the missing ones run in order, each in its own transaction, at open.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/PlayerStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Wispmarsh::Server {

class SqlitePlayerStore : public PlayerStore {
public:
    // Opens or creates the file; throws StorageError when it cannot, or when the file was
    // written by a newer server (more migrations than this one knows). readers: connections
    // for concurrent look-ups.
    explicit SqlitePlayerStore(const std::filesystem::path& file, int readers = 8);
    ~SqlitePlayerStore() override;

    static int32_t LatestSchemaVersion();
    int32_t SchemaVersion();

    StoredPlayer CreatePlayer(const SecureIdHash& secureIdHash,
                              const std::function<StoredPlayer(int32_t id)>& build) override;
    std::optional<StoredPlayer> FindBySecureIdHash(const SecureIdHash& secureIdHash) override;
    std::optional<StoredPlayer> FindById(int32_t id) override;
    bool UpdatePlayer(const StoredPlayer& player) override;
    void UpdatePlayerLater(const StoredPlayer& player) override;
    // Stores every change handed to UpdatePlayerLater so far.
    void Flush();
    std::vector<BoardEntry> Top(const std::string& country, int32_t limit) override;
    int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) override;
    int64_t PlayerCount() override;
    void AddToCounter(const std::string& name, int64_t delta) override;
    int64_t Counter(const std::string& name) override;

private:
    class Statement;
    struct Reader;
    Reader& ReaderForThisThread();
    void Exec(const char* sql);
    void Migrate();
    Statement& Prepared(int index, const char* sql);

    void CheckpointLoop(std::filesystem::path file);
    void WriteBehindLoop();
    // Writes the rows in one transaction; the writer lock is held.
    void WriteRows(const std::unordered_map<int32_t, StoredPlayer>& rows);
    std::optional<StoredPlayer> Pending(int32_t id);

    std::mutex _lock;
    sqlite3* _db = nullptr;
    // Copies the journal into the database from a connection of its own, so writers never
    // stall behind a checkpoint's disk flush.
    std::mutex _checkpointLock;
    std::condition_variable _checkpointWake;
    bool _stopCheckpoints = false;
    std::thread _checkpointer;
    // Changes not waited for, newest per player, written in batches: one commit for many.
    std::mutex _pendingLock;
    std::condition_variable _pendingWake;
    std::condition_variable _pendingDone;
    std::unordered_map<int32_t, StoredPlayer> _pending;
    bool _stopWriter = false;
    std::thread _writer;
    std::vector<std::unique_ptr<Statement>> _statements;
    // Point look-ups run on read-only connections of their own: with the write-ahead log they
    // see every committed write and never wait for the writer.
    std::vector<std::unique_ptr<Reader>> _readers;
};

}  // namespace Wispmarsh::Server
