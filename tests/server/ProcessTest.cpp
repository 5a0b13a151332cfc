// wispmarsh-server as a process: zero-configuration start in its data folder, a private key
// file, SIGTERM that keeps every command the server has answered after, and SIGKILL under load
// that keeps every change a later reply followed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "net/connectors/TcpConnector.h"
#include "net/connectors/testing/ClientFlow.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace Vantorel::Wispmarsh::Connectors;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::Command;
using Vantorel::Wispmarsh::Common::Utils::RSAParameters;

class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& home, int port) {
        _pid = fork();
        if (_pid == 0) {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            const std::string portText = std::to_string(port);
            execl(WISPMARSH_SERVER_BIN, WISPMARSH_SERVER_BIN, "--host", "127.0.0.1", "--port",
                  portText.c_str(), "--logLevel", "error", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServerProcess() {
        if (_pid > 0) {
            Stop(SIGKILL);
        }
    }
    // Sends the signal and returns the exit status.
    int Stop(int signal) {
        kill(_pid, signal);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t _pid = -1;
};

// Collects replies of one connection.
struct Replies : Vantorel::Commands::ICommandHandler {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<Command, std::vector<uint8_t>>> received;
    bool HandleCommand(Vantorel::Commands::CommandObjectReader& reader, void*) override {
        std::lock_guard guard(lock);
        received.emplace_back(reader.CommandAs<Command>(), reader.GetRemainingBytes());
        changed.notify_all();
        return true;
    }
    std::vector<uint8_t> WaitFor(Command command) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(5), [&] {
            return std::any_of(received.begin(), received.end(),
                               [&](const auto& r) { return r.first == command; });
        });
        for (const auto& r : received) {
            if (r.first == command) return r.second;
        }
        ADD_FAILURE() << "no reply " << static_cast<int>(command);
        return {};
    }
    // False when fewer than count replies of the command came within the time.
    bool WaitForCount(Command command, size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] {
            return static_cast<size_t>(std::count_if(received.begin(), received.end(), [&](const auto& r) {
                       return r.first == command;
                   })) >= count;
        });
    }
};

// One game's TCP connection that logs in with a known secure id.
struct LoggedIn {
    Replies replies;
    std::shared_ptr<TcpConnector> connector;
    PlayerData record;  // as the server sent it

    LoggedIn(int port, const std::string& secureId) {
        connector = std::make_shared<TcpConnector>("playerserver", 100000, 1024, replies,
                                                   &Vantorel::Serialization::EnumInfoOf<Command>(), nullptr,
                                                   nullptr, 0);
        connector->Connect("127.0.0.1", port, connector.get(), {});
        EXPECT_TRUE(WispmarshTest::Eventually([&] { return connector->Connected(); }));
        connector->SendCommand(Command::StartSecureCall, {int32_t{1}});
        const auto keyBytes = replies.WaitFor(Command::StartSecureCall);
        Vantorel::Serialization::Serializer keyReader{std::span<const uint8_t>(keyBytes)};
        RSAParameters key;
        keyReader.DeserializeData(key);
        connector->SendCommand(
            Command::GetPlayerData,
            {Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt(secureId, key)});
        const auto recordBytes = replies.WaitFor(Command::GetPlayerData);
        Vantorel::Serialization::Serializer recordReader{std::span<const uint8_t>(recordBytes)};
        recordReader.DeserializeData(record);
    }
    ~LoggedIn() { connector->CloseSocket("done"); }
};

// A whole client flow without goodbye, retried while the server starts; `ok` says if one ran.
Vantorel::Wispmarsh::Connectors::Testing::FlowResult RunFlow(int port, const std::string& secureId = {}) {
    Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Options options;
    options.port = port;
    options.secureId = secureId;
    options.sendDisconnect = false;
    Vantorel::Wispmarsh::Connectors::Testing::FlowResult result;
    WispmarshTest::Eventually(
        [&] {
            result = Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Run(options, 3000);
            return result.ok;
        },
        15000);
    return result;
}

// Creates a player through a whole client flow.
std::string CreatePlayer(int port) {
    const auto created = RunFlow(port);
    EXPECT_TRUE(created.ok) << created.error;
    return created.secureId;
}

int FreePort() {
    // Below the ephemeral range the kernel hands out, and unlikely to be taken.
    return 20000 + static_cast<int>(getpid() % 5000);
}

TEST(ServerProcess, StartsWithoutSettingsAndKeepsAnsweredWritesOverSigterm) {
    const auto home = WispmarshTest::TempDir("home");
    const int port = FreePort();
    std::string secureId;
    {
        ServerProcess server(home, port);
        secureId = CreatePlayer(port);
        ASSERT_FALSE(secureId.empty());

        // Log in, send progress, and let a later answer prove it was handled; then stop at once.
        LoggedIn game(port, secureId);
        PlayerData record = game.record;
        record.Xp = 777;
        game.connector->SetPlayerRecordSource([record] { return record; });
        game.connector->Disconnect();
        game.connector->SendCommand(Command::GetLeaderboardPosition, {int32_t{0}});
        game.replies.WaitFor(Command::GetLeaderboardPosition);
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
    const auto dataDir = home / ".local" / "share" / "wispmarsh-server";
    struct stat info {};
    ASSERT_EQ(::stat((dataDir / "server-key.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(dataDir / "wispmarsh.db"));

    ServerProcess again(home, port);
    const auto result = RunFlow(port, secureId);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.record.Xp, 777);
    EXPECT_EQ(again.Stop(SIGINT), 0);
    std::filesystem::remove_all(home);
}

// Games keep sending progress (Disconnect, which gets no answer) each followed by a question,
// so every answer acknowledges the progress before it; the server dies in the middle of it.
TEST(ServerProcess, KeepsEveryChangeAnAnswerFollowedOverSigkillUnderLoad) {
    using namespace std::chrono_literals;
    const auto home = WispmarshTest::TempDir("home");
    const int port = FreePort() + 1;
    constexpr int Games = 16;
    std::vector<std::string> secureIds;
    std::vector<std::atomic<int32_t>> answered(Games);  // per game: the last Xp an answer followed
    std::atomic<int64_t> answers{0};
    {
        ServerProcess server(home, port);
        for (int i = 0; i < Games; ++i) {
            secureIds.push_back(CreatePlayer(port));
            ASSERT_FALSE(secureIds.back().empty());
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> games;
        for (int i = 0; i < Games; ++i) {
            games.emplace_back([&, i] {
                LoggedIn game(port, secureIds[i]);
                PlayerData record = game.record;
                answered[i] = record.Xp;
                for (size_t asked = 1; !stop; ++asked) {
                    ++record.Xp;
                    game.connector->SendCommand(Command::Disconnect, {record});
                    game.connector->SendCommand(Command::GetLeaderboardPosition, {int32_t{0}});
                    bool answer = false;
                    while (!stop && !(answer = game.replies.WaitForCount(Command::GetLeaderboardPosition,
                                                                         asked, 100ms))) {
                    }
                    if (!answer) {
                        break;
                    }
                    answered[i] = record.Xp;
                    ++answers;
                }
            });
        }
        std::this_thread::sleep_for(1500ms);
        server.Stop(SIGKILL);
        stop = true;
        for (auto& game : games) {
            game.join();
        }
    }
    ServerProcess again(home, port);
    int lost = 0;
    for (int i = 0; i < Games; ++i) {
        const auto result = RunFlow(port, secureIds[i]);
        ASSERT_TRUE(result.ok) << result.error;
        if (result.record.Xp < answered[i]) {
            ++lost;
            ADD_FAILURE() << "game " << i << ": stored Xp " << result.record.Xp << ", answered after "
                          << answered[i];
        }
    }
    std::printf("%lld answered changes, %d of %d games lost their last\n",
                static_cast<long long>(answers.load()), lost, Games);
    EXPECT_GT(answers.load(), Games * 10) << "too little load to show anything";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(again.Stop(SIGINT), 0);
    std::filesystem::remove_all(home);
}

}  // namespace
