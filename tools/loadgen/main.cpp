// wispmarsh-loadgen: many simulated game clients against one server, each running the whole
// flow (connect, ServerTime, StartSecureCall, create or log in, position, boards, Disconnect).
#include <cstdio>
#include <cstring>
#include <string>

#include "net/connectors/IoThreads.h"
#include "tools/loadgen/LoadRun.h"

using namespace Wispmarsh::LoadGen;

namespace {

// The stream is a parameter because the same text serves two outcomes: asked-for help goes to
// stdout with status 0, and after a bad command line it follows the error on stderr with status 2.
void Usage(FILE* out) {
    std::fputs(
        "usage: wispmarsh-loadgen [options]\n"
        "  --host ADDRESS        server address (default 127.0.0.1)\n"
        "  --port PORT           server port (default 27800)\n"
        "  --transport tcp|udp|both  (default tcp; both: flows take each in turn)\n"
        "  --udp-port PORT       where UDP flows go, e.g. a relay (default: --port)\n"
        "  --clients N           flows in flight at once (default 64)\n"
        "  --flows N             stop after N flows (default 2000; 0 with --duration)\n"
        "  --duration SECONDS    stop after this long\n"
        "  --warmup N            run N flows first without counting them (default 0)\n"
        "  --returning SHARE     share of flows that log in again with a known player (default 0.5)\n"
        "  --players N           once N players exist, every flow logs one in again (default: no cap)\n"
        "  --rest MS             a player's next visit starts at least MS after its last (default 0)\n"
        "  --acks FILE           write what the server's replies confirmed, per player\n"
        "  --io-threads N        client socket threads (default 4)\n"
        "  --proof TEXT          the server's createPlayerProof\n"
        "  --log-mask BITS       connector log categories (4096: errors, 1: connection)\n",
        out);
}

}  // namespace

// Turns the command line into LoadOptions, runs one LoadRun to its end and reports it. The exit
// status is meant for scripts: 0 for a run without losses, 1 when flows were lost or none
// succeeded, 2 when the arguments were bad or the acks file could not be written.
int main(int argc, char** argv) {
    LoadOptions options;
    options.port = 27800;
    size_t ioThreads = 4;
    std::string acksFile;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string flag = argv[i];
            // Tested before the check for a value, since help is the one option that stands alone.
            if (flag == "--help" || flag == "-h") {
                Usage(stdout);
                return 0;
            }
            // This comes before the flag's name is looked at, so an unknown flag in last place is
            // reported as needing a value.
            if (i + 1 >= argc) {
                throw std::invalid_argument(flag + " needs a value");
            }
            // The next argument is taken whatever it looks like: "--host --port" makes "--port"
            // the host.
            const std::string value = argv[++i];
            if (flag == "--host")
                options.host = value;
            else if (flag == "--port")
                options.port = std::stoi(value);
            else if (flag == "--transport") {
                if (value != "tcp" && value != "udp" && value != "both")
                    throw std::invalid_argument("--transport is tcp, udp or both");
                // "both" leaves Tcp here, which has no effect: Launch ignores transport while
                // bothTransports is set and picks by whether the count of started flows is even.
                options.transport = value == "udp" ? Transport::Udp : Transport::Tcp;
                options.bothTransports = value == "both";
            } else if (flag == "--udp-port")
                options.udpPort = std::stoi(value);
            else if (flag == "--players")
                options.maxPlayers = std::max<int64_t>(0, std::stoll(value));
            else if (flag == "--rest")
                options.restMs = std::max(0.0, std::stod(value));
            else if (flag == "--acks")
                acksFile = value;
            else if (flag == "--clients")
                options.clients = std::stoi(value);
            else if (flag == "--flows")
                options.flows = std::stoll(value);
            else if (flag == "--duration")
                options.durationSeconds = std::stod(value);
            else if (flag == "--warmup")
                options.warmupFlows = std::max<int64_t>(0, std::stoll(value));
            else if (flag == "--returning")
                options.returning = std::stod(value);
            else if (flag == "--io-threads")
                ioThreads = static_cast<size_t>(std::stoul(value));
            else if (flag == "--proof")
                options.createPlayerProof = value;
            else if (flag == "--log-mask")
                options.logLevel = std::stoi(value);
            else
                throw std::invalid_argument("unknown option " + flag);
        }
        // flows starts at 2000, so "--duration 60" alone ends at 60 s or 2000 counted flows,
        // whichever comes first. Only "--flows 0 --duration 60" runs on time alone.
        if (options.clients < 1 || (options.flows <= 0 && options.durationSeconds <= 0)) {
            throw std::invalid_argument("need --clients >= 1 and a positive --flows or --duration");
        }
    } catch (const std::exception& e) {
        // Also reached when std::stoi and its relatives reject a number, as their exceptions
        // derive from std::exception.
        std::fprintf(stderr, "wispmarsh-loadgen: %s\n", e.what());
        Usage(stderr);
        return 2;
    }
    Vantorel::Wispmarsh::Connectors::IoThreads::SetThreadCount(ioThreads);
    // Progress goes to stderr so that stdout holds just the header and the report. Run calls this
    // with its lock released, so slow output does not hold up completing flows.
    options.progress = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    std::printf("%s x %d clients against %s:%d\n",
                options.bothTransports                ? "tcp+udp"
                : options.transport == Transport::Udp ? "udp"
                                                      : "tcp",
                options.clients, options.host.c_str(), options.port);
    // Blocks until no flow is in flight and no launch is pending. The summary is returned by
    // value, so it outlives the temporary LoadRun.
    const LoadSummary summary = LoadRun(options).Run();
    std::fputs(summary.Report().c_str(), stdout);
    // Done after the report, so a file that cannot be written costs only the acks, though its
    // status 2 then replaces the run's own result.
    if (!acksFile.empty()) {
        try {
            WriteAcks(acksFile, summary.players);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "wispmarsh-loadgen: %s\n", e.what());
            return 2;
        }
    }
    // failed includes warm-up losses while ok leaves warm-up successes out: with 100 warm-up and
    // 2000 counted flows, one loss during warm-up gives 2000 ok, 1 failed and status 1.
    return summary.ok > 0 && summary.failed == 0 ? 0 : 1;
}
