// The command logic against a real SQLite store and a real key, without a network.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "server/GameLogic.h"
#include "server/LineBudget.h"
#include "server/SqlitePlayerStore.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Wispmarsh::Server;
using Vantorel::Commands::CommandObjectReader;
using Vantorel::Commands::CommandValue;
using Vantorel::Serialization::ObjectRef;
using Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
using Vantorel::Wispmarsh::Common::Utils::RSAParameters;

struct Captured {
    Command command;
    std::vector<uint8_t> body;  // the objects after the command byte
};

// Takes the place of a network connection: it keeps each reply in its serialized form, so that
// tests decode it as a client would.
class Sink : public ReplySink {
public:
    void Reply(CommandValue command, std::span<const ObjectRef> objects) override {
        // Runs before the reply is recorded and while the logic is still inside its call, so a
        // callback sees the state at the very moment the reply leaves.
        if (onReply) {
            onReply(static_cast<Command>(command.Value));
        }
        Vantorel::Serialization::Serializer w;
        // The span only borrows the objects, so they are turned into bytes now and not kept for
        // later.
        w.Serialize(objects);
        replies.push_back({static_cast<Command>(command.Value), w.CopyData()});
    }
    std::vector<Captured> replies;
    std::function<void(Command)> onReply;  // runs as each reply leaves
};

// The record of a player as the database file holds it, read past the store.
PlayerData OnFile(const std::filesystem::path& file, int32_t id) {
    sqlite3* db = nullptr;
    StoredPlayer row;
    row.id = id;
    // A connection of its own sees only what has been committed, not what the store still holds in
    // memory. Read-only, so the check cannot change the file or create a missing one.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT record FROM players WHERE id=?;", -1, &s, nullptr);
        sqlite3_bind_int(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
            // SQLite owns the blob's memory only until the statement is stepped or finalized, so
            // it is copied before that.
            row.record.assign(p, p + sqlite3_column_bytes(s, 0));
        }
        sqlite3_finalize(s);
    }
    // Closed even if opening failed, since SQLite may hand out a handle then too. The statement
    // has to be finalized first, or the close is refused.
    sqlite3_close(db);
    return GameLogic::DecodeRecord(row);
}

// Gives each test an empty database in a directory of its own, with a key file shared between
// tests. Requests go in through Send, which skips the network, and replies collect in _sink until
// a test clears them.
class Logic : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = WispmarshTest::TempDir("logic");
        _store = std::make_unique<SqlitePlayerStore>(_dir / "players.db");
        _keys = std::make_unique<ServerKeys>(ServerKeys::LoadOrCreate(WispmarshTest::SharedKeyFile()));
        _logic = std::make_unique<GameLogic>(*_store, *_keys, _config);
        // Many tests provoke refusals on purpose; their log lines would only clutter the output.
        ServerLog::SetLevel(ServerLogLevel::Off);
    }
    void TearDown() override {
        // The logic was built on the store, so it goes first; the store then closes its files
        // before their directory is removed.
        _logic.reset();
        _store.reset();
        std::filesystem::remove_all(_dir);
    }

    // Builds the message a client would send, the command byte followed by the serialized objects
    // in order, and passes it straight to the logic. Returns what Handle returns: false means the
    // command was refused. True does not promise a reply.
    template <class... T>
    bool Send(Session& session, Command command, const T&... objects) {
        Vantorel::Serialization::Serializer w;
        w.Put(static_cast<uint8_t>(command));
        (w.SerializeData(objects), ...);
        CommandObjectReader reader(&Vantorel::Serialization::EnumInfoOf<Command>(), w.CopyData());
        return _logic->Handle(session, reader, _sink);
    }
    // Decodes only the first object of a reply's body, so T must be the type that the command
    // answers with first.
    template <class T>
    static T Read(const Captured& c, size_t skipTexts = 0) {
        Vantorel::Serialization::Serializer r(std::span<const uint8_t>(c.body));
        T value{};
        r.DeserializeData(value);
        return value;
    }
    // Creates a player on the session; returns its secure id.
    std::string Create(Session& session) {
        // Drops older replies, so that the one at index 0 below belongs to this request.
        _sink.replies.clear();
        EXPECT_TRUE(Send(session, Command::CreatePlayer, _keys->Encrypt(_config.createPlayerProof)));
        EXPECT_EQ(_sink.replies.size(), 1u);
        Vantorel::Serialization::Serializer r(std::span<const uint8_t>(_sink.replies.at(0).body));
        PlayerData record;
        // The secure id follows the record in the body, so the record has to be read to reach it,
        // though its value is not used.
        r.DeserializeData(record);
        return r.GetString();
    }
    // Asks the store, where OnFile reads the database file. The player must exist, as the result
    // is dereferenced unchecked.
    PlayerData Stored(int32_t id) { return GameLogic::DecodeRecord(*_store->FindById(id)); }

    std::filesystem::path _dir;
    ServerConfig _config;
    std::unique_ptr<SqlitePlayerStore> _store;
    std::unique_ptr<ServerKeys> _keys;
    std::unique_ptr<GameLogic> _logic;
    Sink _sink;
};

TEST_F(Logic, SecureCallSendsOnlyThePublicKey) {
    Session session;
    ASSERT_TRUE(Send(session, Command::StartSecureCall, int32_t{1002003}));
    ASSERT_EQ(_sink.replies.size(), 1u);
    EXPECT_EQ(_sink.replies[0].command, Command::StartSecureCall);
    const auto key = Read<RSAParameters>(_sink.replies[0]);
    EXPECT_EQ(key.Modulus, _keys->Modulus());
    EXPECT_EQ(key.Exponent, _keys->Exponent());
    // The type has room for the private parts as well; they have to be empty, or the reply would
    // give the private key away.
    EXPECT_TRUE(key.D.empty() && key.DP.empty() && key.DQ.empty() && key.InverseQ.empty() && key.P.empty() &&
                key.Q.empty());
    // The game's own encryption works with it.
    const auto cipher = Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt("hello", key);
    EXPECT_EQ(_keys->Decrypt(cipher), "hello");
}

TEST_F(Logic, CreateNeedsTheProofAndStoresOnlyTheSecureIdHash) {
    Session session;
    // Two ways to fail: a text encrypted properly that is not the proof, and a text that was never
    // encrypted with this key. Both end without a reply and without a player.
    EXPECT_FALSE(Send(session, Command::CreatePlayer, _keys->Encrypt("wrong proof")));
    EXPECT_FALSE(Send(session, Command::CreatePlayer, std::string("bm90IGEgY2lwaGVy")));
    EXPECT_TRUE(_sink.replies.empty());
    EXPECT_EQ(_store->PlayerCount(), 0);

    const std::string secureId = Create(session);
    ASSERT_EQ(secureId.size(), 32u);
    EXPECT_GT(session.playerId, 0);
    EXPECT_FALSE(Send(session, Command::CreatePlayer, _keys->Encrypt(_config.createPlayerProof)))
        << "one connection must not make players without end";
    EXPECT_EQ(_store->PlayerCount(), 1);

    _store.reset();  // flush and release the files before reading them raw
    std::string bytes;
    // Reads every file in the directory, because SQLite may keep data in side files next to the
    // database.
    for (const auto& entry : std::filesystem::directory_iterator(_dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes.find(secureId), std::string::npos) << "the secure id is stored in plain text";
    const auto hash = ServerKeys::HashSecureId(secureId);
    // Shows that the search above can find stored values at all: the hash is there byte for byte,
    // the secure id is not.
    EXPECT_NE(bytes.find(std::string(hash.begin(), hash.end())), std::string::npos);
    _store = std::make_unique<SqlitePlayerStore>(_dir / "players.db");
    // The old logic was built on the store that is gone, so it has to be made anew together with
    // it.
    _logic = std::make_unique<GameLogic>(*_store, *_keys, _config);

    // A fresh session knows no player; the encrypted secure id alone must lead it back to the same
    // one. Creating the player counted as the first login, so this is the second, and the count
    // has survived reopening the store.
    Session later;
    _sink.replies.clear();
    ASSERT_TRUE(Send(later, Command::GetPlayerData, _keys->Encrypt(secureId)));
    EXPECT_EQ(later.playerId, session.playerId);
    EXPECT_EQ(Read<PlayerData>(_sink.replies.at(0)).LoginsLastDay, 2);
}

TEST_F(Logic, DisconnectChangesOnlyTheConnectionsOwnPlayer) {
    Session alice, bob;
    Create(alice);
    Create(bob);
    // Bob sends a record carrying Alice's id. The session decides whose record changes, so the XP
    // lands on Bob and his stored id stays his own.
    PlayerData forged = Stored(bob.playerId);
    forged.Id = alice.playerId;
    forged.Xp = 9000;
    forged.Name = "Bob";
    ASSERT_TRUE(Send(bob, Command::Disconnect, forged));
    EXPECT_EQ(Stored(alice.playerId).Xp, 0);
    EXPECT_EQ(Stored(bob.playerId).Xp, 9000);
    EXPECT_EQ(Stored(bob.playerId).Id, bob.playerId);
    EXPECT_TRUE(bob.disconnected);

    // This session has neither created a player nor logged in, so there is nobody its changes
    // could apply to and both commands are refused.
    Session stranger;
    EXPECT_FALSE(Send(stranger, Command::Disconnect, forged));
    EXPECT_FALSE(Send(stranger, Command::ChangePlayerName, std::string("Eve")));
    EXPECT_EQ(Stored(alice.playerId).Name, "");
}

// Two games of one player: the second logged in before the first one's goodbye was stored,
// so its goodbye carries the older progress.
TEST_F(Logic, ARecordWithLessXpThanTheStoredOneLeavesTheStoredOneWhole) {
    Session first, second;
    const std::string secureId = Create(first);
    ASSERT_TRUE(Send(second, Command::GetPlayerData, _keys->Encrypt(secureId)));
    // Copied before the first game stores its progress; this is what the second game still
    // believes.
    PlayerData stale = Stored(first.playerId);
    PlayerData played = stale;
    played.Xp = 500;
    played.RecordDistance = 1234;
    played.SwingPower = 3;
    ASSERT_TRUE(Send(first, Command::Disconnect, played));
    // One XP below the stored 500, the closest value that still counts as older.
    stale.Xp = 499;
    stale.SwingPower = 1;
    // An older record is handled, not refused: the call returns true, nothing from it is stored,
    // and it counts as stale and not as rejected.
    EXPECT_TRUE(Send(second, Command::Disconnect, stale));
    EXPECT_EQ(Stored(first.playerId).Xp, 500);
    EXPECT_EQ(Stored(first.playerId).RecordDistance, 1234);
    EXPECT_EQ(Stored(first.playerId).SwingPower, 3);
    EXPECT_EQ(_logic->Counters().staleRecords.load(), 1);
    EXPECT_EQ(_logic->Counters().rejectedRequests.load(), 0);

    // As much XP is no older: its other fields are taken.
    Session third;
    ASSERT_TRUE(Send(third, Command::GetPlayerData, _keys->Encrypt(secureId)));
    played.SwingPower = 4;
    ASSERT_TRUE(Send(third, Command::Disconnect, played));
    EXPECT_EQ(Stored(first.playerId).SwingPower, 4);
}

// A client that sends nothing but refused commands must not fill the disk with the log.
TEST_F(Logic, RefusalsStayWithinTheLogsLineBudget) {
    // SetUp turned the log off, so it has to be on for this test and off again afterwards.
    ServerLog::SetLevel(ServerLogLevel::Warning);
    testing::internal::CaptureStderr();
    Session stranger;
    for (int i = 0; i < 500; ++i) {
        EXPECT_FALSE(Send(stranger, Command::ChangePlayerName, std::string("Eve")));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ServerLog::SetLevel(ServerLogLevel::Off);
    // The counter takes in all 500 refusals, including those whose log lines were held back.
    EXPECT_EQ(_logic->Counters().rejectedRequests.load(), 500);
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 60) << "a second may pass during the loop, but not three";
}

TEST(LineBudget, WritesSoManyLinesASecondAndTellsHowManyWereHeldBack) {
    using namespace std::chrono_literals;
    // Take gets the time passed in, so the test needs no waiting. It returns nothing when the
    // second's lines are used up, otherwise the number of lines held back since the last one
    // written. With three a second, those at 0, 100 and 200 ms pass and those at 500 and 900 ms do
    // not.
    LineBudget budget(3);
    const auto t0 = LineBudget::Clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(budget.Take(t0 + i * 100ms), 0);
    }
    EXPECT_FALSE(budget.Take(t0 + 500ms).has_value());
    EXPECT_FALSE(budget.Take(t0 + 900ms).has_value());
    EXPECT_EQ(budget.Take(t0 + 1000ms), 2) << "the next second's first line tells of the two";
    // The two were reported by the line before, so the count starts again at zero.
    EXPECT_EQ(budget.Take(t0 + 1100ms), 0);
}

TEST_F(Logic, InvalidFieldsAreRejectedAndTheRestKept) {
    Session s;
    Create(s);
    // Starts from the stored record, so that only the fields set below differ. Three of them are
    // invalid: the swing power, the name with a line break and the country. Each is dropped by
    // itself and counted, while XP and distance are taken.
    PlayerData sent = Stored(s.playerId);
    sent.Xp = 120;
    sent.SwingPower = 11;
    sent.Name = "Name\nWithNewline";
    sent.CountryCode = "ZZ";
    sent.RecordDistance = 40;
    ASSERT_TRUE(Send(s, Command::Disconnect, sent));
    const auto stored = Stored(s.playerId);
    EXPECT_EQ(stored.Xp, 120);
    EXPECT_EQ(stored.RecordDistance, 40);
    EXPECT_EQ(stored.SwingPower, 0);
    EXPECT_EQ(stored.Name, "");
    EXPECT_EQ(stored.CountryCode, "");
    EXPECT_EQ(_logic->Counters().rejectedFields.load(), 3);

    // A command that carries a single value is refused as a whole when the value is invalid, and
    // the last accepted one stays. The name with letters outside ASCII is fine; the one of sixteen
    // characters is too long.
    EXPECT_TRUE(Send(s, Command::ChangePlayerLocation, std::string("SE")));
    EXPECT_FALSE(Send(s, Command::ChangePlayerLocation, std::string("XX")));
    EXPECT_TRUE(Send(s, Command::ChangePlayerName, std::string("Åsa")));
    EXPECT_FALSE(Send(s, Command::ChangePlayerName, std::string("SixteenCharsLong")));
    EXPECT_EQ(Stored(s.playerId).CountryCode, "SE");
    EXPECT_EQ(Stored(s.playerId).Name, "Åsa");
}

TEST_F(Logic, LeaderboardsAreWorldPlusKnownCountryAndUnknownCommandsCounted) {
    Session s;
    Create(s);
    _sink.replies.clear();
    // Asking for the boards also stores the name and country sent along, which is why the only
    // player appears on the country's board at once.
    ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string("Kim"), std::string("NO")));
    auto boards = Read<std::vector<Leaderboard>>(_sink.replies.at(0));
    ASSERT_EQ(boards.size(), 2u);
    // XX stands for the world board here and comes first; as a player's own location it is
    // refused.
    EXPECT_EQ(boards[0].Country, "XX");
    EXPECT_EQ(boards[1].Country, "NO");
    EXPECT_EQ(boards[1].Position, 1);
    ASSERT_EQ(boards[1].Items.size(), 1u);
    EXPECT_EQ(boards[1].Items[0].Name, "Kim");

    _sink.replies.clear();
    // An unknown country yields the world board alone and does not replace the stored NO.
    ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string("Kim"), std::string("Q1")));
    boards = Read<std::vector<Leaderboard>>(_sink.replies.at(0));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(Stored(s.playerId).CountryCode, "NO");

    // Both commands count as unknown, yet Handle returns true for them, so they are not treated as
    // refusals.
    EXPECT_TRUE(Send(s, Command::SupportMessage, std::string("hi")));
    EXPECT_TRUE(Send(s, static_cast<Command>(200)));
    EXPECT_EQ(_logic->Counters().unknownCommands.load(), 2);
}

// Random command bodies, and truncations of valid ones: every one is handled or refused, none
// crashes, and none touches a player the connection has not identified.
TEST_F(Logic, RandomCommandBodiesNeverCrashOrReachOtherPlayers) {
    Session owner;
    Create(owner);
    PlayerData before = Stored(owner.playerId);
    // A fixed seed makes each run send the same bodies, so a failure can be repeated.
    std::mt19937 random(17);
    Vantorel::Serialization::Serializer valid;
    valid.SerializeData(before);
    const auto validRecord = valid.CopyData();
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> body;
        body.push_back(static_cast<uint8_t>(random() % 20));
        if (i % 3 == 0) {
            // A record cut short or with flipped bytes.
            const size_t keep = random() % (validRecord.size() + 1);
            for (size_t k = 0; k < keep; ++k) {
                body.push_back(validRecord[k]);
            }
            if (keep > 0) {
                // Index 0 is the command byte, so the change falls on 1 to keep, within the copied
                // record. XOR with a value from 1 to 255 never leaves the byte as it was.
                body[1 + random() % keep] ^= static_cast<uint8_t>(1 + random() % 255);
            }
        } else {
            const size_t n = random() % 64;
            for (size_t k = 0; k < n; ++k) {
                body.push_back(static_cast<uint8_t>(random()));
            }
        }
        // A new session for each body, so that no earlier command can have identified a player for
        // it.
        Session stranger;
        CommandObjectReader reader(&Vantorel::Serialization::EnumInfoOf<Command>(), std::move(body));
        // The result is ignored on purpose: handled and refused are both fine, as long as the
        // checks around it hold.
        _logic->Handle(stranger, reader, _sink);
        ASSERT_NE(stranger.playerId, owner.playerId);
    }
    EXPECT_EQ(Stored(owner.playerId), before);
    // Still one player: none of the bodies can have carried a valid proof for creating another.
    EXPECT_EQ(_store->PlayerCount(), 1);
}

// Every reply leaves only once the changes its connection made before are in the file: a
// reply then proves to the client that they are kept.
TEST_F(Logic, RepliesLeaveOnlyOnceTheConnectionsEarlierChangesAreOnFile) {
    Session s;
    const std::string secureId = Create(s);
    PlayerData progress = Stored(s.playerId);
    struct Case {
        const char* what;
        std::function<void(Session&)> change;  // nothing, or changes without an answer
        std::function<bool(Session&)> ask;     // gets an answer
    };
    const std::vector<Case> cases = {
        {"Disconnect, then a position",
         [&](Session& c) {
             // The record is shared by the cases and gains 100 XP each time, so no goodbye is
             // older than what is stored; two such cases end at 200.
             progress.Xp += 100;
             ASSERT_TRUE(Send(c, Command::Disconnect, progress));
         },
         [&](Session& c) { return Send(c, Command::GetLeaderboardPosition, int32_t{5}); }},
        {"a name and a location, then the boards",
         [&](Session& c) {
             ASSERT_TRUE(Send(c, Command::ChangePlayerName, std::string("Ida")));
             ASSERT_TRUE(Send(c, Command::ChangePlayerLocation, std::string("FI")));
         },
         [&](Session& c) {
             return Send(c, Command::GetLeaderboards, std::string("Ida"), std::string("FI"));
         }},
        {"the boards' own name", [](Session&) {},
         [&](Session& c) {
             return Send(c, Command::GetLeaderboards, std::string("Ines"), std::string("PT"));
         }},
        {"a login's own count", [](Session&) {},
         [&](Session& c) { return Send(c, Command::GetPlayerData, _keys->Encrypt(secureId)); }},
        {"Disconnect, then a key",
         [&](Session& c) {
             // The name in this record is still the empty one from creation. An empty name keeps
             // the stored one, so Ines from the earlier case is expected at the end.
             progress.Xp += 100;
             ASSERT_TRUE(Send(c, Command::Disconnect, progress));
         },
         [&](Session& c) { return Send(c, Command::StartSecureCall, int32_t{1}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        _sink.replies.clear();
        c.change(s);
        int checked = 0;
        // Compares file and store inside the reply. After the call returned it would prove
        // nothing, as the change could have reached the file in the meantime.
        _sink.onReply = [&](Command) {
            ++checked;
            EXPECT_EQ(OnFile(_dir / "players.db", s.playerId), Stored(s.playerId));
        };
        ASSERT_TRUE(c.ask(s));
        // The callback refers to a local variable of this round and must not outlive it.
        _sink.onReply = nullptr;
        // Makes sure the comparison ran: without a reply it would have passed unseen.
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(s.unstored.empty());
    }
    EXPECT_EQ(OnFile(_dir / "players.db", s.playerId).Name, "Ines");
    EXPECT_EQ(OnFile(_dir / "players.db", s.playerId).Xp, progress.Xp);
}

// While the file refuses a change, no reply claims it: the question goes unanswered, and is
// answered once the change is in.
TEST_F(Logic, NoReplyWhileAnEarlierChangeCannotBeStored) {
    Session s;
    Create(s);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((_dir / "players.db").c_str(), &db), SQLITE_OK);
    // The store may be writing at this moment; wait up to five seconds for its lock instead of
    // failing at once.
    sqlite3_busy_timeout(db, 5000);
    // Makes the database refuse just the updates that set XP to 666, so creating the player and
    // other changes still work.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE UPDATE ON players WHEN NEW.xp = 666"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    PlayerData progress = Stored(s.playerId);
    progress.Xp = 666;
    // Accepted although it cannot be written: a goodbye has no answer, so nothing is claimed to
    // the client yet.
    ASSERT_TRUE(Send(s, Command::Disconnect, progress));
    _sink.replies.clear();
    // Handle returns true, since the command itself is in order, but the reply is held back and
    // the session still lists its unstored change.
    EXPECT_TRUE(Send(s, Command::GetLeaderboardPosition, int32_t{1}));
    EXPECT_TRUE(_sink.replies.empty());
    EXPECT_EQ(s.unstored.size(), 1u);

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // A commit failing as the trigger went may still hold back one more reply.
    ASSERT_TRUE(WispmarshTest::Eventually([&] {
        // Asks anew each time, because a question left unanswered is not answered later by itself.
        Send(s, Command::GetLeaderboardPosition, int32_t{1});
        return !_sink.replies.empty();
    }));
    EXPECT_EQ(OnFile(_dir / "players.db", s.playerId).Xp, 666);
    EXPECT_TRUE(s.unstored.empty());
}

// A game without a name of its own (a new device, before its leaderboards screen) sends an
// empty one; whichever way it arrives, the stored name stays.
TEST_F(Logic, AnEmptyNameKeepsTheStoredOne) {
    struct Case {
        const char* command;
        std::function<bool(Session&)> sendEmpty;
    };
    const std::vector<Case> cases = {
        {"GetLeaderboards",
         [&](Session& c) { return Send(c, Command::GetLeaderboards, std::string(), std::string()); }},
        {"Disconnect",
         [&](Session& c) {
             PlayerData sent = Stored(c.playerId);
             sent.Name.clear();
             sent.CountryCode.clear();
             // More XP than stored, so the record is not dismissed as older and its empty name and
             // country are really looked at.
             sent.Xp = 31;
             return Send(c, Command::Disconnect, sent);
         }},
        {"ChangePlayerName", [&](Session& c) { return Send(c, Command::ChangePlayerName, std::string()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Session s;
        Create(s);
        // Gives the player a name and country first, so there is something the empty values could
        // overwrite.
        ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string("Kim"), std::string("NO")));
        ASSERT_TRUE(c.sendEmpty(s));
        EXPECT_EQ(Stored(s.playerId).Name, "Kim");
        EXPECT_EQ(Stored(s.playerId).CountryCode, "NO");
        _sink.replies.clear();
        ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string(), std::string("NO")));
        const auto boards = Read<std::vector<Leaderboard>>(_sink.replies.at(0));
        ASSERT_EQ(boards.size(), 2u);
        const auto& items = boards[1].Items;
        // Searched by id, not by name or position: the players of the earlier cases are also
        // called Kim and share this board.
        const auto own =
            std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.Id == s.playerId; });
        ASSERT_NE(own, items.end()) << "the player left the country's board";
        EXPECT_EQ(own->Name, "Kim");
    }
    // Empty means nothing to report, so it must not count as an invalid field either.
    EXPECT_EQ(_logic->Counters().rejectedFields.load(), 0);
}

}  // namespace
