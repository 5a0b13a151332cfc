// The command logic against a real SQLite store and a real key, without a network.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "server/GameLogic.h"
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

class Sink : public ReplySink {
public:
    void Reply(CommandValue command, std::span<const ObjectRef> objects) override {
        Vantorel::Serialization::Serializer w;
        w.Serialize(objects);
        replies.push_back({static_cast<Command>(command.Value), w.CopyData()});
    }
    std::vector<Captured> replies;
};

class Logic : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = WispmarshTest::TempDir("logic");
        _store = std::make_unique<SqlitePlayerStore>(_dir / "players.db");
        _keys = std::make_unique<ServerKeys>(ServerKeys::LoadOrCreate(WispmarshTest::SharedKeyFile()));
        _logic = std::make_unique<GameLogic>(*_store, *_keys, _config);
        ServerLog::SetLevel(ServerLogLevel::Off);
    }
    void TearDown() override {
        _logic.reset();
        _store.reset();
        std::filesystem::remove_all(_dir);
    }

    template <class... T>
    bool Send(Session& session, Command command, const T&... objects) {
        Vantorel::Serialization::Serializer w;
        w.Put(static_cast<uint8_t>(command));
        (w.SerializeData(objects), ...);
        CommandObjectReader reader(&Vantorel::Serialization::EnumInfoOf<Command>(), w.CopyData());
        return _logic->Handle(session, reader, _sink);
    }
    template <class T>
    static T Read(const Captured& c, size_t skipTexts = 0) {
        Vantorel::Serialization::Serializer r(std::span<const uint8_t>(c.body));
        T value{};
        r.DeserializeData(value);
        return value;
    }
    // Creates a player on the session; returns its secure id.
    std::string Create(Session& session) {
        _sink.replies.clear();
        EXPECT_TRUE(Send(session, Command::CreatePlayer, _keys->Encrypt(_config.createPlayerProof)));
        EXPECT_EQ(_sink.replies.size(), 1u);
        Vantorel::Serialization::Serializer r(std::span<const uint8_t>(_sink.replies.at(0).body));
        PlayerData record;
        r.DeserializeData(record);
        return r.GetString();
    }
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
    EXPECT_TRUE(key.D.empty() && key.DP.empty() && key.DQ.empty() && key.InverseQ.empty() && key.P.empty() &&
                key.Q.empty());
    // The game's own encryption works with it.
    const auto cipher = Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt("hello", key);
    EXPECT_EQ(_keys->Decrypt(cipher), "hello");
}

TEST_F(Logic, CreateNeedsTheProofAndStoresOnlyTheSecureIdHash) {
    Session session;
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
    for (const auto& entry : std::filesystem::directory_iterator(_dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes.find(secureId), std::string::npos) << "the secure id is stored in plain text";
    const auto hash = ServerKeys::HashSecureId(secureId);
    EXPECT_NE(bytes.find(std::string(hash.begin(), hash.end())), std::string::npos);
    _store = std::make_unique<SqlitePlayerStore>(_dir / "players.db");
    _logic = std::make_unique<GameLogic>(*_store, *_keys, _config);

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
    PlayerData forged = Stored(bob.playerId);
    forged.Id = alice.playerId;
    forged.Xp = 9000;
    forged.Name = "Bob";
    ASSERT_TRUE(Send(bob, Command::Disconnect, forged));
    EXPECT_EQ(Stored(alice.playerId).Xp, 0);
    EXPECT_EQ(Stored(bob.playerId).Xp, 9000);
    EXPECT_EQ(Stored(bob.playerId).Id, bob.playerId);
    EXPECT_TRUE(bob.disconnected);

    Session stranger;
    EXPECT_FALSE(Send(stranger, Command::Disconnect, forged));
    EXPECT_FALSE(Send(stranger, Command::ChangePlayerName, std::string("Eve")));
    EXPECT_EQ(Stored(alice.playerId).Name, "");
}

TEST_F(Logic, InvalidFieldsAreRejectedAndTheRestKept) {
    Session s;
    Create(s);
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
    ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string("Kim"), std::string("NO")));
    auto boards = Read<std::vector<Leaderboard>>(_sink.replies.at(0));
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].Country, "XX");
    EXPECT_EQ(boards[1].Country, "NO");
    EXPECT_EQ(boards[1].Position, 1);
    ASSERT_EQ(boards[1].Items.size(), 1u);
    EXPECT_EQ(boards[1].Items[0].Name, "Kim");

    _sink.replies.clear();
    ASSERT_TRUE(Send(s, Command::GetLeaderboards, std::string("Kim"), std::string("Q1")));
    boards = Read<std::vector<Leaderboard>>(_sink.replies.at(0));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(Stored(s.playerId).CountryCode, "NO");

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
                body[1 + random() % keep] ^= static_cast<uint8_t>(1 + random() % 255);
            }
        } else {
            const size_t n = random() % 64;
            for (size_t k = 0; k < n; ++k) {
                body.push_back(static_cast<uint8_t>(random()));
            }
        }
        Session stranger;
        CommandObjectReader reader(&Vantorel::Serialization::EnumInfoOf<Command>(), std::move(body));
        _logic->Handle(stranger, reader, _sink);
        ASSERT_NE(stranger.playerId, owner.playerId);
    }
    EXPECT_EQ(Stored(owner.playerId), before);
    EXPECT_EQ(_store->PlayerCount(), 1);
}

}  // namespace
