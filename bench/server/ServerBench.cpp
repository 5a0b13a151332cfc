// Server throughput: whole client flows per second over TCP and UDP against a wispmarsh-server
// process confined to N cores, next to the RSA-2048 private-key operations per second that
// `openssl speed -multi N rsa2048` reports on those same cores. Every flow needs one decrypt
// (create or log in), so that rate is the ceiling; the printed ratio is the share of it the
// server reaches. The simulated clients run in this process on the other cores, so they do not
// eat into the server's.
//
// The machine is a guest on a shared host: its speed drifts by several percent within a
// minute, and its cores run slower while its other cores are busy (they share the host's
// physical cores and power). So the ceiling is measured just before and just after each run,
// each run is compared with the mean of the two, and it is measured twice: with the client
// cores kept as busy as the simulated clients kept them during the run (the like-for-like
// figure), and with the client cores idle. Without `openssl` on the machine, N threads of the
// server's own decrypt stand in for it. A decrypt thread on a spare core counts during each run
// as well: the same moment, the same load on its neighbours.
//
//   bench_server [--cores N] [--runs R] [--tcp-flows F] [--udp-flows F] [--clients C]
//                [--threads T] [--transport tcp|udp|both]
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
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
    int runs = 5;
    int64_t tcpFlows = 40000;
    int64_t udpFlows = 20000;
    // Enough that no server loop runs out of work while its clients wait on their own side.
    int32_t clients = 1024;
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
        std::vector<std::string> args = {WISPMARSH_SERVER_BIN, "--host", "127.0.0.1", "--port",
                                         std::to_string(port), "--dataDir", dir.string(), "--logLevel",
                                         "error",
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

// CPU seconds this process has used so far (all its threads).
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps each of the given cores busy for `share` of every 2 ms, as the simulated clients kept
// them, while a ceiling is measured.
class NeighbourLoad {
public:
    NeighbourLoad(int firstCore, int count, double share) {
        if (share <= 0) {
            return;
        }
        const auto period = std::chrono::microseconds(2000);
        const auto busy = std::chrono::duration_cast<std::chrono::nanoseconds>(period * std::min(share, 1.0));
        for (int i = 0; i < count; ++i) {
            _threads.emplace_back([this, core = firstCore + i, period, busy] {
                const cpu_set_t one = Cpus(core, 1);
                sched_setaffinity(0, sizeof one, &one);
                auto slice = std::chrono::steady_clock::now();
                while (!_stop.load(std::memory_order_relaxed)) {
                    while (std::chrono::steady_clock::now() < slice + busy) {
                    }
                    slice += period;
                    std::this_thread::sleep_until(slice);
                }
            });
        }
    }
    ~NeighbourLoad() {
        _stop = true;
        for (auto& t : _threads) t.join();
    }
    NeighbourLoad(const NeighbourLoad&) = delete;
    NeighbourLoad& operator=(const NeighbourLoad&) = delete;

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

// What every ceiling thread decrypts, again and again.
std::string CipherText(const ServerKeys& keys) {
    return keys.Encrypt("0123456789abcdef0123456789abcdef");
}

void DecryptOrExit(const ServerKeys& keys, const std::string& cipher) {
    if (!keys.Decrypt(cipher)) {
        std::fprintf(stderr, "decrypt failed\n");
        std::exit(1);
    }
}

// RSA-2048 private-key decrypts per second, one thread per core of the set, over a second;
// measured like `openssl speed -multi N rsa2048` measures signing.
double RsaOpsPerSecond(const ServerKeys& keys, const cpu_set_t& cpus, int threads) {
    const std::string cipher = CipherText(keys);
    std::atomic<int64_t> ops{0};
    std::atomic<bool> counting{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            sched_setaffinity(0, sizeof cpus, &cpus);
            while (!stop.load(std::memory_order_relaxed)) {
                DecryptOrExit(keys, cipher);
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

// One decrypt thread on a core that neither the server nor the clients use, counting while a
// run goes on: what a core of this machine does at the same moment, under the same load on its
// neighbours. The server's cores times that rate is the run's own ceiling.
class SpareCoreDecrypts {
public:
    SpareCoreDecrypts(const ServerKeys& keys, int core) : _cipher(CipherText(keys)) {
        _thread = std::thread([this, &keys, core] {
            const cpu_set_t one = Cpus(core, 1);
            sched_setaffinity(0, sizeof one, &one);
            const auto warm = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (!_stop.load(std::memory_order_relaxed)) {
                timespec cpu{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
                _cpuSeconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
                DecryptOrExit(keys, _cipher);
                const auto now = std::chrono::steady_clock::now();
                if (now >= warm) {
                    if (_ops == 0) {
                        _start = now;
                    }
                    ++_ops;
                    _end = now;
                }
            }
        });
    }
    // Decrypts per second since the warm-up.
    double Stop() {
        _stop = true;
        _thread.join();
        _stopped = true;
        const double seconds = std::chrono::duration<double>(_end - _start).count();
        return _ops > 1 && seconds > 0 ? static_cast<double>(_ops - 1) / seconds : 0;
    }
    ~SpareCoreDecrypts() {
        if (!_stopped) Stop();
    }
    // The CPU time the thread has used, which is not the clients'.
    double CpuSeconds() const { return _cpuSeconds.load(); }

private:
    std::string _cipher;
    std::atomic<bool> _stop{false};
    bool _stopped = false;
    std::atomic<double> _cpuSeconds{0};
    int64_t _ops = 0;
    std::chrono::steady_clock::time_point _start, _end;
    std::thread _thread;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What `openssl speed -multi N rsa2048` reports for signs per second on the given cores over a
// second; 0 when the tool is not there.
double OpensslSpeed(const cpu_set_t& cpus, int threads) {
    cpu_set_t own;
    sched_getaffinity(0, sizeof own, &own);
    sched_setaffinity(0, sizeof cpus, &cpus);
    const std::string command =
        "openssl speed -multi " + std::to_string(threads) + " -seconds 1 rsa2048 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    sched_setaffinity(0, sizeof own, &own);
    if (!pipe) {
        return 0;
    }
    double signs = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        double signTime = 0, verifyTime = 0, verifies = 0;
        if (std::sscanf(line, "rsa 2048 bits %lfs %lfs %lf %lf", &signTime, &verifyTime, &signs, &verifies) ==
            4) {
            break;
        }
        signs = 0;
    }
    pclose(pipe);
    return signs;
}

struct Run {
    double flows;
    double ceiling;       // private-key operations per second with the client cores as busy as in the run
    double idleCeiling;   // the same with the client cores idle
    double clientShare;   // how busy the simulated clients kept their cores
    double spareCeiling;  // the server's cores times one spare core's rate during the run; 0: no spare core
};

struct Machine {
    const ServerKeys& keys;
    cpu_set_t serverCpus;
    int cores;
    int clientFirst;
    int clientCores;
    int spareCore;  // -1 when every core is taken
    bool openssl;   // whether `openssl speed` runs here

    double Ceiling(double share) const {
        NeighbourLoad neighbours(clientFirst, clientCores, share);
        const double signs = openssl ? OpensslSpeed(serverCpus, cores) : 0;
        return signs > 0 ? signs : RsaOpsPerSecond(keys, serverCpus, cores);
    }
};

// Each run against one fresh server, with the ceiling measured around it.
std::vector<Run> Flows(const Settings& s, Transport transport, const Machine& machine) {
    const auto dir = WispmarshTest::TempDir("bench-server");
    std::filesystem::copy_file(WispmarshTest::SharedKeyFile(), dir / "server-key.pem");
    std::filesystem::permissions(dir / "server-key.pem",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const int port = FreePort();
    const char* name = transport == Transport::Tcp ? "tcp" : "udp";
    std::vector<Run> runs;
    {
        ServerProcess server(dir, port, machine.serverCpus, s.threads);
        LoadOptions options;
        options.transport = transport;
        options.port = port;
        options.clients = s.clients;
        options.returning = 0.5;
        // How busy the clients keep their cores, learnt from a short run before the first.
        auto measured = [&](int64_t flows, double& share, const SpareCoreDecrypts* spare) {
            options.flows = flows;
            options.warmupFlows = flows / 8;
            const double cpu = ProcessCpuSeconds() - (spare ? spare->CpuSeconds() : 0);
            const auto start = std::chrono::steady_clock::now();
            auto summary = LoadRun(options).Run();
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double used = ProcessCpuSeconds() - (spare ? spare->CpuSeconds() : 0) - cpu;
            share = std::clamp(used / (wall * machine.clientCores), 0.0, 1.0);
            return summary;
        };
        double share = 0;
        measured((transport == Transport::Tcp ? s.tcpFlows : s.udpFlows) / 8, share, nullptr);
        for (int run = 0; run < s.runs; ++run) {
            const double before = machine.Ceiling(share);
            const double idleBefore = machine.Ceiling(0);
            std::optional<SpareCoreDecrypts> spare;
            if (machine.spareCore >= 0) {
                spare.emplace(machine.keys, machine.spareCore);
            }
            const auto summary = measured(transport == Transport::Tcp ? s.tcpFlows : s.udpFlows, share,
                                          spare ? &*spare : nullptr);
            const double spareCeiling = spare ? spare->Stop() * machine.cores : 0;
            const double idle = (idleBefore + machine.Ceiling(0)) / 2;
            const double ceiling = (before + machine.Ceiling(share)) / 2;
            std::printf(
                "  %s run %d: %.0f flows/s = %.0f%% of %.0f RSA ops/s with the client cores %.0f%% busy "
                "(%.0f%% of %.0f with them idle); %lld ok, %lld failed; flow p50 %.1f ms p99 %.1f ms\n",
                name, run + 1, summary.flowsPerSecond, 100.0 * summary.flowsPerSecond / ceiling, ceiling,
                100.0 * share, 100.0 * summary.flowsPerSecond / idle, idle,
                static_cast<long long>(summary.ok), static_cast<long long>(summary.failed),
                summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.5),
                summary.Quantile(&Wispmarsh::LoadGen::FlowTimings::total, 0.99));
            if (spareCeiling > 0) {
                std::printf(
                    "    during it, %d x one decrypt thread on spare core %d: %.0f decrypts/s, %.0f%%\n",
                    machine.cores, machine.spareCore, spareCeiling,
                    100.0 * summary.flowsPerSecond / spareCeiling);
            }
            std::fflush(stdout);
            if (summary.failed > 0) {
                std::printf("  first error: %s\n", summary.firstError.c_str());
            }
            runs.push_back({summary.flowsPerSecond, ceiling, idle, share, spareCeiling});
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
        if (key == "--cores")
            s.cores = std::stoi(value);
        else if (key == "--threads")
            s.threads = std::stoi(value);
        else if (key == "--runs")
            s.runs = std::max(1, std::stoi(value));
        else if (key == "--tcp-flows")
            s.tcpFlows = std::stoll(value);
        else if (key == "--udp-flows")
            s.udpFlows = std::stoll(value);
        else if (key == "--clients")
            s.clients = std::stoi(value);
        else if (key == "--transport")
            s.transport = value;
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
    const Machine host{keys,
                       serverCpus,
                       cores,
                       cores,
                       clientCores,
                       cores + clientCores < machine ? cores + clientCores : -1,
                       OpensslSpeed(serverCpus, cores) > 0};
    std::vector<std::pair<std::string, std::vector<Run>>> results;
    if (s.transport == "both" || s.transport == "tcp") {
        results.emplace_back("tcp", Flows(s, Transport::Tcp, host));
    }
    if (s.transport == "both" || s.transport == "udp") {
        results.emplace_back("udp", Flows(s, Transport::Udp, host));
    }
    std::printf(
        "\nceiling: RSA-2048 private-key operations on %d cores (one per flow), %s, around each run\n", cores,
        host.openssl ? "openssl speed -multi N rsa2048" : "the server's decrypt on N threads");
    for (const auto& [name, runs] : results) {
        std::vector<double> flows, ceilings, ratios, idleRatios, shares, spareRatios;
        for (const auto& r : runs) {
            flows.push_back(r.flows);
            ceilings.push_back(r.ceiling);
            ratios.push_back(r.flows / r.ceiling);
            idleRatios.push_back(r.flows / r.idleCeiling);
            shares.push_back(r.clientShare);
            if (r.spareCeiling > 0) {
                spareRatios.push_back(r.flows / r.spareCeiling);
            }
        }
        std::printf(
            "%s: %.0f flows/s against %.0f ops/s: %.0f%% of the ceiling with the client cores as busy as "
            "in the runs (%.0f%%), %.0f%% of it with them idle (medians of %d runs; goal 70%%)\n",
            name.c_str(), Median(flows), Median(ceilings), 100.0 * Median(ratios), 100.0 * Median(shares),
            100.0 * Median(idleRatios), s.runs);
        if (!spareRatios.empty()) {
            std::printf("  against the server's decrypt on the spare core during each run: %.0f%%\n",
                        100.0 * Median(spareRatios));
        }
    }
    return 0;
}
