// A real game server on loopback for tests: its own temporary data folder with an SQLite file
// and a key, an ephemeral port, and settings a test may shorten. Restart() stops it and starts
// a new one over the same files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "server/GameServer.h"
#include "server/ServerLog.h"
#include "server/SqlitePlayerStore.h"

namespace WispmarshTest {

using namespace Wispmarsh::Server;

inline std::filesystem::path TempDir(const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    auto dir =
        std::filesystem::temp_directory_path() / ("wispmarsh-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The game's UDP connection request: its connection key as an encoded text.
inline std::vector<uint8_t> HandshakeRequest() {
    const std::string key = Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey();
    std::vector<uint8_t> bytes(4 + key.size(), 0);
    bytes[0] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), bytes.begin() + 4);
    return bytes;
}

// One key for the whole test process: making a 2048-bit key takes a while. Its folder (a
// private key in the system's temporary folder) goes when the process ends.
inline const std::filesystem::path& SharedKeyFile() {
    struct KeyFolder {
        std::filesystem::path dir = TempDir("key");
        ~KeyFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const KeyFolder folder;
    static const std::filesystem::path file = [] {
        auto path = folder.dir / "server-key.pem";
        ServerKeys::LoadOrCreate(path);
        return path;
    }();
    return file;
}

class TestServer {
public:
    explicit TestServer(std::function<void(ServerConfig&)> adjust = {}) : _dir(TempDir("server")) {
        ServerLog::SetLevel(ServerLogLevel::Error);
        _config.host = "127.0.0.1";
        _config.port = 0;
        _config.threads = 2;
        _config.dataDir = _dir;
        _config.database = _dir / "wispmarsh.db";
        _config.keyFile = _dir / "server-key.pem";
        std::filesystem::copy_file(SharedKeyFile(), _config.keyFile);
        std::filesystem::permissions(
            _config.keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (adjust) {
            adjust(_config);
        }
        Start();
    }
    ~TestServer() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    void Start() {
        _store = std::make_unique<SqlitePlayerStore>(_config.database);
        _keys = std::make_unique<ServerKeys>(ServerKeys::LoadOrCreate(_config.keyFile));
        _server = std::make_unique<GameServer>(_config, *_store, *_keys);
        _server->Start();
        // Later starts reuse the port, as a restarted server would.
        _config.port = _server->Port();
    }
    void Stop() {
        if (_server) {
            _server->Stop();
        }
        _server.reset();
        _keys.reset();
        _store.reset();
    }
    void Restart() {
        Stop();
        Start();
    }

    int32_t Port() const { return _config.port; }
    GameServer& Server() { return *_server; }
    SqlitePlayerStore& Store() { return *_store; }
    const ServerKeys& Keys() const { return *_keys; }
    const ServerConfig& Config() const { return _config; }
    const std::filesystem::path& Dir() const { return _dir; }

private:
    std::filesystem::path _dir;
    ServerConfig _config;
    std::unique_ptr<SqlitePlayerStore> _store;
    std::unique_ptr<ServerKeys> _keys;
    std::unique_ptr<GameServer> _server;
};

// Polls until pred holds or the time is up.
template <class Pred>
bool Eventually(Pred pred, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

}  // namespace WispmarshTest
