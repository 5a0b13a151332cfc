// wispmarsh-soak: the parts of a long load run that are not the load itself.
//   relay  a lossy UDP relay in front of a server (LossyRelay.h); runs until SIGINT/SIGTERM,
//          then prints what it passed and dropped
//   check  lays a load run's confirmed changes against a stopped server's database
//          (AckCheck.h); exit status 0 when none is lost, 1 otherwise
// tools/soak/soak.sh runs the whole soak with them.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/soak/AckCheck.h"
#include "tools/soak/LossyRelay.h"

using namespace Wispmarsh::Soak;

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when the text follows an
// error.
void Usage(FILE* out) {
    std::fputs(
        "usage: wispmarsh-soak relay --server-port PORT [--port PORT] [--loss PERCENT] [--jitter MS]\n"
        "                            [--delay MS] [--seed N] [--idle SECONDS]\n"
        "       wispmarsh-soak check --db FILE --acks FILE\n"
        "relay: drops PERCENT of the datagrams each way (default 10) and holds the rest back\n"
        "       by MS (default 1) plus up to --jitter MS (default 20); prints its port, then runs\n"
        "       until SIGINT or SIGTERM.\n"
        "check: exit status 0 when every confirmed change is in the database, 1 when not.\n",
        out);
}

// Reads flags and values in pairs, checks them, then keeps the relay alive on this thread's stack
// until a signal comes. A flag given twice keeps its last value; one not given keeps the default
// from RelayOptions.
int Relay(const std::vector<std::string>& args) {
    RelayOptions options;
    for (size_t i = 0; i < args.size(); i += 2) {
        // An odd count leaves the last flag alone: with "--port 5 --seed", i is 2 and i + 1 equals
        // the size 3, so "--seed" is reported before args[i + 1] is read past the end.
        if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
        const auto& flag = args[i];
        const auto& value = args[i + 1];
        if (flag == "--server-port")
            options.serverPort = static_cast<uint16_t>(std::stoi(value));
        else if (flag == "--port")
            options.port = static_cast<uint16_t>(std::stoi(value));
        else if (flag == "--loss")
            options.dropPercent = std::stod(value);
        else if (flag == "--jitter")
            options.jitterMs = std::stoi(value);
        else if (flag == "--delay")
            options.delayMs = std::stoi(value);
        else if (flag == "--seed")
            options.seed = std::stoull(value);
        else if (flag == "--idle")
            options.idleSeconds = std::stod(value);
        else if (flag == "--host")
            options.host = value;
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    // 0 is the field's default, so it stands for "not given"; an explicit 0 is refused too.
    if (options.serverPort == 0) throw std::invalid_argument("relay needs --server-port");
    if (options.dropPercent < 0 || options.dropPercent > 100 || options.jitterMs < 0 || options.delayMs < 0) {
        throw std::invalid_argument("--loss is 0..100, --jitter and --delay are not negative");
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the mask of the one that creates it. If the relay's thread had these
    // signals unblocked, one could be delivered there and end the process by its default action,
    // before the counts are printed.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the relay's thread starts
    LossyRelay relay(options);
    std::printf("relay on %s port %u to port %u, %.1f%% loss each way, %d+0..%d ms\n", options.host.c_str(),
                relay.Port(), options.serverPort, options.dropPercent, options.delayMs, options.jitterMs);
    // Into a pipe or file stdout is usually block buffered, so without the flush a script waiting
    // for the port would see nothing while sigwait blocks.
    std::fflush(stdout);
    int received = 0;
    // A signal that came since the mask was set is still pending and is taken here at once.
    sigwait(&signals, &received);
    const auto c = relay.Counts();
    std::printf(
        "relay: %lld clients (%lld open), %lld handshakes passed, %lld datagrams forwarded, %lld dropped\n",
        static_cast<long long>(c.clients), static_cast<long long>(c.open),
        static_cast<long long>(c.handshakes), static_cast<long long>(c.forwarded),
        static_cast<long long>(c.dropped));
    return 0;
}

// Both paths are required, in either order; the result becomes the exit status.
int Check(const std::vector<std::string>& args) {
    std::string db;
    std::string acks;
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
        if (args[i] == "--db")
            db = args[i + 1];
        else if (args[i] == "--acks")
            acks = args[i + 1];
        else
            throw std::invalid_argument("unknown option " + args[i]);
    }
    if (db.empty() || acks.empty()) throw std::invalid_argument("check needs --db and --acks");
    const auto result = CheckAcknowledgements(db, Wispmarsh::LoadGen::ReadAcks(acks));
    std::fputs(result.Report().c_str(), stdout);
    // 1 is kept for a failed check; errors that main catches give 2, so a script can tell them
    // apart.
    return result.Passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (args[0] == "relay") return Relay(rest);
        if (args[0] == "check") return Check(rest);
        throw std::invalid_argument("unknown command " + args[0]);
    } catch (const std::invalid_argument& e) {
        // This handler must precede the one for std::exception, its base class, which would
        // otherwise take these too. Bad usage lands here, as does std::stoi on "abc".
        std::fprintf(stderr, "wispmarsh-soak: %s\n", e.what());
        Usage(stderr);
        return 2;
    } catch (const std::exception& e) {
        // Failures at run time, such as the relay's std::system_error, come without the usage
        // text; so does a number too big for std::stoi, which throws std::out_of_range.
        std::fprintf(stderr, "wispmarsh-soak: %s\n", e.what());
        return 2;
    }
}
