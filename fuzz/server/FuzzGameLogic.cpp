// Command bodies from a client, straight into the game logic over a real SQLite store. An input
// is a conversation of one connection: commands of [length: 2 bytes little-endian][body], the
// body's first byte the command. The store is shared by all inputs and holds one player whose
// secure id the seeds know.
//
// Besides "no crash", whatever the logic accepts must hold afterwards: each reply reads back as
// the client reads it, a name or a country it took is the stored one and passes the rules, a
// record it stored decodes, and the leaderboard agrees with the store.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzReplies.h"
#include "FuzzServerSetup.h"
#include "fuzz/LeakScan.h"
#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "server/GameLogic.h"
#include "server/RecordRules.h"
#include "server/SqlitePlayerStore.h"

namespace {

using namespace Wispmarsh::Server;
using FuzzServer::CommandInfo;
using Vantorel::Commands::CommandObjectReader;
using Vantorel::Commands::CommandValue;
using Vantorel::Serialization::ObjectRef;
using Vantorel::Serialization::Serializer;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;

constexpr size_t MaxCommands = 64;

struct Server {
    ServerConfig config;
    SqlitePlayerStore& store = FuzzServer::Store();
    std::optional<GameLogic> logic;

    Server() {
        config.leaderboardSize = 10;
        logic.emplace(store, FuzzServer::Keys(), config);
    }
};

class Replies : public ReplySink {
public:
    std::vector<std::vector<uint8_t>> bodies;

    void Reply(CommandValue command, std::span<const ObjectRef> objects) override {
        Serializer writer;
        writer.Put(command.ToByte());
        if (!writer.Serialize(objects)) FuzzServer::Fail("a reply could not be encoded");
        bodies.push_back(writer.CopyData());
        FuzzServer::CheckReply(bodies.back());
    }
};

// What the store holds for the player must be a record the server can read and the rules allow.
PlayerData StoredRecord(Server& server, int32_t id) {
    const auto row = server.store.FindById(id);
    if (!row) FuzzServer::Fail("the session's player is not in the store");
    PlayerData record;
    try {
        Serializer reader{std::span<const uint8_t>(row->record)};
        reader.DeserializeData(record);
    } catch (const std::exception&) {
        FuzzServer::Fail("a stored record does not decode");
    }
    if (record.Name != row->name || record.CountryCode != row->country ||
        record.RecordDistance != row->recordDistance) {
        FuzzServer::Fail("a stored row disagrees with its record");
    }
    if (!record.Name.empty() && !IsValidPlayerName(record.Name))
        FuzzServer::Fail("an invalid name was stored");
    if (!record.CountryCode.empty() && !IsKnownCountry(record.CountryCode)) {
        FuzzServer::Fail("an unknown country was stored");
    }
    const auto board = server.logic->Boards().Find(id);
    if (!board || board->name != record.Name || board->country != record.CountryCode ||
        board->recordDistance != record.RecordDistance) {
        FuzzServer::Fail("the leaderboard disagrees with the store");
    }
    return record;
}

std::string ReadTextOrEmpty(std::span<const uint8_t> body) {
    try {
        CommandObjectReader reader(CommandInfo(), body);
        return reader.GetString(1024);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return FuzzLeakScan::OnlyAtExit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    Session session;
    session.remote = "fuzz";
    Replies replies;
    size_t commands = 0;
    for (size_t at = 0; at + 2 <= size && commands < MaxCommands; ++commands) {
        const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const std::span<const uint8_t> body(data + at + 2, length);
        at += 2 + length;
        if (body.empty()) continue;
        CommandObjectReader reader(CommandInfo(), body);
        const auto command = reader.CommandAs<Command>();
        const int32_t before = session.playerId;
        const auto stored = before != 0 ? server.store.FindById(before) : std::nullopt;
        const size_t repliesBefore = replies.bodies.size();
        const bool accepted = server.logic->Handle(session, reader, replies);
        if (!accepted) {
            if (session.playerId != before) FuzzServer::Fail("a refused command changed the player");
            continue;
        }
        switch (command) {
            case Command::CreatePlayer:
            case Command::GetPlayerData: {
                if (replies.bodies.size() != repliesBefore + 1 || session.playerId == 0) {
                    FuzzServer::Fail("an accepted log-in gave no player");
                }
                CommandObjectReader reply(CommandInfo(), std::span<const uint8_t>(replies.bodies.back()));
                PlayerData sent;
                reply.DeserializeData(sent);
                if (sent.Id != session.playerId) FuzzServer::Fail("the reply is another player's record");
                StoredRecord(server, session.playerId);
                break;
            }
            // An accepted change is stored; an empty one keeps what was stored.
            case Command::ChangePlayerName: {
                const auto record = StoredRecord(server, session.playerId);
                const std::string name = ReadTextOrEmpty(body);
                if (record.Name != (name.empty() && stored ? stored->name : name)) {
                    FuzzServer::Fail("an accepted name was not stored");
                }
                break;
            }
            case Command::ChangePlayerLocation: {
                const auto record = StoredRecord(server, session.playerId);
                const std::string country = ReadTextOrEmpty(body);
                if (record.CountryCode != (country.empty() && stored ? stored->country : country)) {
                    FuzzServer::Fail("an accepted country was not stored");
                }
                break;
            }
            case Command::Disconnect:
                StoredRecord(server, session.playerId);
                break;
            default:
                if (session.playerId != 0) StoredRecord(server, session.playerId);
                break;
        }
    }
    return 0;
}
