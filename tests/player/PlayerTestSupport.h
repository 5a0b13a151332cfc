// Shared set-up of the player tests: private data and config folders in a temporary folder, an
// in-memory preference store, the tuning models, and a record of the shell calls made.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "player/CloudSaveService.h"
#include "player/GamesService.h"
#include "player/KeyStore.h"
#include "player/PlayerDataService.h"
#include "player/roles/AccessoryCatalog.h"
#include "player/roles/CloudLogin.h"
#include "player/roles/LeaderboardFreshness.h"
#include "player/roles/PlayerRecordServer.h"
#include "player/roles/SpiderSelection.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "tests/support/FakeRoles.h"

namespace PlayerTest {

// Gives each player test its own private world: folders in a temporary directory, process-wide
// stores and services swapped for local ones, and hooks for the calls that would reach other
// modules. The fixture's SetUp installs folders and stores first, then the role fakes and the
// tuning models, and wakes the game service last; TearDown destroys the service first and then
// takes the rest away. The log capture and the temporary folder are plain members, so they outlast
// TearDown and go when the fixture object does. Tests steer the code by filling the hooks and
// judge it by the recorded connects, the log lines and the files.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wispmarsh-player-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer;
        // afterwards pattern holds the real folder name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing; an exception leaving a
        // destructor would end the whole test program.
        std::filesystem::remove_all(_path, ec);
    }
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Every log line while alive, kept off the console.
class LogCapture {
public:
    LogCapture() {
        Engine::Log::SetConsoleEnabled(false);
        _id = Engine::Log::AddListener([this](const Engine::LogMessage& m) {
            // Guards _lines, which the listener fills and the readers below walk through, so a
            // line logged from another thread can't move the vector under a reader.
            std::lock_guard<std::mutex> guard(_lock);
            _lines.push_back({m.type, std::string(m.text)});
        });
    }
    ~LogCapture() {
        // The listener holds this object's address, so it must be gone before the members are
        // destroyed.
        Engine::Log::RemoveListener(_id);
        Engine::Log::SetConsoleEnabled(true);
    }
    // Joins the texts in the order they came, each ended by a newline and without its type; with
    // nothing logged the result is an empty string.
    std::string All() {
        std::lock_guard<std::mutex> guard(_lock);
        std::string all;
        for (const auto& [type, text] : _lines) all += text + "\n";
        return all;
    }
    // Both conditions must hold for one and the same line. An empty part matches each line of the
    // given type, as find returns 0 for it.
    bool Has(Engine::LogType type, const std::string& part) {
        std::lock_guard<std::mutex> guard(_lock);
        for (const auto& [t, text] : _lines) {
            if (t == type && text.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::uint64_t _id = 0;
    std::mutex _lock;
    std::vector<std::pair<Engine::LogType, std::string>> _lines;
};

// Stand-ins for what the player record asks of other modules; an empty hook is the role's fallback.
struct FakePlayerRoles {
    struct Server : Wispmarsh::PlayerRecordServer {
        std::function<void()> sendCreatePlayer;
        std::function<void(const std::string&)> sendGetPlayerData;
        void SendCreatePlayer() override {
            // The qualified name calls the base version directly; a plain SendCreatePlayer() would
            // come back to this override and recurse without end.
            sendCreatePlayer ? sendCreatePlayer() : PlayerRecordServer::SendCreatePlayer();
        }
        void SendGetPlayerData(const std::string& id) override {
            sendGetPlayerData ? sendGetPlayerData(id) : PlayerRecordServer::SendGetPlayerData(id);
        }
    } server;
    struct Cloud : Wispmarsh::CloudLogin {
        std::function<void()> login;
        void Login() override { login ? login() : CloudLogin::Login(); }
    } cloud;
    struct Boards : Wispmarsh::LeaderboardFreshness {
        std::function<void()> leaderboardsStale;
        void LeaderboardsStale() override {
            // Without a hook the notice is dropped here; unlike the server and cloud fakes, this
            // one does not call its base class.
            if (leaderboardsStale) leaderboardsStale();
        }
    } boards;
    struct Spiders : Wispmarsh::SpiderSelection {
        std::function<void(SpiderType)> setSelectedSpider;
        void SetSelectedSpider(SpiderType t) override {
            if (setSelectedSpider) setSelectedSpider(t);
        }
    } spiders;
    struct Accessories : Wispmarsh::AccessoryCatalog {
        std::function<std::vector<const Wispmarsh::AccessorieMasterData*>()> accessoryTable;
        std::vector<const Wispmarsh::AccessorieMasterData*> AccessoryTable() override {
            return accessoryTable ? accessoryTable() : AccessoryCatalog::AccessoryTable();
        }
    } accessories;

private:
    // These bindings stand after the role structs on purpose: members are built in order and
    // destroyed in reverse, so each role object exists before its binding and is still alive when
    // the binding ends.
    Wispmarsh::Services::Scoped<Wispmarsh::PlayerRecordServer> _server{server};
    Wispmarsh::Services::Scoped<Wispmarsh::CloudLogin> _cloud{cloud};
    Wispmarsh::Services::Scoped<Wispmarsh::LeaderboardFreshness> _boards{boards};
    Wispmarsh::Services::Scoped<Wispmarsh::SpiderSelection> _spiders{spiders};
    Wispmarsh::Services::Scoped<Wispmarsh::AccessoryCatalog> _accessories{accessories};
};

// Base class for the player tests. A derived fixture that overrides SetUp or TearDown has to call
// these versions too, its own SetUp work coming after this one and its own TearDown work before.
class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Platform::SetDataFolder(_temp.Path() / "data");
        Engine::Platform::SetConfigFolder(_temp.Path() / "config");
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Wispmarsh::KeyStore::Install(std::make_unique<Wispmarsh::DesktopKeyStore>(_temp.Path() / "config"));
        Wispmarsh::GamesService::Install(std::make_unique<Wispmarsh::NullGamesService>());
        // This state is static and would carry over from an earlier test in the same process, so
        // it is cleared here and again in TearDown.
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::CloudSaveService::ResetState();
        roles = std::make_unique<Fakes::FakeShellRoles>();
        links = std::make_unique<FakePlayerRoles>();
        // The hook writes to connects through this; TearDown drops roles while connects still
        // exists.
        roles->connection.connect = [this](const std::string& source) { connects.push_back(source); };
        Wispmarsh::SceneService::SetReady(false);
        Engine::Time::Reset();
        // The service holds the models; without one they would share a single empty instance.
        _game.levelXp = std::make_shared<Wispmarsh::ValueListModel>();
        _game.levelXp->values = {0, 100, 250, 450, 700};
        _game.milestones = std::make_shared<Wispmarsh::ValueListModel>();
        _game.milestones->values = {100, 200, 300, 400, 500};
        _game.gameConfigModel = std::make_shared<Wispmarsh::GameConfigModel>();
        _game.gameConfigModel->nextRewardVideoInSec = 300;
        // Awake comes last, so that the folders, stores, roles and models are all in place when it
        // runs.
        _game.Awake();
    }
    void TearDown() override {
        // Mirrors SetUp: the service goes down while the roles and stores it may use are still
        // installed.
        _game.OnDestroy();
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::CloudSaveService::ResetState();
        links.reset();
        roles.reset();
        Wispmarsh::KeyStore::Install(nullptr);
        Wispmarsh::GamesService::Install(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
        // Empty paths take back the folder settings before _temp deletes the folder, which happens
        // only when the fixture's members are destroyed.
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
    }

    // Only builds the path; the file need not exist. DataFile("a") gives "data/a" under the
    // temporary folder.
    std::filesystem::path DataFile(const std::string& name) const { return _temp.Path() / "data" / name; }
    const std::filesystem::path& Root() const { return _temp.Path(); }

    std::vector<std::string> connects;
    LogCapture log;
    // What the shell and the record ask of other modules, replaced per test.
    std::unique_ptr<Fakes::FakeShellRoles> roles;
    std::unique_ptr<FakePlayerRoles> links;

private:
    // Declared before _game, so the folder is still there while the service is being destroyed.
    TempFolder _temp;
    Wispmarsh::GameService _game;
};

}  // namespace PlayerTest
