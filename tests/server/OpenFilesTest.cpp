// wispmarsh-server as a process short of open files: it raises its limit and fits its
// connection limit to it, and when the system still runs out, accepting pauses (no busy loop,
// no flood of log lines) and resumes once files are free again. The port it bound is read from
// its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "net/connectors/testing/ClientFlow.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

// Runs the server binary as a child process with its log in a temporary directory. A test reads
// what it needs from outside, from the log and from /proc, and the destructor kills the child and
// removes the directory.
class LoggedServer {
public:
    // soft, hard: the open-file limits it starts with (0: inherited).
    explicit LoggedServer(rlim_t soft = 0, rlim_t hard = 0) : _dir(WispmarshTest::TempDir("files")) {
        _log = _dir / "server.log";
        _pid = fork();
        if (_pid == 0) {
            // Set in the child after the fork, so the test process keeps its own limits; the
            // limits carry over to the program started below.
            if (soft != 0) {
                const rlimit limit{soft, hard};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            // The started program inherits this redirection, so its log lands in the file. The
            // child leaves with _exit on failure, so that it does not run the test process's exit
            // handlers.
            if (!std::freopen(_log.c_str(), "w", stderr)) _exit(126);
            // Points the home directory at the temporary one, so files the server derives from it
            // do not land in the user's own.
            setenv("HOME", _dir.c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            execl(WISPMARSH_SERVER_BIN, WISPMARSH_SERVER_BIN, "--host", "127.0.0.1", "--port", "0",
                  "--threads", "2", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~LoggedServer() {
        // After a failed fork the pid is -1, and kill would then signal every process the user may
        // reach.
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            // Reaps the child and makes sure it is gone before its directory is removed.
            waitpid(_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    std::string Log() const {
        std::ifstream in(_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The port from its "listening on" line; 0 if it did not come.
    int Port() const {
        const std::regex listening("listening on 127\\.0\\.0\\.1 port ([0-9]+)");
        // Up to 1000 tries 10 ms apart, so about ten seconds for the server to start.
        for (int i = 0; i < 1000; ++i) {
            std::smatch match;
            const std::string log = Log();
            if (std::regex_search(log, match, listening)) {
                return std::stoi(match[1]);
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(_pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // The process name stands in parentheses and may itself contain spaces or brackets, so
        // counting starts after the last closing one. The first field read there is number 3; 14
        // and 15 are user and system time in clock ticks. At 100 ticks a second, 150 ticks are 1.5
        // seconds.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stoll(field);
            if (i == 15) system = std::stoll(field);
        }
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    size_t OpenFiles() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator("/proc/" + std::to_string(_pid) + "/fd")) {
            ++n;
        }
        return n;
    }
    // Changes the limit of the running server. The current limits are read first so that the hard
    // one stays as it is; a soft limit above it is refused and gives false.
    bool SetSoftLimit(rlim_t soft) const {
        rlimit limit{};
        if (prlimit(_pid, RLIMIT_NOFILE, nullptr, &limit) != 0) return false;
        limit.rlim_cur = soft;
        return prlimit(_pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
    }

private:
    std::filesystem::path _dir;
    std::filesystem::path _log;
    pid_t _pid = -1;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool FlowWorks(int port) {
    ClientFlow::Options o;
    o.transport = Transport::Tcp;
    o.port = port;
    const auto result = ClientFlow::Run(o, 8000);
    EXPECT_TRUE(result.ok) << result.error;
    return result.ok;
}

TEST(OpenFiles, ConnectionLimitFitsTheRaisedLimit) {
    LoggedServer server(128, 256);
    const int port = server.Port();
    ASSERT_NE(port, 0) << server.Log();
    const std::string log = server.Log();
    EXPECT_NE(log.find("open-file limit raised from 128 to 256"), std::string::npos) << log;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("maxConnections lowered from 10000 to ([0-9]+)")))
        << log;
    const int allowed = std::stoi(match[1]);
    // At least 64 files of the 256 stay free for other uses than connections, so at most 192 are
    // allowed.
    EXPECT_GT(allowed, 64);
    EXPECT_LE(allowed, 256 - 64);
    // More clients than that: the rest are refused, and the server never runs out of files.
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> clients;
    // Errors are ignored here: whether a surplus client sees a failed connect or a connection
    // closed soon after does not matter, only what the server logs.
    for (int i = 0; i < allowed + 40; ++i) {
        clients.push_back(std::make_unique<tcp::socket>(io));
        std::error_code ec;
        clients.back()->connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)), ec);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Count(server.Log(), "accept failed"), 0u) << server.Log();
    // Gives the places back, so that a normal client can get in again.
    clients.clear();
    EXPECT_TRUE(FlowWorks(port));
}

TEST(OpenFiles, OutOfFilesAcceptingPausesAndResumes) {
    LoggedServer server;
    const int port = server.Port();
    ASSERT_NE(port, 0) << server.Log();
    // Leaves room for two more files than are open now, so 50 clients are sure to exhaust it.
    const rlim_t tight = server.OpenFiles() + 2;
    ASSERT_TRUE(server.SetSoftLimit(tight));
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<tcp::socket>(io));
        std::error_code ec;
        clients.back()->connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)), ec);
    }
    // Connections wait in the backlog; the server waits too instead of retrying flat out.
    const double cpuBefore = server.CpuSeconds();
    // A thread retrying without a pause would use close to 1.5 seconds of CPU in this time, well
    // above the half second allowed.
    std::this_thread::sleep_for(1500ms);
    const double cpu = server.CpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, 0.5) << "seconds of CPU in 1.5 s out of files";
    const std::string log = server.Log();
    EXPECT_GE(Count(log, "accept failed: Too many open files"), 1u) << log;
    // Few lines for the whole wait, so failures are neither hidden nor logged in a flood.
    EXPECT_LE(Count(log, "accept failed"), 3u) << log.substr(0, 2000);
    // Raised while the clients are still connected; the flow afterwards only works if accepting
    // has resumed by itself.
    ASSERT_TRUE(server.SetSoftLimit(4096));
    clients.clear();
    EXPECT_TRUE(FlowWorks(port));
}

}  // namespace
