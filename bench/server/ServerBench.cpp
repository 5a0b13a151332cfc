// Server throughput: whole client flows per second over TCP and UDP against a wispmarsh-server
// process confined to N cores, next to the RSA-2048 private-key decrypts per second that N
// threads reach on those same cores. Every flow needs one decrypt (create or log in), so that
// rate is the ceiling; the printed ratio is the share of it the server reaches. The simulated
// clients run in this process on the other cores, so they do not eat into the server's. The
// machine's speed drifts (shared hosts), so the ceiling is measured again just before and just
// after each run and each run is compared with the mean of the two; `openssl speed` on the same cores is printed alongside.
//
//   bench_server [--cores N] [--runs R] [--tcp-flows F] [--udp-flows F] [--clients C]
//                [--threads T] [--transport tcp|udp|both]
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/connectors/IoThreads.h"
#include "server/ServerKeys.h"
#include "tests/connectors/TestServer.h"
#include "tools/loadgen/LoadRun.h"

namespace {

using Wispmarsh::LoadGen::LoadOptions;
using Wispmarsh::LoadGen::LoadRun;
using Wispmarsh::LoadGen::Transport;
using Wispmarsh::Server::ServerKeys;

struct Settings {
    int cores = 0;    // server cores; 0: half the machine
    int threads = 0;  // server worker threads; 0: the server's default (one per core it may use)
    int runs = 3;
    int64_t tcpFlows = 40000;
    int64_t udpFlows = 20000;
    int32_t clients = 512;
    std::string transport = "both";
};

cpu_set_t Cpus(int first, int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = first; i < first + count; ++i) {
        CPU_SET(i, &set);
    }
    return set;
}

// A port free for both TCP and UDP, for the server to take.
int FreePort() {
    asio::io_context io;
    for (int attempt = 0; attempt < 50; ++attempt) {
        asio::ip::tcp::acceptor tcp(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        const auto port = tcp.local_endpoint().port();
        std::error_code ec;
        asio::ip::udp::socket udp(io);
        udp.open(asio::ip::udp::v4(), ec);
        udp.bind(asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (!ec) {
            return port;
        }
    }
    throw std::runtime_error("no free port");
}

class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& dir, int port, const cpu_set_t& cpus, int threads) {
        std::vector<std::string> args = {WISPMARSH_SERVER_BIN,
                                         "--host", "127.0.0.1",
                                         "--port", std::to_string(port),
                                         "--dataDir", dir.string(),
                                         "--logLevel", "error",
                                         // every simulated client shares one address
                                         "--handshakesPerSecond", "1000000"};
        if (threads > 0) {
            args.insert(args.end(), {"--threads", std::to_string(threads)});
        }
        _pid = fork();
        if (_pid == 0) {
            sched_setaffinity(0, sizeof cpus, &cpus);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Ready once it accepts a connection.
        asio::io_context io;
        for (int i = 0; i < 200; ++i) {
            asio::ip::tcp::socket probe(io);
            std::error_code ec;
            probe.connect({asio::ip::address_v4::loopback(), static_cast<uint16_t>(port)}, ec);
            if (!ec) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("the server did not start");
    }
    ~ServerProcess() {
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
    }

private:
    pid_t _pid = -1;
};

// RSA-2048 private-key decrypts per second, one thread per core of the set, over a second;
// measured like `openssl speed -multi N rsa2048` measures signing.
double RsaOpsPerSecond(const ServerKeys& keys, const cpu_set_t& cpus, int threads) {
    const std::string cipher = keys.Encrypt("0123456789abcdef0123456789abcdef");
    std::atomic<int64_t> ops{0};
    std::atomic<bool> counting{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            sched_setaffinity(0, sizeof cpus, &cpus);
            while (!stop.load(std::memory_order_relaxed)) {
                if (!keys.Decrypt(cipher)) {
                    std::fprintf(stderr, "decrypt failed\n");
                    std::exit(1);
                }
                if (counting.load(std::memory_order_relaxed)) {
                    ops.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    // Idle cores run slower for a moment: a warm-up first, then one second counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    counting = true;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    counting = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    for (auto& t : workers) t.join();
    return static_cast<double>(ops.load()) / seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What `openssl speed -multi N rsa2048` reports for signs per second on the given cores; 0 when
// the tool is not there.
double OpensslSpeed(const cpu_set_t& cpus, int threads) {
    cpu_set_t own;
    sched_getaffinity(0, sizeof own, &own);
    sched_setaffinity(0, sizeof cpus, &cpus);
    const std::string command =
        "openssl speed -multi " + std::to_string(threads) + " -seconds 2 rsa2048 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    sched_setaffinity(0, sizeof own, &own);
    if (!pipe) {
        return 0;
    }
    double signs = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        double signTime = 0, verifyTime = 0, verifies = 0;
        if (std::sscanf(line, "rsa 2048 bits %lfs %lfs %lf %lf", &signTime, &verifyTime, &signs, &verifies) == 4) {
            break;
        }
        signs = 0;
    }
    pclose(pipe);
    return signs;
}

struct Run {
    double flows;
    double ceiling;  // decrypts per second, the mean of just before and just after
};

// Each run against one fresh server, with the ceiling measured around it.
std::vector<Run> Flows(const Settings& s, Transport transport, const ServerKeys& keys, const cpu_set_t& serverCpus,
                       int cores) {
    const auto dir = WispmarshTest::TempDir("bench-server");
    std::filesystem::copy_file(WispmarshTest::SharedKeyFile(), dir / "server-key.pem");
    std::filesystem::permissions(dir / "server-key.pem",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const int port = FreePort();
    std::vector<Run> runs;
    {
        ServerProcess server(dir, port, serverCpus, s.threads);
        for (int run = 0; run < s.runs; ++run) {
            const double before = RsaOpsPerSecond(keys, serverCpus, cores);
            LoadOptions options;
            options.transport = transport;
            options.port = port;
            options.clients = s.clients;
            options.flows = transport == Transport::Tcp ? s.tcpFlows : s.udpFlows;
            options.warmupFlows = options.flows / 8;
            options.returning = 0.5;
            const auto summary = LoadRun(options).Run();
            const double ceiling = (before + RsaOpsPerSecond(keys, serverCpus, cores)) / 2;
            const char* name = transport == Transport::Tcp ? "tcp" : "udp";
            std::printf("  %s run %d: %.0f flows/s = %.0f%% of %.0f decrypts/s (%lld ok, %lld failed), flow p50 %.1f ms "
                        "p99 %.1f ms\n",
                        name, run + 1, summary.flowsPerSecond, 100.0 * summary.flowsPerSecond / ceiling, ceiling,
                        static_cast<long long>(summary.ok), static_cast<long long>(summary.failed),
                        summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.5),
                        summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.99));
            std::fflush(stdout);
            if (summary.failed > 0) {
                std::printf("  first error: %s\n", summary.firstError.c_str());
            }
            runs.push_back({summary.flowsPerSecond, ceiling});
        }
    }
    std::filesystem::remove_all(dir);
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--cores") s.cores = std::stoi(value);
        else if (key == "--threads") s.threads = std::stoi(value);
        else if (key == "--runs") s.runs = std::max(1, std::stoi(value));
        else if (key == "--tcp-flows") s.tcpFlows = std::stoll(value);
        else if (key == "--udp-flows") s.udpFlows = std::stoll(value);
        else if (key == "--clients") s.clients = std::stoi(value);
        else if (key == "--transport") s.transport = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    const int machine = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const int cores = s.cores > 0 ? std::min(s.cores, machine - 1) : std::max(1, machine / 2);
    const int clientCores = std::min(cores, machine - cores);
    const cpu_set_t serverCpus = Cpus(0, cores);
    const cpu_set_t clientCpus = Cpus(cores, clientCores);
    // Every thread started from here on (the client sockets' threads too) stays off the
    // server's cores.
    sched_setaffinity(0, sizeof clientCpus, &clientCpus);
    Vantorel::Wispmarsh::Connectors::IoThreads::SetThreadCount(static_cast<size_t>(clientCores));
    Wispmarsh::Server::ServerLog::SetLevel(Wispmarsh::Server::ServerLogLevel::Error);
    std::printf("server on cores 0-%d (%s worker threads), %d clients on cores %d-%d\n", cores - 1,
                s.threads > 0 ? std::to_string(s.threads).c_str() : "default", s.clients, cores,
                cores + clientCores - 1);

    const auto keys = ServerKeys::LoadOrCreate(WispmarshTest::SharedKeyFile());
    std::vector<std::pair<std::string, std::vector<Run>>> results;
    if (s.transport == "both" || s.transport == "tcp") {
        results.emplace_back("tcp", Flows(s, Transport::Tcp, keys, serverCpus, cores));
    }
    if (s.transport == "both" || s.transport == "udp") {
        results.emplace_back("udp", Flows(s, Transport::Udp, keys, serverCpus, cores));
    }
    const double openssl = OpensslSpeed(serverCpus, cores);
    std::printf("\nceiling: RSA-2048 private-key decrypts on %d threads on the server's %d cores (one per flow)", cores,
                cores);
    if (openssl > 0) {
        std::printf("; openssl speed -multi %d rsa2048 on those cores now: %.0f signs/s", cores, openssl);
    }
    std::printf("\n");
    for (const auto& [name, runs] : results) {
        std::vector<double> flows, ceilings, ratios;
        for (const auto& r : runs) {
            flows.push_back(r.flows);
            ceilings.push_back(r.ceiling);
            ratios.push_back(r.flows / r.ceiling);
        }
        std::printf("%s: %.0f flows/s against %.0f decrypts/s: %.0f%% of the ceiling (median of %d runs; goal 70%%)\n",
                    name.c_str(), Median(flows), Median(ceilings), 100.0 * Median(ratios), s.runs);
    }
    return 0;
}
