// The soak's store check against a real SQLite database written by the server's own store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "../connectors/TestServer.h"
#include "server/GameLogic.h"
#include "tools/soak/AckCheck.h"

namespace {

using Wispmarsh::LoadGen::PlayerAcks;
using Wispmarsh::Server::GameLogic;
using Wispmarsh::Server::PlayerData;
using Wispmarsh::Server::ServerKeys;
using Wispmarsh::Server::SqlitePlayerStore;
using Wispmarsh::Soak::CheckAcknowledgements;

// The part of a player's record that the soak check compares with the acknowledgements.
struct StoredState {
    int32_t xp;
    int32_t distance;
    std::string name;
};

class AckCheckTest : public ::testing::Test {
protected:
    void SetUp() override { _dir = WispmarshTest::TempDir("ackcheck"); }
    void TearDown() override {
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }
    std::filesystem::path Db() const { return _dir / "wispmarsh.db"; }

    // Players stored as the server stores them; returns their ids.
    std::vector<int32_t> Store(const std::vector<StoredState>& states) {
        // Local to this call, so the store is gone before a test opens the same file for checking.
        SqlitePlayerStore store(Db());
        std::vector<int32_t> ids;
        for (const auto& s : states) {
            // Each player gets a fresh secure id, stored as a hash. The player id is known only
            // once the row is being created, so the record is encoded in the callback, which
            // receives it.
            const auto row =
                store.CreatePlayer(ServerKeys::HashSecureId(ServerKeys::NewSecureId()), [&](int32_t id) {
                    PlayerData record;
                    record.Id = id;
                    record.Xp = s.xp;
                    record.RecordDistance = s.distance;
                    record.Name = s.name;
                    return GameLogic::EncodeRecord(record);
                });
            ids.push_back(row.id);
        }
        return ids;
    }

    std::filesystem::path _dir;
};

// Each kind of value gives its own estimate of lost changes, and the largest counts, not the sum.
// One visit brings 10 XP and 7 distance: 80 of 100 XP and 56 of 70 distance are each two visits
// short, giving 2 and not 4. Names count by sequence number, so "v3" in place of "v5" is 2, while
// a name the load never sent counts as 0 and loses all 5.
TEST_F(AckCheckTest, ConfirmedChangesMissingFromTheStoreAreCountedPerKind) {
    struct Case {
        const char* what;
        StoredState stored;
        PlayerAcks acked;  // id filled in
        int64_t lost;
    };
    const std::vector<Case> cases = {
        {"all kept", {100, 70, "v5"}, {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9}, 0},
        {"more than confirmed (a later, unconfirmed visit)",
         {110, 77, "v6"},
         {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9},
         0},
        {"two visits' progress lost",
         {80, 56, "v5"},
         {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9},
         2},
        {"an older name", {100, 70, "v3"}, {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9}, 2},
        {"a name it never sent",
         {100, 70, "Mallory"},
         {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9},
         5},
        {"only the distance fell back",
         {100, 63, "v5"},
         {.xp = 100, .recordDistance = 70, .nameSeq = 5, .changes = 9},
         1},
    };
    std::vector<StoredState> states;
    for (const auto& c : cases) states.push_back(c.stored);
    // All players go into one database, and each round then checks a single one; the others in the
    // store must not affect its result.
    const auto ids = Store(states);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto acked = cases[i].acked;
        acked.id = ids[i];
        const auto result = CheckAcknowledgements(Db(), {acked});
        EXPECT_EQ(result.lostChanges, cases[i].lost);
        // A player counts as lost once, however many of its changes are missing.
        EXPECT_EQ(result.lostPlayers, cases[i].lost > 0 ? 1 : 0);
        EXPECT_EQ(result.Passed(), cases[i].lost == 0);
        EXPECT_EQ(result.changesChecked, 9);
        EXPECT_EQ(result.examples.size(), cases[i].lost > 0 ? 1u : 0u);
    }
}

TEST_F(AckCheckTest, AMissingPlayerLosesAllItsChangesAndPendingOnesAreOnlyCounted) {
    // Both stored players match their confirmed values, so every loss below must come from the
    // third, whose id does not exist.
    const auto ids = Store({{30, 21, "v3"}, {30, 21, "v3"}});
    const std::vector<PlayerAcks> acks = {
        {.id = ids[0],
         .xp = 30,
         .recordDistance = 21,
         .nameSeq = 3,
         .changes = 5,
         .pendingXp = 40,
         .pendingDistance = 28},
        {.id = ids[1],
         .xp = 30,
         .recordDistance = 21,
         .nameSeq = 3,
         .changes = 5,
         .pendingXp = 30,
         .pendingDistance = 21},
        {.id = ids[1] + 100, .xp = 10, .recordDistance = 7, .nameSeq = 1, .changes = 2},
    };
    const auto result = CheckAcknowledgements(Db(), acks);
    EXPECT_EQ(result.players, 3);
    // 5 + 5 + 2: the changes of the missing player are checked too, and its 2 are the only ones
    // lost.
    EXPECT_EQ(result.changesChecked, 12);
    EXPECT_EQ(result.missingPlayers, 1);
    EXPECT_EQ(result.lostChanges, 2);
    // The first player's pending 40 XP is above the stored 30, so that change did not arrive. The
    // second's pending 30 and 21 are in the store. Neither affects the lost count, since a pending
    // change was never confirmed.
    EXPECT_EQ(result.pendingNotStored, 1);
    EXPECT_EQ(result.pendingStored, 1);
    EXPECT_FALSE(result.Passed());
}

TEST_F(AckCheckTest, ColumnsThatDisagreeWithTheEncodedRecordFailTheCheck) {
    const auto ids = Store({{50, 35, "v4"}});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Db().c_str(), &db), SQLITE_OK);
    // Changes only the column; the encoded record in the same row still says 50.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE players SET xp = 90", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto result = CheckAcknowledgements(
        Db(), {{.id = ids[0], .xp = 50, .recordDistance = 35, .nameSeq = 4, .changes = 4}});
    EXPECT_EQ(result.mismatchedRecords, 1);
    // Both 50 and 90 cover the confirmed 50, so no change is lost, and the disagreement alone
    // makes the check fail.
    EXPECT_EQ(result.lostChanges, 0);
    EXPECT_FALSE(result.Passed());
}

TEST_F(AckCheckTest, AcknowledgementFilesRoundTripAndForeignOnesAreRefused) {
    const std::vector<PlayerAcks> acks = {
        {.id = 7, .xp = 20, .recordDistance = 14, .nameSeq = 2, .changes = 3},
        {.id = 9,
         .xp = 0,
         .recordDistance = 0,
         .nameSeq = 1,
         .changes = 1,
         .pendingXp = 10,
         .pendingDistance = 7}};
    const auto file = (_dir / "acks.txt").string();
    Wispmarsh::LoadGen::WriteAcks(file, acks);
    const auto back = Wispmarsh::LoadGen::ReadAcks(file);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].id, 9);
    EXPECT_EQ(back[1].pendingXp, 10);
    EXPECT_EQ(back[0].changes, 3);

    // In turn: a wrong header, a line with one number too few, one with a number too many, and a
    // player id of 0. A complete line has seven numbers, with -1 twice where nothing is pending.
    for (const std::string& text :
         {std::string("not acks\n"), std::string(Wispmarsh::LoadGen::AcksHeader) + "\n7 20 14 2 3 -1\n",
          std::string(Wispmarsh::LoadGen::AcksHeader) + "\n7 20 14 2 3 -1 -1 8\n",
          std::string(Wispmarsh::LoadGen::AcksHeader) + "\n0 20 14 2 3 -1 -1\n"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // ReadAcks opens the file.
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_THROW(Wispmarsh::LoadGen::ReadAcks(file), std::runtime_error) << text;
    }
    // A store that cannot be opened is an error of its own and is not reported as missing players.
    EXPECT_THROW(CheckAcknowledgements(_dir / "absent" / "wispmarsh.db", acks), std::runtime_error);
}

TEST(AckNames, SequenceNumbersReadBackOnlyFromNamesTheLoadSends) {
    EXPECT_EQ(Wispmarsh::LoadGen::SeqOfName(Wispmarsh::LoadGen::NameForSeq(12345)), 12345);
    // Only a lower-case "v" followed by nothing but digits is accepted, and only up to a limited
    // length; the sixteen digits here are already too many. Everything else gives -1, so it cannot
    // pass for a real sequence number.
    for (const char* foreign : {"", "v", "x12", "v12a", "v1234567890123456", "V3"}) {
        EXPECT_EQ(Wispmarsh::LoadGen::SeqOfName(foreign), -1) << foreign;
    }
}

}  // namespace
