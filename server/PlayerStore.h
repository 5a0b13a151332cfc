// PlayerStore: where the server keeps its players. The game logic sees only this interface;
// SqlitePlayerStore is the shipped implementation. All operations are thread-safe and each
// write is committed before it returns.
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
    // The same for a change nobody waits for: it is stored soon, together with others, and
    // at the latest when the store closes. Look-ups see it at once. A player's changes go
    // either all this way or all the other.
    virtual void UpdatePlayerLater(const StoredPlayer& player) { UpdatePlayer(player); }
    // Best record distances first (ties: lower id first); country empty means everyone.
    virtual std::vector<BoardEntry> Top(const std::string& country, int32_t limit) = 0;
    // 1 + the number of players (other than excludeId) with a greater record distance.
    virtual int32_t Position(const std::string& country, int32_t recordDistance, int32_t excludeId) = 0;
    virtual int64_t PlayerCount() = 0;
    virtual void AddToCounter(const std::string& name, int64_t delta) = 0;
    virtual int64_t Counter(const std::string& name) = 0;
};

}  // namespace Wispmarsh::Server
