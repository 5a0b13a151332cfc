// Server throughput: whole client flows per second over TCP and UDP against an in-process
// server, next to the RSA-2048 private-key operations per second the same number of threads
// can do. Every flow needs one private-key decrypt (create or log in), so that rate is the
// ceiling; the printed ratio is the share of it the server reaches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "net/connectors/IoThreads.h"
#include "server/GameServer.h"
#include "server/ServerLog.h"
#include "server/SqlitePlayerStore.h"
#include "tests/connectors/TestServer.h"
#include "tools/loadgen/LoadRun.h"

namespace {

using namespace Wispmarsh::Server;
using Wispmarsh::LoadGen::LoadOptions;
using Wispmarsh::LoadGen::LoadRun;
using Wispmarsh::LoadGen::Transport;

// Server worker threads; the client side gets as many socket threads of its own.
int ServerThreads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
}

std::mutex resultsLock;
std::map<std::string, double> results;

void Record(const std::string& name, double value) {
    std::lock_guard lock(resultsLock);
    results[name] = value;
}

void BM_RsaPrivateDecrypt(benchmark::State& state) {
    static const auto keys = ServerKeys::LoadOrCreate(WispmarshTest::SharedKeyFile());
    static const std::string cipher = keys.Encrypt("0123456789abcdef0123456789abcdef");
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys.Decrypt(cipher));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["ops_per_s"] = benchmark::Counter(
            static_cast<double>(state.iterations() * state.threads()), benchmark::Counter::kIsRate);
    }
}

void BM_ServerFlows(benchmark::State& state) {
    const auto transport = state.range(0) == 0 ? Transport::Tcp : Transport::Udp;
    WispmarshTest::TestServer server([](ServerConfig& c) {
        c.threads = ServerThreads();
        c.handshakesPerSecond = 1e6;  // every simulated client shares one address
    });
    double flowsPerSecond = 0;
    for (auto _ : state) {
        LoadOptions options;
        options.transport = transport;
        options.port = server.Port();
        options.clients = 512;
        options.flows = 10000;
        options.returning = 0.5;
        const auto summary = LoadRun(options).Run();
        if (summary.failed > 0) {
            state.SkipWithError(("failed flows: " + summary.firstError).c_str());
            return;
        }
        flowsPerSecond = summary.flowsPerSecond;
        state.counters["p50_ms"] = summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.5);
        state.counters["p99_ms"] = summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.99);
    }
    state.counters["flows_per_s"] = flowsPerSecond;
    Record(transport == Transport::Tcp ? "tcp" : "udp", flowsPerSecond);
}

}  // namespace

BENCHMARK(BM_RsaPrivateDecrypt)->Threads(1)->UseRealTime();
BENCHMARK(BM_ServerFlows)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// RSA-2048 private-key decrypts per second on `threads` threads for about a second, measured
// like `openssl speed -multi threads rsa2048` measures signing.
double RsaOpsPerSecond(int threads) {
    static const auto keys = ServerKeys::LoadOrCreate(WispmarshTest::SharedKeyFile());
    const std::string cipher = keys.Encrypt("0123456789abcdef0123456789abcdef");
    std::atomic<int64_t> ops{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                benchmark::DoNotOptimize(keys.Decrypt(cipher));
                ++ops;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (auto& t : workers) t.join();
    return static_cast<double>(ops.load()) /
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv) {
    ServerLog::SetLevel(ServerLogLevel::Error);
    Vantorel::Wispmarsh::Connectors::IoThreads::SetThreadCount(static_cast<size_t>(ServerThreads()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::lock_guard lock(resultsLock);
    if (results.empty()) {
        return 0;
    }
    const int threads = ServerThreads();
    const double rsa = RsaOpsPerSecond(threads);
    std::printf("\nRSA-2048 private-key decrypts on %d threads: %.0f/s (the ceiling: one per flow)\n",
                threads, rsa);
    for (const auto& [name, flows] : results) {
        std::printf("%s: %.0f flows/s = %.0f%% of that ceiling (goal 70%%)\n", name.c_str(), flows,
                    100.0 * flows / rsa);
    }
    return 0;
}
