// Two game programs against one server, as two players on one machine would run them: headless,
// the bot playing, each a new player. The server is killed in the middle of their play and started
// again over the same database; both go on playing offline, reconnect by themselves, and when they
// are closed their best distances are on the world board, in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OnlineTestSupport.h"
#include "engine/content/Content.h"
#include "net/connectors/testing/ClientFlow.h"

#ifdef WISPMARSH_GAME_BIN
namespace {

using namespace OnlineTest;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game program with the bot playing headless as fast as it goes, its output in a file.
class GameProcess {
public:
    GameProcess(const fs::path& output, int port, int seed) : _output(output) {
        _pid = fork();
        if (_pid == 0) {
            const std::string server = "127.0.0.1:" + std::to_string(port);
            const std::string seedText = std::to_string(seed);
            const std::string content = Engine::Content::DefaultRoot().string();
            unsetenv("WISPMARSH_SERVER_ADDRESS");
            // As fast as it goes, but behind the tests that run beside it and keep to real time.
            if (nice(10) == -1) _exit(125);
            FILE* out = std::freopen(output.c_str(), "w", stdout);
            if (!out || dup2(fileno(stdout), fileno(stderr)) < 0) _exit(126);
            // More runs than the test waits for: it closes the program as a player would.
            execl(WISPMARSH_GAME_BIN, WISPMARSH_GAME_BIN, "--headless", "--fast", "--autoplay", "--runs",
                  "100000", "--seed", seedText.c_str(), "--server", server.c_str(), "--content",
                  content.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~GameProcess() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    std::string Output() const { return ReadAll(_output); }
    bool Logged(const std::string& line) const { return Output().find(line) != std::string::npos; }
    // Distances of the finished runs, in order ("run 3 (Vanilla): 818'', ...").
    std::vector<int> Runs() const {
        std::vector<int> distances;
        const std::string text = Output();
        static const std::regex run(R"(^run \d+ \(\w+\): (\d+)'')", std::regex::multiline);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), run); it != std::sregex_iterator();
             ++it)
            distances.push_back(std::stoi((*it)[1]));
        return distances;
    }
    // Closes the program the way the window's close does; its exit status.
    int Close() {
        kill(_pid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path _output;
    pid_t _pid = -1;
};

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(TwoClients, PlayThroughAServerRestartAndEndOnTheWorldBoardInOrder) {
    const fs::path home = TempHome("two-clients");
    ServerProcess server(home / "server");
    GameProcess first(home / "first.log", server.Port(), 5);
    GameProcess second(home / "second.log", server.Port(), 9);
    const std::vector<GameProcess*> games{&first, &second};
    for (GameProcess* game : games)
        ASSERT_TRUE(WaitFor(
            [game] { return game->Logged("PlayerServer connected via UDP") && !game->Runs().empty(); },
            30000))
            << game->Output();

    // The server goes away in the middle of the play; the games keep playing without it.
    server.Stop(SIGKILL);
    std::vector<std::size_t> runsAtKill, outputAtKill;
    for (GameProcess* game : games) {
        runsAtKill.push_back(game->Runs().size());
        outputAtKill.push_back(game->Output().size());
    }
    for (std::size_t i = 0; i < games.size(); ++i)
        EXPECT_TRUE(WaitFor([&, i] { return games[i]->Runs().size() >= runsAtKill[i] + 2; }, 30000))
            << "runs go on offline";
    server.Start();
    // By the supervision's reconnection or the end screen's connect, whichever comes first.
    for (std::size_t i = 0; i < games.size(); ++i)
        EXPECT_TRUE(WaitFor(
            [&, i] {
                return games[i]->Output().find("PlayerServer connected via", outputAtKill[i]) !=
                       std::string::npos;
            },
            30000))
            << "the game reconnects by itself\n"
            << games[i]->Output();

    // A couple of runs more over the new connection, then the players close their games.
    std::vector<int> best;
    for (GameProcess* game : games) {
        const std::size_t runs = game->Runs().size();
        EXPECT_TRUE(WaitFor([&] { return game->Runs().size() >= runs + 2; }, 30000));
        EXPECT_EQ(game->Close(), 0);
        const std::vector<int> distances = game->Runs();
        ASSERT_GE(distances.size(), 2u);
        // A run that ended just before the close may not have reached its end screen.
        const int allButLast = *std::max_element(distances.begin(), distances.end() - 1);
        best.push_back(std::max(allButLast, distances.back()));
        EXPECT_GT(allButLast, 0);
    }

    // A third player looks at the world board: both players, each with the best distance of all
    // their runs, those played while the server was down included.
    ClientFlow::Options look;
    look.port = server.Port();
    look.name = "Observer";
    const FlowResult seen = ClientFlow::Run(look, 5000);
    ASSERT_TRUE(seen.ok) << seen.error;
    const auto world = std::find_if(seen.boards.begin(), seen.boards.end(),
                                    [](const auto& board) { return board.Country == "XX"; });
    ASSERT_NE(world, seen.boards.end());
    std::vector<int> onBoard;
    for (const auto& item : world->Items)
        if (item.RecordDistance > 0) onBoard.push_back(item.RecordDistance);
    ASSERT_EQ(onBoard.size(), 2u) << "both players are on the world board";
    EXPECT_TRUE(std::is_sorted(onBoard.rbegin(), onBoard.rend())) << "the longer distance first";
    std::vector<int> expected = best;
    std::sort(expected.rbegin(), expected.rend());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(onBoard[i], expected[i], 1) << "no distance is lost (shown rounded, kept whole)";

    // Each saw its own position after its runs.
    for (GameProcess* game : games) EXPECT_TRUE(game->Logged("Leaderboard position ")) << game->Output();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
#endif  // WISPMARSH_GAME_BIN
