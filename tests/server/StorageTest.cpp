#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "server/LeaderboardIndex.h"
#include "server/ServerKeys.h"
#include "server/SqlitePlayerStore.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Wispmarsh::Server;

class Storage : public ::testing::Test {
protected:
    void SetUp() override { _dir = WispmarshTest::TempDir("store"); }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::filesystem::path File() const { return _dir / "players.db"; }

    static StoredPlayer Add(PlayerStore& store, const std::string& secureId, const std::string& country,
                            int32_t distance) {
        return store.CreatePlayer(ServerKeys::HashSecureId(secureId), [&](int32_t id) {
            StoredPlayer p;
            p.name = "p" + std::to_string(id);
            p.country = country;
            p.recordDistance = distance;
            p.record = {1, 2, 3};
            return p;
        });
    }
    std::filesystem::path _dir;
};

TEST_F(Storage, NewFileGetsEveryMigrationAndKeepsDataAcrossReopen) {
    int32_t id = 0;
    {
        SqlitePlayerStore store(File());
        EXPECT_EQ(store.SchemaVersion(), SqlitePlayerStore::LatestSchemaVersion());
        id = Add(store, "secret-a", "DE", 10).id;
        store.AddToCounter("unknownCommands", 2);
        store.AddToCounter("unknownCommands", 3);
    }
    SqlitePlayerStore store(File());
    EXPECT_EQ(store.PlayerCount(), 1);
    const auto found = store.FindBySecureIdHash(ServerKeys::HashSecureId("secret-a"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(found->record, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(store.FindBySecureIdHash(ServerKeys::HashSecureId("secret-b")));
    EXPECT_EQ(store.Counter("unknownCommands"), 5);
}

TEST_F(Storage, OlderFileIsMigratedAndNewerFileIsRefused) {
    {
        // A file from the first release: only the first migration applied.
        SqlitePlayerStore store(File());
        Add(store, "old", "FR", 7);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE counters; PRAGMA user_version=1;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        SqlitePlayerStore store(File());
        EXPECT_EQ(store.SchemaVersion(), SqlitePlayerStore::LatestSchemaVersion());
        EXPECT_EQ(store.PlayerCount(), 1);
        store.AddToCounter("x", 1);
        EXPECT_EQ(store.Counter("x"), 1);
    }
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(SqlitePlayerStore{File()}, StorageError);
}

TEST_F(Storage, BoardsAndPositionsOrderByDistance) {
    SqlitePlayerStore store(File());
    const auto a = Add(store, "a", "DE", 300);
    const auto b = Add(store, "b", "FR", 500);
    const auto c = Add(store, "c", "DE", 300);
    const auto d = Add(store, "d", "DE", 100);
    const auto world = store.Top("", 3);
    ASSERT_EQ(world.size(), 3u);
    EXPECT_EQ(world[0].id, b.id);
    EXPECT_EQ(world[1].id, a.id);  // equal distances: the older player first
    EXPECT_EQ(world[2].id, c.id);
    const auto de = store.Top("DE", 100);
    ASSERT_EQ(de.size(), 3u);
    EXPECT_EQ(de[2].id, d.id);
    EXPECT_EQ(store.Position("", 300, a.id), 2);
    EXPECT_EQ(store.Position("DE", 300, a.id), 1);
    EXPECT_EQ(store.Position("", 1000, 0), 1);
    EXPECT_EQ(store.Position("", 0, d.id), 4);
    StoredPlayer moved = d;
    moved.recordDistance = 900;
    EXPECT_TRUE(store.UpdatePlayer(moved));
    EXPECT_EQ(store.Top("", 1)[0].id, d.id);
    moved.id = 12345;
    EXPECT_FALSE(store.UpdatePlayer(moved));
}

TEST_F(Storage, DuplicateSecureIdIsRefusedAndRolledBack) {
    SqlitePlayerStore store(File());
    Add(store, "same", "DE", 1);
    EXPECT_THROW(Add(store, "same", "DE", 1), StorageError);
    EXPECT_EQ(store.PlayerCount(), 1);
    Add(store, "other", "DE", 1);
    EXPECT_EQ(store.PlayerCount(), 2);
}

TEST_F(Storage, KeyFileIsPrivateStableAndTightenedWhenLoosened) {
    const auto file = _dir / "key.pem";
    const auto created = ServerKeys::LoadOrCreate(file);
    EXPECT_TRUE(created.Created());
    EXPECT_EQ(created.Modulus().size(), 256u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    ::chmod(file.c_str(), 0644);
    const auto loaded = ServerKeys::LoadOrCreate(file);
    EXPECT_FALSE(loaded.Created());
    EXPECT_EQ(loaded.Modulus(), created.Modulus());
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    const auto cipher = created.Encrypt("proof text");
    EXPECT_EQ(loaded.Decrypt(cipher), "proof text");
    for (const std::string& bad :
         std::vector<std::string>{"", "not base64!", "QUJD", std::string(2000, 'A'), cipher.substr(4)}) {
        EXPECT_FALSE(loaded.Decrypt(bad)) << bad.substr(0, 20);
    }
    std::ofstream(_dir / "junk.pem") << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    ::chmod((_dir / "junk.pem").c_str(), 0600);
    EXPECT_THROW(ServerKeys::LoadOrCreate(_dir / "junk.pem"), KeyError);
}

// A server killed while writing its new key leaves the temporary file; the next start removes
// those of the key's own, older ones no writer holds, and nothing else in the folder.
TEST_F(Storage, KeyFolderLosesOnlyStaleTemporaryFilesOfTheKey) {
    const auto file = _dir / "server-key.pem";
    std::filesystem::copy_file(WispmarshTest::SharedKeyFile(), file);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"server-key.pem.tmp-a1B2c3", true, true},
        {"server-key.pem.tmp", true, true},  // an earlier server's name for it
        {"server-key.pem.tmp-fresh1", false, false},
        {"server-key.pem.tmp-held12", true, false},  // a writer holds it
        {"server-key.pem.tmp-a1b2c", true, false},
        {"server-key.pem.tmp-a1b2c3.x", true, false},
        {"other.pem.tmp-a1b2c3", true, false},
        {"wispmarsh.db.tmp", true, false},
    };
    for (const auto& c : cases) {
        std::ofstream(_dir / c.name) << "-----BEGIN PRIVATE";
        if (c.old) {
            timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (_dir / c.name).c_str(), times, 0), 0);
        }
    }
    const int held = ::open((_dir / "server-key.pem.tmp-held12").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const auto keys = ServerKeys::LoadOrCreate(file);
    ::close(held);
    EXPECT_FALSE(keys.Created());
    for (const auto& c : cases) {
        EXPECT_EQ(!std::filesystem::exists(_dir / c.name), c.removed) << c.name;
    }

    // A key written now leaves only itself.
    const auto fresh = _dir / "fresh" / "server-key.pem";
    std::filesystem::create_directories(fresh.parent_path());
    EXPECT_TRUE(ServerKeys::LoadOrCreate(fresh).Created());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"server-key.pem"});
}

TEST(SecureIds, AreRandom128BitHex) {
    const auto a = ServerKeys::NewSecureId();
    const auto b = ServerKeys::NewSecureId();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(ServerKeys::HashSecureId(a), ServerKeys::HashSecureId(b));
}

}  // namespace

namespace {

// The in-memory boards must rank exactly like the database does, through moves between
// countries and ties.
TEST_F(Storage, LeaderboardIndexRanksLikeTheDatabase) {
    SqlitePlayerStore store(File());
    std::mt19937 random(3);
    const std::vector<std::string> countries = {"", "DE", "FR", "SE"};
    for (int i = 0; i < 60; ++i) {
        Add(store, "id" + std::to_string(i), countries[random() % 4], static_cast<int32_t>(random() % 20));
    }
    LeaderboardIndex index;
    index.Load(store);
    EXPECT_EQ(index.Size(), 60u);
    for (int round = 0; round < 200; ++round) {
        const int32_t id = 1 + static_cast<int32_t>(random() % 60);
        auto row = *store.FindById(id);
        row.recordDistance = static_cast<int32_t>(random() % 20);
        row.country = countries[random() % 4];
        store.UpdatePlayer(row);
        index.Upsert({row.id, row.name, row.country, row.recordDistance});
        for (const auto& country : countries) {
            const auto a = store.Top(country, 10);
            const auto b = index.Top(country, 10);
            ASSERT_EQ(a.size(), b.size());
            for (size_t k = 0; k < a.size(); ++k) {
                ASSERT_EQ(a[k].id, b[k].id) << "round " << round << " country " << country;
            }
            const int32_t distance = static_cast<int32_t>(random() % 22);
            ASSERT_EQ(store.Position(country, distance, id), index.Position(country, distance, id));
            ASSERT_EQ(store.Position(country, distance, 0), index.Position(country, distance, 0));
        }
    }
    EXPECT_EQ(index.Find(9999), std::nullopt);
}

}  // namespace

namespace {

TEST_F(Storage, LaterWritesAreSeenAtOnceAndStoredByClose) {
    int32_t id = 0;
    const auto hash = ServerKeys::HashSecureId("later");
    {
        SqlitePlayerStore store(File());
        auto row = Add(store, "later", "DE", 1);
        id = row.id;
        for (int i = 2; i <= 200; ++i) {
            row.recordDistance = i;
            row.record = {static_cast<uint8_t>(i)};
            store.UpdatePlayerLater(row);
            ASSERT_EQ(store.FindById(id)->recordDistance, i);
            ASSERT_EQ(store.FindBySecureIdHash(hash)->recordDistance, i);
        }
    }
    SqlitePlayerStore reopened(File());
    const auto stored = reopened.FindById(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->recordDistance, 200);
    EXPECT_EQ(stored->record, std::vector<uint8_t>{200});
    EXPECT_EQ(reopened.Top("", 1).at(0).recordDistance, 200);
}

}  // namespace

namespace {

// Creations nobody waits for: each is told once its row is committed (a look-up then finds
// it), a taken secure id fails alone, and closing the store commits what is still queued.
TEST_F(Storage, CreationsWithoutWaitingAreCommittedBeforeTheyAreToldAndFailOneByOne) {
    constexpr int Creations = 300;
    std::mutex lock;
    std::vector<int32_t> created;
    std::vector<std::string> failures;
    int missing = 0;
    {
        SqlitePlayerStore store(File());
        Add(store, "taken", "DE", 1);
        for (int i = 0; i < Creations; ++i) {
            const std::string secureId = i == Creations / 2 ? "taken" : "new-" + std::to_string(i);
            store.CreatePlayerThen(
                ServerKeys::HashSecureId(secureId),
                [&](int32_t id) {
                    StoredPlayer p;
                    p.name = "n" + std::to_string(id);
                    p.record = {7};
                    return p;
                },
                [&](std::optional<StoredPlayer> row, std::exception_ptr error) {
                    const bool found = row && store.FindById(row->id).has_value();
                    std::lock_guard guard(lock);
                    if (error) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const StorageError& e) {
                            failures.push_back(e.what());
                        }
                    } else {
                        created.push_back(row->id);
                        missing += found ? 0 : 1;
                    }
                });
        }
        // Closed at once: many of them are still queued.
    }
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(created.size(), static_cast<size_t>(Creations - 1));
    EXPECT_EQ(missing, 0);
    SqlitePlayerStore reopened(File());
    EXPECT_EQ(reopened.PlayerCount(), Creations);  // the taken one's owner and every new one
    for (const int32_t id : created) {
        ASSERT_TRUE(reopened.FindById(id)) << id;
    }
}

}  // namespace

namespace {

// The record distance of a row as the file holds it, read past the store.
int32_t DistanceOnFile(const std::filesystem::path& file, int32_t id) {
    sqlite3* db = nullptr;
    int32_t distance = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT record_distance FROM players WHERE id=?;", -1, &s, nullptr);
        sqlite3_bind_int(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW) {
            distance = sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return distance;
}

// What a reply waits for: told "stored" only once the change (or a newer one of the player) is
// in the file, at once when it already is, and "not stored" for a player the file lacks.
TEST_F(Storage, LaterChangesAreReportedStoredOnlyOnceTheyAreOnFile) {
    SqlitePlayerStore store(File());
    std::vector<StoredPlayer> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(Add(store, "waits-" + std::to_string(i), "DE", 0));
    }
    struct Told {
        int32_t id;
        int32_t distance;  // of the change waited for
        bool stored;
        int32_t onFile;  // when told
    };
    std::mutex lock;
    std::vector<Told> told;
    size_t asked = 0;
    PlayerStore::PendingChange last;
    for (int32_t round = 1; round <= 60; ++round) {
        for (size_t i = 0; i < players.size(); ++i) {
            auto& p = players[i];
            p.recordDistance = round;
            last = store.UpdatePlayerLater(p);
            EXPECT_NE(last.sequence, 0u);
            if (i == 0 || round % 7 == 0) {
                ++asked;
                store.WhenStored(last, [&, id = p.id, round](bool stored) {
                    const int32_t onFile = DistanceOnFile(File(), id);
                    std::lock_guard guard(lock);
                    told.push_back({id, round, stored, onFile});
                });
            }
        }
        if (round % 10 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));  // let some commits pass
        }
    }
    ASSERT_TRUE(WispmarshTest::Eventually([&] {
        std::lock_guard guard(lock);
        return told.size() == asked;
    }));
    for (const auto& t : told) {
        EXPECT_TRUE(t.stored) << t.id << " at " << t.distance;
        EXPECT_GE(t.onFile, t.distance) << "told before the file had it: player " << t.id;
    }

    store.Flush();
    bool atOnce = false;
    store.WhenStored(last, [&](bool stored) { atOnce = stored; });
    EXPECT_TRUE(atOnce) << "a change already on file is told on the spot";

    StoredPlayer ghost;
    ghost.id = 99999;
    ghost.record = {1};
    std::atomic<int> ghostTold{-1};
    store.WhenStored(store.UpdatePlayerLater(ghost), [&](bool stored) { ghostTold = stored ? 1 : 0; });
    ASSERT_TRUE(WispmarshTest::Eventually([&] { return ghostTold != -1; }));
    EXPECT_EQ(ghostTold, 0);
    EXPECT_FALSE(store.FindById(ghost.id));
}

// A commit that fails tells those waiting so; the change stays pending and visible, and once the
// file takes it, asking again tells "stored".
TEST_F(Storage, AChangeWhoseCommitFailsIsReportedSoAndStoredOnceTheFileTakesIt) {
    SqlitePlayerStore store(File());
    auto p = Add(store, "refused", "DE", 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE UPDATE ON players WHEN NEW.xp = 666"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    p.xp = 666;
    p.recordDistance = 2;
    const auto change = store.UpdatePlayerLater(p);
    std::atomic<int> first{-1};
    store.WhenStored(change, [&](bool stored) { first = stored ? 1 : 0; });
    ASSERT_TRUE(WispmarshTest::Eventually([&] { return first != -1; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(store.FindById(p.id)->xp, 666);
    EXPECT_EQ(DistanceOnFile(File(), p.id), 1);

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // A retry already failing as the trigger went may still answer "not stored" once.
    EXPECT_TRUE(WispmarshTest::Eventually([&] {
        auto told = std::make_shared<std::atomic<int>>(-1);
        store.WhenStored(change, [told](bool stored) { *told = stored ? 1 : 0; });
        return WispmarshTest::Eventually([&] { return *told != -1; }) && *told == 1;
    }));
    EXPECT_EQ(DistanceOnFile(File(), p.id), 2);
}

}  // namespace
