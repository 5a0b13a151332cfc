// Player store throughput from 8 threads at once, the way the server's workers use it: new
// players, logins (look-up by secure id hash plus a change stored later), both mixed, and
// look-ups by id; and the one full board read at start-up on 200,000 players.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <random>

#include "server/SqlitePlayerStore.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Wispmarsh::Server;

constexpr int Threads = 8;
constexpr int32_t KnownPlayers = 20000;

SecureIdHash HashOf(uint64_t n) {
    SecureIdHash hash{};
    for (size_t i = 0; i < 8; ++i) {
        hash[i] = static_cast<uint8_t>(n >> (8 * i));
    }
    hash[31] = 0x5a;
    return hash;
}

StoredPlayer Row(int32_t id) {
    StoredPlayer p;
    p.id = id;
    p.name = "player " + std::to_string(id);
    p.country = "DE";
    p.recordDistance = id % 5000;
    p.record.assign(300, static_cast<uint8_t>(id));  // about the size of an encoded record
    return p;
}

// One store for the whole run, holding KnownPlayers players made before the first benchmark.
struct Fixture {
    std::filesystem::path dir = WispmarshTest::TempDir("storebench");
    std::unique_ptr<SqlitePlayerStore> store;
    std::vector<int32_t> ids;
    std::atomic<uint64_t> nextHash{1u << 20};

    Fixture() {
        store = std::make_unique<SqlitePlayerStore>(dir / "players.db");
        for (int32_t i = 0; i < KnownPlayers; ++i) {
            ids.push_back(store->CreatePlayer(HashOf(static_cast<uint64_t>(i)), Row).id);
        }
    }
    ~Fixture() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// items_per_second: operations per second of all threads together.
void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
}

void BM_CreatePlayer(benchmark::State& state) {
    auto& f = Shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.store->CreatePlayer(HashOf(f.nextHash++), Row));
    }
    Report(state);
}

// A login of known player n: found by its secure id, its record changed later. False when the
// player is missing (reported as an error).
bool Login(Fixture& f, benchmark::State& state, unsigned n) {
    auto row = f.store->FindBySecureIdHash(HashOf(n));
    if (!row) {
        state.SkipWithError("known player not found");
        return false;
    }
    ++row->xp;
    f.store->UpdatePlayerLater(*row);
    return true;
}

void BM_Login(benchmark::State& state) {
    auto& f = Shared();
    std::mt19937 random(static_cast<unsigned>(state.thread_index()));
    for (auto _ : state) {
        if (!Login(f, state, random() % static_cast<unsigned>(KnownPlayers))) {
            break;
        }
    }
    Report(state);
}

// What the server's flows do: half of them create a player, half log one in.
void BM_CreateOrLogin(benchmark::State& state) {
    auto& f = Shared();
    std::mt19937 random(static_cast<unsigned>(state.thread_index()) + 200);
    for (auto _ : state) {
        if (random() % 2) {
            benchmark::DoNotOptimize(f.store->CreatePlayer(HashOf(f.nextHash++), Row));
            continue;
        }
        if (!Login(f, state, random() % static_cast<unsigned>(KnownPlayers))) {
            break;
        }
    }
    Report(state);
}

void BM_FindById(benchmark::State& state) {
    auto& f = Shared();
    std::mt19937 random(static_cast<unsigned>(state.thread_index()) + 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.store->FindById(f.ids[random() % f.ids.size()]));
    }
    Report(state);
}

// Start-up reads the whole board once; without an index on distance this is a scan and sort.
void BM_TopAllOf200000(benchmark::State& state) {
    const auto dir = WispmarshTest::TempDir("storebench-top");
    const auto file = dir / "players.db";
    { SqlitePlayerStore schema(file); }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "BEGIN;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 200000)"
                 " INSERT INTO players(secure_id_hash, name, country, record_distance, record)"
                 " SELECT randomblob(32), 'player ' || i, char(65 + i % 20, 65 + i % 7),"
                 " abs(random()) % 100000, zeroblob(300) FROM n;"
                 "COMMIT;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        SqlitePlayerStore store(file);
        for (auto _ : state) {
            const auto board = store.Top("", INT32_MAX);
            if (board.size() != 200000) {
                state.SkipWithError("rows missing");
                break;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_CreatePlayer)->Threads(Threads)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Login)->Threads(Threads)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CreateOrLogin)->Threads(Threads)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FindById)->Threads(Threads)->UseRealTime()->MinTime(2);
BENCHMARK(BM_TopAllOf200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
