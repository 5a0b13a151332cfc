// GameLogic: the server's answers to the game's commands, independent of the transport. Each
// connection has a Session; its commands arrive one at a time, and replies go back through a
// ReplySink. Several sessions may be handled on several threads at once.
//
// The player a session may change is the one it identified by CreatePlayer or GetPlayerData;
// ids inside the records a client sends are ignored.
//
// A reply leaves only once every change its session made before it is committed (see
// PlayerStore.h): a client that has been answered after a change can count on the change.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Commands/CommandObjectWriter.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "server/LeaderboardIndex.h"
#include "server/LineBudget.h"
#include "server/PlayerStore.h"
#include "server/RecordRules.h"
#include "server/ServerConfig.h"
#include "server/ServerKeys.h"
#include "server/ServerLog.h"

namespace Wispmarsh::Server {

using Command = Vantorel::Wispmarsh::Common::Enums::Command;

struct Session {
    std::string remote;    // for log lines
    int32_t playerId = 0;  // 0 until identified
    bool secureCallStarted = false;
    bool disconnected = false;  // the client said goodbye; the transport may drop the session
    // Changes made for this session that may not be committed yet, the newest per player.
    std::vector<PlayerStore::PendingChange> unstored;
};

class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void Reply(Vantorel::Commands::CommandValue command,
                       std::span<const Vantorel::Serialization::ObjectRef> objects) = 0;
    // Starts work that finishes elsewhere (a commit): start receives `resume`, which the work
    // calls once, from any thread, when it is done; `then` runs after that in the session's
    // order, and the session's later commands wait until it has. The session, this sink
    // included, stays alive until then. This default waits for resume and runs then at once.
    using Resume = std::function<void()>;
    virtual void Await(std::function<void(Resume resume)> start, std::function<void()> then) {
        std::promise<void> finished;
        auto done = finished.get_future();
        start([&finished] { finished.set_value(); });
        done.wait();
        then();
    }
    void Reply(Vantorel::Commands::CommandValue command,
               std::initializer_list<Vantorel::Serialization::ObjectRef> objects) {
        Reply(command, std::span<const Vantorel::Serialization::ObjectRef>(objects.begin(), objects.size()));
    }
};

struct ServerCounters {
    std::atomic<int64_t> commands{0};
    std::atomic<int64_t> unknownCommands{0};
    std::atomic<int64_t> rejectedRequests{0};
    std::atomic<int64_t> rejectedFields{0};
    std::atomic<int64_t> staleRecords{0};  // records with less XP than the stored one, not taken
    std::atomic<int64_t> playersCreated{0};
    std::atomic<int64_t> logins{0};
};

class GameLogic {
public:
    GameLogic(PlayerStore& store, const ServerKeys& keys, const ServerConfig& config);

    // Handles one command; false when it was malformed or refused (the transport carries on).
    bool Handle(Session& session, Vantorel::Commands::CommandObjectReader& reader, ReplySink& replies);

    ServerCounters& Counters() { return _counters; }
    const LeaderboardIndex& Boards() const { return _boards; }

    // The stored record of a row, or a fresh one when the row's bytes cannot be read.
    static PlayerData DecodeRecord(const StoredPlayer& row);
    static StoredPlayer EncodeRecord(const PlayerData& record);

private:
    // A line a client can cause at will (a refusal, a rejected field): within a budget of lines
    // a second, so a stream of bad commands cannot flood the log.
    void ClientCaused(ServerLogLevel level, const std::string& text);
    bool StartSecureCall(Session& session, Vantorel::Commands::CommandObjectReader& reader,
                         ReplySink& replies);
    bool CreatePlayer(Session& session, Vantorel::Commands::CommandObjectReader& reader, ReplySink& replies);
    bool GetPlayerData(Session& session, Vantorel::Commands::CommandObjectReader& reader, ReplySink& replies);
    bool GetLeaderboardPosition(Session& session, Vantorel::Commands::CommandObjectReader& reader,
                                ReplySink& replies);
    bool GetLeaderboards(Session& session, Vantorel::Commands::CommandObjectReader& reader,
                         ReplySink& replies);
    bool Disconnect(Session& session, Vantorel::Commands::CommandObjectReader& reader);
    bool ChangeName(Session& session, Vantorel::Commands::CommandObjectReader& reader);
    bool ChangeLocation(Session& session, Vantorel::Commands::CommandObjectReader& reader);
    bool Refuse(const Session& session, const std::string& why);
    // Stores the record and moves the player on the boards.
    void Save(Session& session, const PlayerData& record);
    // Runs send (which replies) once the session's changes are committed: at once when there
    // are none, else after the commit, holding the session's later commands meanwhile. When
    // the commit fails nothing is sent; the changes are waited for again before the next reply.
    // Not from inside the `then` of another wait: the transport resumes the held commands
    // right after that.
    void Answer(Session& session, ReplySink& replies, std::function<void()> send);
    // A board's top entries as reply items, converted once per change of the board's top.
    std::shared_ptr<const std::vector<Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem>> BoardItems(
        const std::string& country);

    PlayerStore& _store;
    const ServerKeys& _keys;
    const ServerConfig& _config;
    ServerCounters _counters;
    LineBudget _clientLines{20};
    LeaderboardIndex _boards;
    struct CachedItems {
        LeaderboardIndex::Snapshot source;
        std::shared_ptr<const std::vector<Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem>> items;
    };
    std::mutex _itemsLock;
    std::unordered_map<std::string, CachedItems> _items;  // by country; "" is the world
};

}  // namespace Wispmarsh::Server
