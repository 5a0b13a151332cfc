// PlayerStore: where the server keeps its players. The game logic sees only this interface;
// SqlitePlayerStore is the shipped implementation. All operations are thread-safe.
//
// What an answer promises: a write that returns, a creation whose done has run and a change
// whose WhenStored has reported it stored are committed, and a committed write survives the
// server process dying at any moment (kill -9, a crash). The game logic sends no reply on a
// connection before every change that connection made earlier is committed, so whatever a
// client has seen answered after a change is kept. A change nobody has been answered after
// yet (a Disconnect that was the connection's last word) may be lost with the process.
// Commits are many changes at once and are not synced to the disk one by one: SqlitePlayerStore
// syncs its journal at checkpoints, so a power cut (unlike a dying process) may still take the
// commits of the last moments.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Wispmarsh::Server {

using SecureIdHash = std::array<uint8_t, 32>;  // SHA-256 of the secure id text

// A store that cannot read or write; the command in progress fails, the server carries on.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StoredPlayer {
    int32_t id = 0;
    std::string name;
    std::string country;
    int32_t recordDistance = 0;
    int32_t xp = 0;
    std::vector<uint8_t> record;  // the encoded player record
};

struct BoardEntry {
    int32_t id = 0;
    std::string name;
    std::string country;
    int32_t recordDistance = 0;
};

class PlayerStore {
public:
    virtual ~PlayerStore() = default;

    // Inserts a player under the hash; build receives the new id and returns the row to store.
    virtual StoredPlayer CreatePlayer(const SecureIdHash& secureIdHash,
                                      const std::function<StoredPlayer(int32_t id)>& build) = 0;
    // The row once it is committed, or why it could not be.
    using CreationDone = std::function<void(std::optional<StoredPlayer> row, std::exception_ptr error)>;
    // CreatePlayer without waiting: build runs before this returns, done once the row is
    // committed, on a thread of the store's (so done must not wait for another creation).
    // This default does all of it before returning.
    virtual void CreatePlayerThen(const SecureIdHash& secureIdHash,
                                  const std::function<StoredPlayer(int32_t id)>& build, CreationDone done) {
        std::optional<StoredPlayer> row;
        std::exception_ptr error;
        try {
            row = CreatePlayer(secureIdHash, build);
        } catch (...) {
            error = std::current_exception();
        }
        done(std::move(row), error);
    }
    virtual std::optional<StoredPlayer> FindBySecureIdHash(const SecureIdHash& secureIdHash) = 0;
    virtual std::optional<StoredPlayer> FindById(int32_t id) = 0;
    // Replaces the row of player.id; false when there is no such player.
    virtual bool UpdatePlayer(const StoredPlayer& player) = 0;
    // A change handed to UpdatePlayerLater; sequence 0 when it was stored before returning.
    struct PendingChange {
        int32_t id = 0;
        uint64_t sequence = 0;
    };
    // The same for a change nobody waits for now: it is stored soon, together with others (one
    // commit for many), and at the latest when the store closes. Look-ups see it at once. A
    // player's changes go either all this way or all the other.
    virtual PendingChange UpdatePlayerLater(const StoredPlayer& player) {
        UpdatePlayer(player);
        return {player.id, 0};
    }
    // Calls done(true) once the change, or a later one of the same player, is committed: at
    // once when it already is, else on a thread of the store's (so done must not wait for the
    // store). done(false) when a commit that carried it failed; the change stays pending and
    // the store tries again, so asking again later may still report it stored.
    using StoredDone = std::function<void(bool stored)>;
    virtual void WhenStored(const PendingChange&, StoredDone done) { done(true); }
    // Best record distances first (ties: lower id first); country empty means everyone.
    virtual std::vector<BoardEntry> Top(const std::string& country, int32_t limit) = 0;
    // 1 + the number of players (other than excludeId) with a greater record distance.
    virtual int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) = 0;
    virtual int64_t PlayerCount() = 0;
    virtual void AddToCounter(const std::string& name, int64_t delta) = 0;
    virtual int64_t Counter(const std::string& name) = 0;
};

}  // namespace Wispmarsh::Server
