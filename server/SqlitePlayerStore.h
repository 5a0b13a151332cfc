// SqlitePlayerStore: the players in one SQLite file (WAL journal), created on first open. The
// schema is a numbered list of migrations; the file records how many it has had applied
// (user_version) and the missing ones run in order, each in its own transaction, at open.
#pragma once

#include <filesystem>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>

#include "server/PlayerStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Wispmarsh::Server {

class SqlitePlayerStore : public PlayerStore {
public:
    // Opens or creates the file; throws StorageError when it cannot, or when the file was
    // written by a newer server (more migrations than this one knows).
    explicit SqlitePlayerStore(const std::filesystem::path& file);
    ~SqlitePlayerStore() override;

    static int32_t LatestSchemaVersion();
    int32_t SchemaVersion();

    StoredPlayer CreatePlayer(const SecureIdHash& secureIdHash,
                              const std::function<StoredPlayer(int32_t id)>& build) override;
    std::optional<StoredPlayer> FindBySecureIdHash(const SecureIdHash& secureIdHash) override;
    std::optional<StoredPlayer> FindById(int32_t id) override;
    bool UpdatePlayer(const StoredPlayer& player) override;
    std::vector<BoardEntry> Top(const std::string& country, int32_t limit) override;
    int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) override;
    int64_t PlayerCount() override;
    void AddToCounter(const std::string& name, int64_t delta) override;
    int64_t Counter(const std::string& name) override;

private:
    class Statement;
    void Exec(const char* sql);
    void Migrate();
    Statement& Prepared(int index, const char* sql);

    void CheckpointLoop(std::filesystem::path file);

    std::mutex _lock;
    sqlite3* _db = nullptr;
    // Copies the journal into the database from a connection of its own, so writers never
    // stall behind a checkpoint's disk flush.
    std::mutex _checkpointLock;
    std::condition_variable _checkpointWake;
    bool _stopCheckpoints = false;
    std::thread _checkpointer;
    std::vector<std::unique_ptr<Statement>> _statements;
};

}  // namespace Wispmarsh::Server
