// The player store with its row cache and in-memory ids: what it answers must always be what
// the file says after all changes so far, however small the cache and however many threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/ServerKeys.h"
#include "server/SqlitePlayerStore.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Wispmarsh::Server;

// Each field is compared with EXPECT, so one call reports every field that differs, and the
// caller's text in each message tells which row or step it was. The function itself never stops a
// test, so a caller that wants to stop must ask HasFailure.
void ExpectSameRow(const StoredPlayer& actual, const StoredPlayer& expected, const std::string& where) {
    EXPECT_EQ(actual.id, expected.id) << where;
    EXPECT_EQ(actual.name, expected.name) << where;
    EXPECT_EQ(actual.country, expected.country) << where;
    EXPECT_EQ(actual.recordDistance, expected.recordDistance) << where;
    EXPECT_EQ(actual.xp, expected.xp) << where;
    EXPECT_EQ(actual.record, expected.record) << where;
}

// Uses a connection of its own, past the store and its cache. The tests call it only while no
// store has the file open, so the next store meets the change when it opens. A failed ASSERT
// leaves only this helper and the calling test goes on.
void Sql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Gives the first column of the first row, or -1 when the statement can't be prepared or has no
// row. A check for a count of 0 therefore can't pass just because the query failed.
int64_t SqlNumber(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // The statement stays null when preparing fails, so it is tested before the step; finalizing a
    // null statement does nothing.
    const int64_t value = stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// TearDown runs after the test body has ended, so a store that is a local of the body is already
// destroyed when its directory is removed.
class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override { _dir = WispmarshTest::TempDir("storecache"); }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::filesystem::path File() const { return _dir / "players.db"; }

    // Tests name a player by a small number and work out the hash again for each lookup, so the
    // same number must give the same hash.
    static SecureIdHash Hash(int n) { return ServerKeys::HashSecureId("secure-" + std::to_string(n)); }
    // The store passes the new id to the callback before the row exists, and its low byte goes
    // into the record: id 300 would leave 44 there. The callback doesn't set an id in the row, so
    // tests must take it from the returned player.
    static StoredPlayer Create(PlayerStore& store, int n) {
        return store.CreatePlayer(Hash(n), [&](int32_t id) {
            StoredPlayer p;
            p.name = "player" + std::to_string(n);
            p.country = n % 2 ? "DE" : "FR";
            p.recordDistance = n * 10;
            p.record = {static_cast<uint8_t>(id), static_cast<uint8_t>(n)};
            return p;
        });
    }
    // Works on a copy, so the caller's row stays as it was until the result is assigned. Even step
    // 0, which leaves xp alone, changes the distance, the name and the record's length, so a lost
    // change can't go unnoticed. Id and country stay the same.
    static StoredPlayer Changed(StoredPlayer p, int step) {
        p.xp += step;
        p.recordDistance += 1;
        p.name = "renamed" + std::to_string(step);
        p.record.push_back(static_cast<uint8_t>(step));
        return p;
    }
    std::filesystem::path _dir;
};

// The parameter is the highest number of rows the cache may hold, given to the store as its third
// argument. Tests that need no such choice use StoreFiles directly.
class StoreCache : public StoreFiles, public ::testing::WithParamInterface<size_t> {};

// Sizes 1 and 2 evict on nearly every call, 100000 never does.
INSTANTIATE_TEST_SUITE_P(CacheRows, StoreCache, ::testing::Values(size_t{1}, size_t{2}, size_t{100000}));

TEST_P(StoreCache, RestartKeepsCreatedAndChangedPlayers) {
    std::map<int, StoredPlayer> expected;  // by the secure id's number
    {
        SqlitePlayerStore store(File(), 2, GetParam());
        for (int n = 0; n < 30; ++n) {
            expected[n] = Create(store, n);
        }
        // Players 0, 3, ... 27 are changed the later way, and the loop after this changes 1, 4,
        // ... 28 directly. The rest, apart from player 2, stay as created, so all three kinds of
        // row go through the restart.
        for (int n = 0; n < 30; n += 3) {
            expected[n] = Changed(expected[n], n);
            store.UpdatePlayerLater(expected[n]);
        }
        for (int n = 1; n < 30; n += 3) {
            expected[n] = Changed(expected[n], n);
            ASSERT_TRUE(store.UpdatePlayer(expected[n]));
        }
        // A later change, then a direct one of the same player: the direct one is the newest.
        store.UpdatePlayerLater(Changed(expected[2], 100));
        // Built from the row without the step 100 change, which was never put into the map. If the
        // pending row were written after this one, the file would say renamed100 instead of
        // renamed200.
        expected[2] = Changed(expected[2], 200);
        ASSERT_TRUE(store.UpdatePlayer(expected[2]));
        EXPECT_LE(store.CachedRows(), GetParam());
    }
    // The first store was destroyed with the block above, so this one starts with nothing in
    // memory and must get the rows from the file.
    SqlitePlayerStore store(File(), 2, GetParam());
    EXPECT_EQ(store.PlayerCount(), 30);
    for (const auto& [n, row] : expected) {
        const auto byHash = store.FindBySecureIdHash(Hash(n));
        ASSERT_TRUE(byHash) << n;
        ExpectSameRow(*byHash, row, "by hash " + std::to_string(n));
        const auto byId = store.FindById(row.id);
        ASSERT_TRUE(byId) << n;
        ExpectSameRow(*byId, row, "by id " + std::to_string(n));
    }
    // Player 29 was never changed and has distance 290; the next best, player 28, has 280 plus 1
    // from its change.
    EXPECT_EQ(store.Top("", 1).at(0).id, expected[29].id);
}

// A table of random operations against a plain map: any stale row, lost change or phantom
// shows up as a difference.
TEST_P(StoreCache, MixedWorkloadAnswersLikeAPlainMap) {
    std::map<int32_t, StoredPlayer> reference;
    // Gives the number a player's hash was made from, which the row itself doesn't hold as a
    // field.
    std::map<int32_t, int> secureOf;
    // The seed is fixed and the generator's output is laid down by the standard, so a failing step
    // comes up again on the next run.
    std::mt19937 random(11);
    int created = 0;
    {
        SqlitePlayerStore store(File(), 2, GetParam());
        for (int step = 0; step < 3000; ++step) {
            const std::string where = "step " + std::to_string(step);
            const int op = static_cast<int>(random() % 10);
            // One step in ten creates a player. The first step always does, because the other
            // operations need a row to pick.
            if (op == 0 || reference.empty()) {
                const auto row = Create(store, created);
                ASSERT_FALSE(reference.contains(row.id)) << where;
                secureOf[row.id] = created++;
                reference[row.id] = row;
                continue;
            }
            auto it = reference.begin();
            std::advance(it, static_cast<long>(random() % reference.size()));
            // A reference into the map, so assigning to row below changes the expected state
            // itself.
            auto& [id, row] = *it;
            switch (op) {
                case 1:
                case 2:
                case 3:
                    // The map takes the change at once although the store may write it later, so
                    // any lookup from here on must already answer with the pending row.
                    row = Changed(row, step);
                    store.UpdatePlayerLater(row);
                    break;
                case 4:
                    row = Changed(row, step);
                    ASSERT_TRUE(store.UpdatePlayer(row)) << where;
                    break;
                case 5:
                case 6: {
                    const auto found = store.FindById(id);
                    ASSERT_TRUE(found) << where;
                    ExpectSameRow(*found, row, where);
                    break;
                }
                case 7:
                case 8: {
                    const auto found = store.FindBySecureIdHash(Hash(secureOf[id]));
                    ASSERT_TRUE(found) << where;
                    ExpectSameRow(*found, row, where);
                    break;
                }
                default:
                    // Only 9 gets here: odd steps flush the pending changes, even ones ask for
                    // players that don't exist.
                    if (step % 2) {
                        store.Flush();
                    } else {
                        EXPECT_FALSE(store.FindById(id + 100000)) << where;
                        // Creations use numbers from 0 up, so a negative one is never taken. Step
                        // 0 would ask for the real number 0, but that step always creates and
                        // never gets here.
                        EXPECT_FALSE(store.FindBySecureIdHash(Hash(-step))) << where;
                    }
                    break;
            }
            // ExpectSameRow only records a difference, so this stops at the first wrong step
            // instead of repeating its effects through the remaining ones.
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_LE(store.CachedRows(), GetParam());
        EXPECT_EQ(store.PlayerCount(), static_cast<int64_t>(reference.size()));
    }
    // No flush comes before the close, so changes still pending at the last step must have been
    // stored by the closing itself.
    SqlitePlayerStore reopened(File(), 2, GetParam());
    for (const auto& [id, row] : reference) {
        const auto found = reopened.FindById(id);
        ASSERT_TRUE(found) << id;
        ExpectSameRow(*found, row, "after reopening, id " + std::to_string(id));
    }
}

// Several workers at once, each creating players and changing its own; a small cache so that
// rows leave while their changes are still pending.
TEST_P(StoreCache, ConcurrentCreatorsAndUpdatersLoseNothing) {
    constexpr int Workers = 8;
    constexpr int PlayersEach = 40;
    constexpr int Rounds = 25;
    // Sized before the threads start, and each worker touches only its own list, so the lists need
    // no lock.
    std::vector<std::vector<StoredPlayer>> mine(Workers);
    std::atomic<int> failures{0};
    {
        SqlitePlayerStore store(File(), 4, GetParam());
        std::vector<std::thread> workers;
        for (int w = 0; w < Workers; ++w) {
            // The worker's number is captured by value because the loop goes on changing w while
            // the thread runs. What is captured by reference outlives the threads, which are
            // joined inside the block.
            workers.emplace_back([&, w] {
                for (int i = 0; i < PlayersEach; ++i) {
                    // The numbers of two workers can't meet, since 40 is below 1000: worker 3
                    // takes 3000 to 3039. No creation is refused for a taken hash.
                    mine[w].push_back(Create(store, w * 1000 + i));
                }
                for (int round = 1; round <= Rounds; ++round) {
                    for (auto& row : mine[w]) {
                        row.xp = round;
                        // Rounds 5, 10, 15, 20 and 25 write directly, right after a round that
                        // went the later way, so an older pending row has its chance to come back
                        // over the newer one.
                        if (round % 5 == 0) {
                            store.UpdatePlayer(row);
                        } else {
                            store.UpdatePlayerLater(row);
                        }
                        const auto seen = store.FindById(row.id);
                        // No other thread writes this row, so any value but the current round is a
                        // stale answer. Failures are counted here and checked once after the
                        // joins.
                        if (!seen || seen->xp != round) {
                            ++failures;
                        }
                    }
                }
                // The last round goes the later way, so the close must store it.
                for (auto& row : mine[w]) {
                    row.xp = Rounds + 1;
                    store.UpdatePlayerLater(row);
                }
            });
        }
        for (auto& t : workers) {
            t.join();
        }
        EXPECT_EQ(failures.load(), 0) << "a worker read back an older row than it had written";
    }
    std::set<int32_t> ids;
    SqlitePlayerStore reopened(File(), 2, GetParam());
    for (int w = 0; w < Workers; ++w) {
        for (const auto& row : mine[w]) {
            EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " handed out twice";
            const auto stored = reopened.FindById(row.id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->xp, Rounds + 1) << "player " << row.id;
            EXPECT_EQ(stored->name, row.name);
        }
    }
    EXPECT_EQ(reopened.PlayerCount(), Workers * PlayersEach);
}

// Creations that share a commit fail one by one: only the taken hash is refused.
TEST_F(StoreFiles, RacingCreatorsOfTheSameSecureIdGetOnePlayer) {
    constexpr int Workers = 8;
    constexpr int Hashes = 30;
    SqlitePlayerStore store(File());
    // One list of ids per worker, so only the count of refusals is shared and needs to be atomic.
    std::vector<std::vector<int32_t>> won(Workers);
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            for (int n = 0; n < Hashes; ++n) {
                // The catch is inside the loop, so a worker that loses one number still tries the
                // next. An exception leaving the thread's function would end the whole program.
                try {
                    won[w].push_back(Create(store, n).id);
                } catch (const StorageError&) {
                    ++refused;
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    std::set<int32_t> ids;
    for (const auto& list : won) {
        ids.insert(list.begin(), list.end());
    }
    // Eight workers try 30 hashes each, 240 tries in all: 30 must win and the other 210 be
    // refused. A second winner for a hash, with an id of its own, would make this set larger than
    // 30.
    EXPECT_EQ(ids.size(), static_cast<size_t>(Hashes));
    EXPECT_EQ(refused.load(), (Workers - 1) * Hashes);
    EXPECT_EQ(store.PlayerCount(), Hashes);
    for (int n = 0; n < Hashes; ++n) {
        const auto found = store.FindBySecureIdHash(Hash(n));
        ASSERT_TRUE(found);
        EXPECT_TRUE(ids.contains(found->id));
        // Both ways of finding a player must agree. Whichever worker won, the name is the same,
        // because it depends only on the number.
        EXPECT_EQ(store.FindById(found->id)->name, "player" + std::to_string(n));
    }
}

TEST_F(StoreFiles, IdsAreNeverReusedEvenWhenTheNewestRowWasDeleted) {
    int32_t newest = 0;
    {
        SqlitePlayerStore store(File());
        for (int n = 0; n < 5; ++n) {
            newest = Create(store, n).id;
        }
        // A refused creation uses up its id too.
        EXPECT_THROW(Create(store, 0), StorageError);
        const auto next = Create(store, 5);
        // If the fifth player got id 5, the refused creation used up 6 and this one gets 7.
        EXPECT_EQ(next.id, newest + 2);
        newest = next.id;
    }
    Sql(File(), "DELETE FROM players WHERE id=(SELECT max(id) FROM players);");
    {
        SqlitePlayerStore store(File(), 2, 1);
        // The row was deleted while no store was open, so the id must be unknown now, and the next
        // creation must still go above it.
        EXPECT_FALSE(store.FindById(newest));
        const auto next = Create(store, 10);
        EXPECT_GT(next.id, newest);
        newest = next.id;
    }
    // Even with the sequence and every row gone, nothing below the highest id on file returns.
    Sql(File(), "DELETE FROM players WHERE id < (SELECT max(id) FROM players); DELETE FROM sqlite_sequence;");
    {
        SqlitePlayerStore store(File());
        // One row is left and the sequence is empty, so the highest id in the table is all that
        // the next id can be worked out from.
        EXPECT_GT(Create(store, 11).id, newest);
    }
    // The last id there is: creations fail cleanly instead of wrapping to negative ids.
    Sql(File(), "UPDATE sqlite_sequence SET seq=2147483646 WHERE name='players';");
    SqlitePlayerStore store(File());
    // The sequence was set to one below INT32_MAX, so exactly one id is left.
    EXPECT_EQ(Create(store, 12).id, INT32_MAX);
    // Tried twice, because the first refusal must not leave the store in a state where the next
    // creation gets through.
    EXPECT_THROW(Create(store, 13), StorageError);
    EXPECT_THROW(Create(store, 14), StorageError);
    // The row kept by the second delete, the one created after it and the one with the last id;
    // the two refused creations left nothing.
    EXPECT_EQ(store.PlayerCount(), 3);
}

TEST_F(StoreFiles, VersionTwoFileKeepsItsPlayersAndLosesTheBoardIndexes) {
    // The schema as the second release left it.
    Sql(File(),
        "CREATE TABLE players ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " secure_id_hash BLOB NOT NULL UNIQUE,"
        " name TEXT NOT NULL DEFAULT '',"
        " country TEXT NOT NULL DEFAULT '',"
        " record_distance INTEGER NOT NULL DEFAULT 0,"
        " xp INTEGER NOT NULL DEFAULT 0,"
        " record BLOB NOT NULL,"
        " created_at TEXT NOT NULL DEFAULT (datetime('now')),"
        " updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
        "CREATE INDEX players_by_distance ON players(record_distance DESC, id);"
        "CREATE INDEX players_by_country_distance ON players(country, record_distance DESC, id);"
        "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
        "INSERT INTO players(secure_id_hash, name, country, record_distance, xp, record) VALUES"
        " (x'01', 'ann', 'DE', 50, 3, x'0a0b'), (x'02', 'bob', 'FR', 70, 4, x'0c');"
        "INSERT INTO counters VALUES ('unknownCommands', 9);"
        "PRAGMA user_version=2;");
    SqlitePlayerStore store(File());
    EXPECT_EQ(store.SchemaVersion(), 3);
    // SqlNumber gives -1 on failure, so 0 here means the query ran and found neither index.
    EXPECT_EQ(
        SqlNumber(File(),
                  "SELECT count(*) FROM sqlite_schema WHERE type='index' AND name LIKE 'players_by_%';"),
        0);
    EXPECT_EQ(store.PlayerCount(), 2);
    const auto first = store.FindById(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "ann");
    EXPECT_EQ(first->xp, 3);
    EXPECT_EQ(first->record, (std::vector<uint8_t>{0x0a, 0x0b}));
    const auto board = store.Top("", 10);
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].name, "bob");
    // Ann is second on the whole board, behind bob's 70, but first within her country.
    EXPECT_EQ(store.Position("DE", 50, 1), 1);
    EXPECT_EQ(store.Counter("unknownCommands"), 9);
    // The old file had handed out 1 and 2, and numbering goes on from there after the upgrade.
    EXPECT_EQ(Create(store, 1).id, 3);
}

// The journal must reach the database file while the store is open, or it grows for ever.
TEST_F(StoreFiles, JournalIsCopiedIntoTheDatabaseWhileOpen) {
    SqlitePlayerStore store(File());
    // Measured while the store is open, as are the later sizes, so whatever closing the store
    // copies can't make the test pass.
    const auto before = std::filesystem::file_size(File());
    for (int n = 0; n < 3000; ++n) {
        store.CreatePlayer(Hash(n), [](int32_t) {
            StoredPlayer p;
            p.record.assign(1000, 7);
            return p;
        });
    }
    // The records alone come to 3000 times 1000 bytes. Asking for 2,000,000 leaves room for a last
    // part that is still only in the journal.
    const auto copied = [&] { return std::filesystem::file_size(File()) >= before + 2'000'000; };
    // The copying need not be finished when the last creation returns, so the size is polled, for
    // 20 seconds at most. The loop ends as soon as enough has arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!copied() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(copied()) << std::filesystem::file_size(File()) << " bytes in the database file";
}

}  // namespace
