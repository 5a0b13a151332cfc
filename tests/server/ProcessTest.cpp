// wispmarsh-server as a process: zero-configuration start in its data folder, a private key
// file, and SIGTERM that keeps every command the server has answered after.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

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
};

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
        Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Options create;
        create.port = port;
        create.sendDisconnect = false;
        Vantorel::Wispmarsh::Connectors::Testing::FlowResult created;
        ASSERT_TRUE(WispmarshTest::Eventually(
            [&] {
                created = Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Run(create, 3000);
                return created.ok;
            },
            15000))
            << created.error;
        secureId = created.secureId;

        // Log in, send progress, and let a later answer prove it was handled; then stop at once.
        Replies replies;
        auto connector = std::make_shared<TcpConnector>("playerserver", 100000, 1024, replies,
                                                        &Vantorel::Serialization::EnumInfoOf<Command>(),
                                                        nullptr, nullptr, 0);
        connector->Connect("127.0.0.1", port, connector.get(), {});
        ASSERT_TRUE(WispmarshTest::Eventually([&] { return connector->Connected(); }));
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
        PlayerData record;
        recordReader.DeserializeData(record);
        record.Xp = 777;
        connector->SetPlayerRecordSource([record] { return record; });
        connector->Disconnect();
        connector->SendCommand(Command::GetLeaderboardPosition, {int32_t{0}});
        replies.WaitFor(Command::GetLeaderboardPosition);
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        connector->CloseSocket("done");
    }
    const auto dataDir = home / ".local" / "share" / "wispmarsh-server";
    struct stat info {};
    ASSERT_EQ(::stat((dataDir / "server-key.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(dataDir / "wispmarsh.db"));

    ServerProcess again(home, port);
    Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Options login;
    login.port = port;
    login.secureId = secureId;
    login.sendDisconnect = false;
    Vantorel::Wispmarsh::Connectors::Testing::FlowResult result;
    ASSERT_TRUE(WispmarshTest::Eventually(
        [&] {
            result = Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Run(login, 3000);
            return result.ok;
        },
        15000))
        << result.error;
    EXPECT_EQ(result.record.Xp, 777);
    EXPECT_EQ(again.Stop(SIGINT), 0);
    std::filesystem::remove_all(home);
}

}  // namespace
