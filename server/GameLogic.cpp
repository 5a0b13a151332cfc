/*
 * Turns each client command into a change to the player store, a reply, or both. Handle picks a
 * handler by command; the handler reads its fields in wire order, checks them, and for a change
 * loads the whole stored record, alters it and passes it to Save. Save queues the write, updates
 * the in-memory boards at once and notes the change in the session, and Answer holds a reply back
 * until the noted changes are committed. Handlers that reply must therefore call Save before
 * Answer. Work on a player needs session.playerId, which CreatePlayer and GetPlayerData set. The
 * log writer is here too.
 */
#include "server/GameLogic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "server/ServerLog.h"

namespace Wispmarsh::Server {
namespace {

using Vantorel::Commands::CommandObjectReader;
using Vantorel::Serialization::DateTime;
using Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
using Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem;
using Vantorel::Wispmarsh::Common::Utils::RSAParameters;

// Longest text any command carries: a Base64 RSA-2048 block is 344 characters.
constexpr int32_t MaxTextLength = 1024;
constexpr int32_t MaxSecureIdLength = 64;

std::string ReadText(CommandObjectReader& reader, int32_t maxLength) {
    return reader.GetString(maxLength);
}

// The caller must pass a non-null pointer, since rethrowing a null one is undefined; CreatePlayer
// tests it first.
std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Stops at the top of the range: 41 becomes 42, but 32767 stays 32767 instead of wrapping to a
// negative count.
int16_t Increment(int16_t value) {
    return value < INT16_MAX ? static_cast<int16_t>(value + 1) : value;
}

}  // namespace

void ServerLog::Write(ServerLogLevel level, const std::string& text) {
    if (!Enabled(level)) {
        return;
    }
    // One lock for the whole process. The stamp is made before it is taken, so it covers only the
    // write itself.
    static std::mutex lock;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The format gives 20 characters for a four-digit year, plus the terminating zero.
    char stamp[32];
    std::tm tm{};
    // gmtime_r fills the caller's own struct; plain gmtime shares one static buffer, which threads
    // logging together would overwrite.
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const char* name = level == ServerLogLevel::Info      ? "info"
                       : level == ServerLogLevel::Warning ? "warning"
                                                          : "error";
    std::lock_guard guard(lock);
    std::fprintf(stderr, "%s %s %s\n", stamp, name, text.c_str());
}

// All three arguments are kept as references, so they must outlive this object.
GameLogic::GameLogic(PlayerStore& store, const ServerKeys& keys, const ServerConfig& config)
    : _store(store), _keys(keys), _config(config) {
    // Positions and the player's own entry are looked up on the boards, not in the store, so the
    // boards are filled before the first command arrives.
    _boards.Load(store);
}

// The boards show the new values before the commit; only the reply waits. A handler without a
// reply, such as ChangeName, just leaves the change noted for the session's next answer.
void GameLogic::Save(Session& session, const PlayerData& record) {
    // Committed together with other changes; the session's next reply waits for it.
    const auto change = _store.UpdatePlayerLater(EncodeRecord(record));
    _boards.Upsert({record.Id, record.Name, record.CountryCode, record.RecordDistance});
    // Sequence 0 gives Answer nothing to wait for, so it is not noted.
    if (change.sequence == 0) {
        return;
    }
    auto& unstored = session.unstored;
    // Keeps one entry per player id. If the session holds id 7 at sequence 3 and saves id 7 again
    // at sequence 5, the entry becomes sequence 5 and Answer waits once, not twice.
    const auto same = std::find_if(unstored.begin(), unstored.end(),
                                   [&](const PlayerStore::PendingChange& c) { return c.id == change.id; });
    if (same != unstored.end()) {
        *same = change;  // the newer change holds the older one
    } else {
        unstored.push_back(change);
    }
}

// Copies the session's noted changes, asks the store about each one and resumes when the last has
// reported. With two changes, left goes from 2 to 1 on the first report and to 0 on the second,
// which calls resume.
void GameLogic::Answer(Session& session, ReplySink& replies, std::function<void()> send) {
    if (session.unstored.empty()) {
        send();
        return;
    }
    struct Wait {
        std::vector<PlayerStore::PendingChange> changes;
        std::atomic<size_t> left{0};
        std::atomic<bool> failed{false};
    };
    auto wait = std::make_shared<Wait>();
    wait->changes = session.unstored;
    // The full count is set before any callback is registered. Counting up during registration
    // would let an early callback reach 0 and resume too soon.
    wait->left = wait->changes.size();
    replies.Await(
        [this, wait](ReplySink::Resume resume) {
            for (const auto& change : wait->changes) {
                // The callback holds wait and resume by value because it may run on another thread
                // after this loop has ended.
                _store.WhenStored(change, [wait, resume](bool stored) {
                    if (!stored) {
                        // Set before the decrement below, so the continuation sees the failure
                        // whichever callback finishes last.
                        wait->failed = true;
                    }
                    if (--wait->left == 0) {
                        resume();
                    }
                });
            }
        },
        [wait, &session, send = std::move(send)] {
            if (wait->failed) {
                ServerLog::Error(session.remote + ": a change could not be stored; its reply is not sent");
                return;
            }
            // The session's commands were held meanwhile, so these are still the ones waited for.
            std::erase_if(session.unstored, [&](const PlayerStore::PendingChange& c) {
                // Both id and sequence must match, so an entry for a newer change of the same
                // player would stay and still be waited for.
                return std::any_of(wait->changes.begin(), wait->changes.end(),
                                   [&](const PlayerStore::PendingChange& w) {
                                       return w.id == c.id && w.sequence == c.sequence;
                                   });
            });
            send();
        });
}

PlayerData GameLogic::DecodeRecord(const StoredPlayer& row) {
    PlayerData record;
    try {
        Vantorel::Serialization::Serializer reader(std::span<const uint8_t>(row.record));
        reader.DeserializeData(record);
    } catch (const std::exception& e) {
        ServerLog::Error("stored record of player " + std::to_string(row.id) + " is unreadable: " + e.what());
        // The reader may have filled some fields before it threw, so the half-read record is
        // discarded whole.
        record = PlayerData{};
        record.Accessories = {AccessoryStatus::Checked};
    }
    // The row's id overrides whatever id the stored bytes hold, and also gives the fresh record
    // its owner.
    record.Id = row.id;
    return record;
}

// The name, country, distance and XP columns repeat what is inside the serialized bytes.
// DecodeRecord takes only the id and the bytes, so a column edited on its own is ignored there and
// overwritten by the next save. Changes belong in the record, from which both are built.
StoredPlayer GameLogic::EncodeRecord(const PlayerData& record) {
    StoredPlayer row;
    row.id = record.Id;
    row.name = record.Name;
    row.country = record.CountryCode;
    row.recordDistance = record.RecordDistance;
    row.xp = record.Xp;
    Vantorel::Serialization::Serializer writer(256);
    writer.SerializeData(record);
    row.record = writer.CopyData();
    return row;
}

// The result is false so that a handler can end with "return Refuse(...)". The refusal is counted
// even when its log line is held back.
bool GameLogic::Refuse(const Session& session, const std::string& why) {
    ++_counters.rejectedRequests;
    ClientCaused(ServerLogLevel::Warning, session.remote + ": " + why);
    return false;
}

void GameLogic::ClientCaused(ServerLogLevel level, const std::string& text) {
    // Checked before the budget, so a line the log would drop anyway does not use up a place.
    if (!ServerLog::Enabled(level)) {
        return;
    }
    // No value means the budget is spent and the line is dropped. Otherwise the value is the
    // number of lines dropped before this one: 0 logs the text as it is, 3 adds "(3 more such
    // lines held back this last second)".
    const auto heldBack = _clientLines.Take();
    if (!heldBack) {
        return;
    }
    ServerLog::Write(level, *heldBack == 0 ? text
                                           : text + " (" + std::to_string(*heldBack) +
                                                 " more such lines held back this last second)");
}

// Handlers let exceptions from the reader and the store escape to here, where they become a log
// line and a false result.
bool GameLogic::Handle(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    ++_counters.commands;
    try {
        switch (reader.CommandAs<Command>()) {
            case Command::ServerTime:
                // The client ignores any answer, so none is sent: over UDP it would be one more
                // acknowledged message on every connection.
                return true;
            case Command::StartSecureCall:
                return StartSecureCall(session, reader, replies);
            case Command::CreatePlayer:
                return CreatePlayer(session, reader, replies);
            case Command::GetPlayerData:
                return GetPlayerData(session, reader, replies);
            case Command::GetLeaderboardPosition:
                return GetLeaderboardPosition(session, reader, replies);
            case Command::GetLeaderboards:
                return GetLeaderboards(session, reader, replies);
            case Command::Disconnect:
                return Disconnect(session, reader);
            case Command::ChangePlayerName:
                return ChangeName(session, reader);
            case Command::ChangePlayerLocation:
                return ChangeLocation(session, reader);
            default:
                // An unknown command is counted but is not a refusal, so the result stays true.
                ++_counters.unknownCommands;
                if (ServerLog::Enabled(ServerLogLevel::Info)) {
                    ClientCaused(ServerLogLevel::Info,
                                 session.remote + ": ignored command " + reader.CommandName());
                }
                return true;
        }
    } catch (const StorageError& e) {
        // Caught ahead of the general case, so a storage failure is logged as the server's error
        // and not counted as a rejected request.
        ServerLog::Error(session.remote + ": storage failed for " + reader.CommandName() + ": " + e.what());
        return false;
    } catch (const std::exception& e) {
        return Refuse(session, "malformed " + reader.CommandName() + ": " + e.what());
    }
}

bool GameLogic::StartSecureCall(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    if (reader.AvailableBytes() >= 4) {
        reader.GetInt();  // the client's version; every version gets the same key
    }
    // Only the public half leaves the server; the private components stay empty (count 0).
    RSAParameters publicKey;
    publicKey.Exponent = _keys.Exponent();
    publicKey.Modulus = _keys.Modulus();
    session.secureCallStarted = true;
    // The key is captured by value because the reply may be sent after this method has returned.
    // The sink can be captured by reference, as Await keeps it alive until then.
    Answer(session, replies, [&replies, publicKey] { replies.Reply(Command::StartSecureCall, {publicKey}); });
    return true;
}

bool GameLogic::CreatePlayer(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    // playerId is set only after the commit, yet a second CreatePlayer cannot slip in meanwhile:
    // Await holds the session's later commands until the first has finished.
    if (session.playerId != 0) {
        return Refuse(session, "CreatePlayer on a connection that already has a player");
    }
    const auto proof = _keys.Decrypt(ReadText(reader, MaxTextLength));
    if (!proof || *proof != _config.createPlayerProof) {
        return Refuse(session, "CreatePlayer with a wrong proof");
    }
    // Storing waits for the database; the connection's thread serves others meanwhile, and the
    // client hears of its player only once the player is stored.
    struct Creation {
        // The store receives only the hash of this id. The plain text stays here until the reply
        // hands it to the client, which sends it back encrypted in GetPlayerData.
        std::string secureId = ServerKeys::NewSecureId();
        PlayerData record;
        std::optional<StoredPlayer> row;
        // Kept as text because the failure may surface on another thread, outside the try block in
        // Handle.
        std::string error;
    };
    auto creation = std::make_shared<Creation>();
    replies.Await(
        [this, creation](ReplySink::Resume resume) {
            const auto now = DateTime::UtcNow();
            // Needs the new player's id, since the id is part of the encoded record. It captures
            // by reference and is valid only until this start function returns, whereas committed
            // captures by value and may run later.
            auto build = [&](int32_t id) {
                auto& created = creation->record;
                created = PlayerData{};
                created.Id = id;
                created.CreationDate = now;
                created.LastLoginDate = now;
                // Creation counts as the first login: a GetPlayerData later the same day leaves
                // LoginDays at 1 and raises LoginsLastDay to 2.
                created.LoginDays = 1;
                created.LoginsLastDay = 1;
                created.Accessories = {AccessoryStatus::Checked};
                return EncodeRecord(created);
            };
            auto committed = [creation, resume](std::optional<StoredPlayer> row, std::exception_ptr error) {
                // The result is written before resume is called, because the continuation reads it
                // as soon as it runs.
                creation->row = std::move(row);
                if (error) {
                    creation->error = Describe(error);
                }
                resume();
            };
            try {
                _store.CreatePlayerThen(ServerKeys::HashSecureId(creation->secureId), build, committed);
            } catch (const std::exception& e) {
                creation->error = e.what();
                // Without this call a throw would leave the session waiting and its later commands
                // held.
                resume();
            }
        },
        [this, creation, &session, &replies] {
            // No reply is sent and playerId stays 0, so the client may send CreatePlayer again on
            // this connection.
            if (!creation->row) {
                ServerLog::Error(session.remote + ": storage failed for CreatePlayer: " + creation->error);
                return;
            }
            const auto& row = *creation->row;
            // Unlike in Save, the board entry is made only after the commit, as the player does
            // not exist before it.
            _boards.Upsert({row.id, row.name, row.country, row.recordDistance});
            session.playerId = row.id;
            ++_counters.playersCreated;
            if (ServerLog::Enabled(ServerLogLevel::Info)) {
                ServerLog::Info(session.remote + ": created player " + std::to_string(row.id));
            }
            // Straight out: a session without a player has made no change to wait for.
            replies.Reply(Command::GetPlayerData, {creation->record, creation->secureId});
        });
    return true;
}

bool GameLogic::GetPlayerData(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    const auto secureId = _keys.Decrypt(ReadText(reader, MaxTextLength));
    if (!secureId || secureId->empty() || secureId->size() > MaxSecureIdLength) {
        return Refuse(session, "GetPlayerData with an unreadable secure id");
    }
    // Players are looked up by the hash of their secure id, the same hash CreatePlayer stored.
    auto row = _store.FindBySecureIdHash(ServerKeys::HashSecureId(*secureId));
    if (!row) {
        return Refuse(session, "GetPlayerData for an unknown player");
    }
    PlayerData record = DecodeRecord(*row);
    const auto now = DateTime::UtcNow();
    // Integer division gives a day number, so UTC calendar days are compared, not 24-hour spans.
    // Logins at 23:59 and 00:01 fall on different days: LoginDays rises by one and LoginsLastDay
    // restarts at 1. A second login on the same day only raises LoginsLastDay.
    if (now.Ticks / DateTime::TicksPerDay != record.LastLoginDate.Ticks / DateTime::TicksPerDay) {
        record.LoginDays = Increment(record.LoginDays);
        record.LoginsLastDay = 1;
    } else {
        record.LoginsLastDay = Increment(record.LoginsLastDay);
    }
    record.LastLoginDate = now;
    Save(session, record);
    // A session that already has a player switches to this one. Its unstored list may then hold
    // changes for several ids, which is why Save matches by id.
    session.playerId = row->id;
    ++_counters.logins;
    Answer(session, replies, [&replies, record] { replies.Reply(Command::GetPlayerData, {record}); });
    return true;
}

bool GameLogic::GetLeaderboardPosition(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    // The distance comes from the client and is only ranked, never saved; negative values count as
    // 0. No identified player is needed.
    const int32_t distance = std::max(0, reader.GetInt());
    const int32_t position = _boards.Position("", distance, session.playerId);
    Answer(session, replies,
           [&replies, position] { replies.Reply(Command::GetLeaderboardPosition, {position}); });
    return true;
}

bool GameLogic::GetLeaderboards(Session& session, CommandObjectReader& reader, ReplySink& replies) {
    const std::string name = ReadText(reader, MaxTextLength);
    // A command with fewer than 4 bytes left after the name counts as having no country, and gets
    // the world board only.
    std::string country = reader.AvailableBytes() >= 4 ? ReadText(reader, MaxTextLength) : std::string();
    if (!country.empty() && !IsKnownCountry(country)) {
        ClientCaused(ServerLogLevel::Warning,
                     session.remote + ": GetLeaderboards with an unknown country; world board only");
        country.clear();
    }
    // 0 is a real distance, so -1 marks a session without a player or a player not on the boards.
    int32_t ownDistance = -1;
    if (auto own = session.playerId != 0 ? _boards.Find(session.playerId) : std::nullopt) {
        ownDistance = own->recordDistance;
        // The leaderboards screen is where a name reaches the server. A game that has no name
        // (yet, or on a new device) sends an empty one; that keeps the stored name.
        const bool nameValid = IsValidPlayerName(name);
        // A bad name costs only the rename; the boards are still sent.
        if (!nameValid) {
            ++_counters.rejectedFields;
            ClientCaused(ServerLogLevel::Warning, session.remote + ": rejected name in GetLeaderboards");
        }
        const bool rename = nameValid && !name.empty() && own->name != name;
        // Sending the name and country already stored writes nothing, so opening the screen
        // repeatedly does not cause a save each time.
        if (rename || (!country.empty() && own->country != country)) {
            if (auto row = _store.FindById(session.playerId)) {
                PlayerData record = DecodeRecord(*row);
                if (rename) {
                    record.Name = name;
                }
                if (!country.empty()) {
                    record.CountryCode = country;
                }
                // Saved before the boards are built, so the reply already shows the new name and
                // ranks the player under the new country.
                Save(session, record);
            }
        }
    }
    auto board = [&](const std::string& code, const std::string& filter) {
        Leaderboard result(code);
        result.Items = *BoardItems(filter);
        // Position 0 tells the client that it has no place on this board.
        result.Position = ownDistance >= 0 ? _boards.Position(filter, ownDistance, session.playerId) : 0;
        return result;
    };
    std::vector<Leaderboard> boards;
    // The world board, with an empty filter, always comes first; a known country adds a second
    // board after it.
    boards.push_back(board(std::string(WorldCountry), ""));
    if (!country.empty()) {
        boards.push_back(board(country, country));
    }
    Answer(session, replies,
           [&replies, boards = std::move(boards)] { replies.Reply(Command::GetLeaderboards, {boards}); });
    return true;
}

// The country should be checked beforehand, as GetLeaderboards does, because each distinct value
// adds a lasting entry to the cache.
std::shared_ptr<const std::vector<LeaderboardItem>> GameLogic::BoardItems(const std::string& country) {
    auto top = _boards.TopSnapshot(country, _config.leaderboardSize);
    std::lock_guard guard(_itemsLock);
    auto& cached = _items[country];
    // Each entry remembers the snapshot its items were made from. While TopSnapshot returns that
    // same snapshot the items are reused; a different one causes them to be rebuilt.
    if (cached.source != top) {
        auto items = std::make_shared<std::vector<LeaderboardItem>>();
        items->reserve(top->size());
        for (const auto& entry : *top) {
            LeaderboardItem item;
            item.Id = entry.id;
            item.Name = entry.name;
            item.Country = entry.country;
            item.RecordDistance = entry.recordDistance;
            items->push_back(std::move(item));
        }
        cached.source = std::move(top);
        cached.items = std::move(items);
    }
    // The caller shares ownership and can read the list after the lock is released: a rebuild puts
    // a new list in the cache and leaves this one unchanged.
    return cached.items;
}

bool GameLogic::Disconnect(Session& session, CommandObjectReader& reader) {
    // Set before any check, so a refused or unreadable goodbye still lets the transport close the
    // session.
    session.disconnected = true;
    if (session.playerId == 0) {
        return Refuse(session, "Disconnect without an identified player");
    }
    PlayerData sent;
    // Throws on a malformed record, before anything is loaded or saved, so the stored record stays
    // as it was.
    reader.DeserializeData(sent);
    auto row = _store.FindById(session.playerId);
    if (!row) {
        return Refuse(session, "Disconnect for a player that is gone");
    }
    PlayerData record = DecodeRecord(*row);
    // An outdated record is an expected case, not a refusal: it is counted, the stored record is
    // kept and the result is true.
    if (IsStaleRecord(record, sent)) {
        ++_counters.staleRecords;
        ClientCaused(ServerLogLevel::Info, session.remote + ": player " + std::to_string(session.playerId) +
                                               " sent a record with " + std::to_string(sent.Xp) +
                                               " XP, kept the stored one with " + std::to_string(record.Xp));
        return true;
    }
    // Merges into the stored record and returns the names of the fields not taken. The remaining
    // fields are still saved, so one bad value does not lose the rest of the client's progress.
    const auto rejected = MergeClientRecord(record, sent);
    if (!rejected.empty()) {
        _counters.rejectedFields += static_cast<int64_t>(rejected.size());
        std::string fields;
        for (const auto& f : rejected) {
            // The separator goes before every name but the first, giving "A, B" for two fields.
            fields += (fields.empty() ? "" : ", ") + f;
        }
        ClientCaused(ServerLogLevel::Warning, session.remote + ": player " +
                                                  std::to_string(session.playerId) +
                                                  " sent invalid fields, kept the stored ones: " + fields);
    }
    Save(session, record);
    return true;
}

bool GameLogic::ChangeName(Session& session, CommandObjectReader& reader) {
    const std::string name = ReadText(reader, MaxTextLength);
    if (session.playerId == 0) {
        return Refuse(session, "ChangePlayerName without an identified player");
    }
    // An empty name passes this check, which is why it is handled separately below.
    if (!IsValidPlayerName(name)) {
        ++_counters.rejectedFields;
        return Refuse(session, "ChangePlayerName with an invalid name");
    }
    if (name.empty()) {
        return true;  // no name given: the stored one stays
    }
    auto row = _store.FindById(session.playerId);
    if (!row) {
        return false;
    }
    PlayerData record = DecodeRecord(*row);
    record.Name = name;
    Save(session, record);
    return true;
}

bool GameLogic::ChangeLocation(Session& session, CommandObjectReader& reader) {
    const std::string country = ReadText(reader, MaxTextLength);
    if (session.playerId == 0) {
        return Refuse(session, "ChangePlayerLocation without an identified player");
    }
    // Stricter than GetLeaderboards, which drops an unknown country and carries on: here the
    // country is the whole command, so it is refused.
    if (!IsKnownCountry(country)) {
        ++_counters.rejectedFields;
        return Refuse(session, "ChangePlayerLocation with an unknown country");
    }
    auto row = _store.FindById(session.playerId);
    if (!row) {
        return false;
    }
    // The whole record is loaded and written back with one field changed, because Save replaces
    // the complete row.
    PlayerData record = DecodeRecord(*row);
    record.CountryCode = country;
    Save(session, record);
    return true;
}

}  // namespace Wispmarsh::Server
