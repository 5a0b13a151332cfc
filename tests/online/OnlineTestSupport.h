// The pieces of the end-to-end online tests: a real wispmarsh-server process on a loopback port
// of its own, and a headless game client - the real boot scene with the shell, the player record
// and the online module - in a private data and config folder, run frame by frame in real time.
//
//   ServerProcess server(home / "server");
//   GameClient game(home, server.Port());
//   game.Boot();
//   ASSERT_TRUE(game.RunUntil([] { return Wispmarsh::SceneService::Ready(); }));
//   game.Quit();   // as the application ends: the next Boot is a restart over the same files
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Canvas.h"
#include "localisation/LocalisationRegistration.h"
#include "localisation/TranslationService.h"
#include "online/LeaderboardStamps.h"
#include "online/OnlineRegistration.h"
#include "online/PlayerServerService.h"
#include "online/PlayerServerSettings.h"
#include "player/CloudSaveService.h"
#include "player/GamesService.h"
#include "player/KeyStore.h"
#include "player/PlayerDataService.h"
#include "player/PlayerRegistration.h"
#include "screens/ScreensRegistration.h"
#include "shell/AsyncActionService.h"
#include "shell/GameEvent.h"
#include "shell/SceneService.h"
#include "shell/ShellRegistration.h"
#include "tests/support/LogCatcher.h"

namespace OnlineTest {

namespace fs = std::filesystem;

inline fs::path TempHome(const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    fs::path dir = fs::temp_directory_path() / ("wispmarsh-online-" + name + "-" + std::to_string(random()));
    fs::create_directories(dir);
    return dir;
}

// A port that nothing listens on right now, over TCP and UDP, from the kernel's ephemeral range.
inline int FreePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(tcp);
            continue;
        }
        int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool udpFree = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(udp);
        close(tcp);
        if (udpFree) return ntohs(address.sin_port);
    }
    ADD_FAILURE() << "no free loopback port";
    return 0;
}

inline bool AcceptsTcp(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// wispmarsh-server on 127.0.0.1 with its own data folder. Its keep-alives come every 200 ms, so
// the client's short silence limit in these tests only fires when the server is really gone.
class ServerProcess {
public:
    explicit ServerProcess(fs::path dataDir, int port = FreePort())
        : _dataDir(std::move(dataDir)), _port(port) {
        Start();
    }
    ~ServerProcess() { Stop(SIGKILL); }

    void Start() {
        fs::create_directories(_dataDir);
        _pid = fork();
        if (_pid == 0) {
            const std::string port = std::to_string(_port);
            const std::string dir = _dataDir.string();
            execl(WISPMARSH_SERVER_BIN, WISPMARSH_SERVER_BIN, "--host", "127.0.0.1", "--port", port.c_str(),
                  "--dataDir", dir.c_str(), "--logLevel", "error", "--pingInterval", "200", "--threads", "2",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!AcceptsTcp(_port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(AcceptsTcp(_port)) << "wispmarsh-server did not start on port " << _port;
    }
    // The exit status (-1 when killed by the signal).
    int Stop(int signal = SIGTERM) {
        if (_pid <= 0) return -1;
        kill(_pid, signal);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Port() const { return _port; }

private:
    fs::path _dataDir;
    int _port;
    pid_t _pid = -1;
};

// Short timings, so failures and reconnects happen within a test's patience, and where the
// client looks for its server (the command line's --server; the host part may be a name).
struct ClientSettings {
    int pingInterval = 300;
    int disconnectTimeout = 1500;
    int connectionWindow = 600;
    int reconnectionInterval = 300;
    std::string host = "127.0.0.1";
    std::string fallbackIpv4 = "127.0.0.1";
    std::string netProtocol = "Initial";
};

class GameClient {
public:
    GameClient(fs::path home, int port, ClientSettings settings = {})
        : _home(std::move(home)), _port(port), _host(settings.host) {
        fs::create_directories(_home / "config");
        std::ofstream(_home / "config" / "server.json")
            << "{\"pingInterval\": " << settings.pingInterval
            << ", \"disconnectTimeout\": " << settings.disconnectTimeout
            << ", \"connectionWindow\": " << settings.connectionWindow
            << ", \"reconnectionInterval\": " << settings.reconnectionInterval << ", \"fallbackIpv4\": \""
            << settings.fallbackIpv4 << "\", \"netProtocol\": \"" << settings.netProtocol << "\"}";
        Wispmarsh::RegisterShellTypes();
        Wispmarsh::RegisterPlayerTypes();
        // The boot scene's accessory table lives with the screens.
        Wispmarsh::RegisterScreensTypes();
        Wispmarsh::RegisterLocalisationTypes();
        Wispmarsh::RegisterOnlineTypes();
    }
    ~GameClient() {
        Quit();
        std::error_code ignored;
        fs::remove_all(_home, ignored);
    }

    // Starts the application: the platform in the client's folders, then the boot scene.
    void Boot() {
        Engine::Platform::SetDataFolder(_home / "data");
        Engine::Platform::SetConfigFolder(_home / "config");
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        Wispmarsh::KeyStore::Install(std::make_unique<Wispmarsh::DesktopKeyStore>(_home / "keys"));
        Wispmarsh::GamesService::Install(std::make_unique<Wispmarsh::DesktopGamesService>(_home / "cloud"));
        unsetenv("WISPMARSH_SERVER_ADDRESS");
        Wispmarsh::SetCommandLineServerAddress(_host + ":" + std::to_string(_port));
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Time::Reset();
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());
        std::vector<std::string> errors;
        std::mutex errorsLock;
        const auto listener = Engine::Log::AddListener([&](const Engine::LogMessage& m) {
            std::lock_guard guard(errorsLock);
            if (m.type == Engine::LogType::Error) errors.emplace_back(m.text);
        });
        const bool loaded = Engine::Content::LoadScene(*_scene, "Scenes/Boot");
        Engine::Log::RemoveListener(listener);
        ASSERT_TRUE(loaded) << ::testing::PrintToString(errors);
        _loaded = std::make_shared<std::atomic<int>>(0);
        Wispmarsh::GameEvent::Subscribe(
            Wispmarsh::GameEventType::PlayerDataLoaded,
            Wispmarsh::GameEventDelegate::FromCallable([counter = _loaded] { ++*counter; }, "GameClient"));
    }

    // Ends the application as quitting does (no Disconnect is sent) and forgets its state.
    void Quit() {
        if (!_scene) return;
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::PlayerServerService::ResetState();
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::CloudSaveService::ResetState();
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SceneService::SetReady(false);
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::AsyncActionService::ClearQueue();
        Wispmarsh::LeaderboardStamps::Reset();
        Wispmarsh::TranslationService::Reset();
        Wispmarsh::SetCommandLineServerAddress({});
        Wispmarsh::KeyStore::Install(nullptr);
        Wispmarsh::GamesService::Install(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
    }

    void Frame() {
        _scene->RunFrame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // Runs frames until pred holds; false when timeoutMs of real time pass first.
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }
    void RunFor(int ms) {
        RunUntil([] { return false; }, ms);
    }

    // Opens a screen from its layout ("UI/Leaderboard"), on a canvas of its own, as the menu would.
    Engine::Node* OpenScreen(const std::string& prefab) {
        auto ui = Engine::Node::Create("UI");
        ui->AddComponent<Engine::Canvas>();
        _scene->AddRoot(ui);
        auto templ = Engine::Content::LoadPrefab(prefab);
        if (!templ) return nullptr;
        auto copy = templ->Clone();
        copy->SetShown(false);
        Engine::Node& screen = ui->AddChild(copy);
        screen.SetShown(true);
        return &screen;
    }

    // How often PlayerDataLoaded was raised since Boot.
    int RecordsLoaded() const { return _loaded ? _loaded->load() : 0; }
    bool WaitForRecord(int count = 1, int timeoutMs = 8000) {
        return RunUntil([&] { return RecordsLoaded() >= count && Wispmarsh::SceneService::Ready(); },
                        timeoutMs);
    }

    fs::path DataFile(const std::string& name) const { return _home / "data" / name; }
    fs::path CloudFolder() const { return _home / "cloud"; }

private:
    fs::path _home;
    int _port;
    std::string _host;
    std::unique_ptr<Engine::Scene> _scene;
    std::shared_ptr<std::atomic<int>> _loaded;
};

}  // namespace OnlineTest
