// The accessory table on the game's own start-up path: every module registered as the program
// does it, the shipped boot scene and game tree, a private data and config folder. The player
// record must come through load, save and load with all of its accessories and the worn one, the
// earlier storage scheme's accessories must survive the import, and the worn accessory must be on
// both spiders once the main menu is up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/AudioRegistration.h"
#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"
#include "game/Registration.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "online/PlayerServerService.h"
#include "online/PlayerServerSettings.h"
#include "player/CloudSaveService.h"
#include "player/FileManager.h"
#include "player/GamesService.h"
#include "player/KeyStore.h"
#include "player/LegacyImport.h"
#include "player/PlayerDataService.h"
#include "screens/AccessoriesService.h"
#include "shell/AsyncActionService.h"
#include "shell/GameEvent.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/SceneService.h"
#include "tests/support/LogCatcher.h"

namespace {

using namespace Wispmarsh;
using Record = PlayerDataService::PlayerData;
using Status = Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
namespace fs = std::filesystem;

constexpr std::size_t kTableSize = 30;

class AccessoryBoot : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTypes();
        std::string home = (fs::temp_directory_path() / "wispmarsh-accessory-boot-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(home.data()));
        _home = home;
        Engine::Platform::SetDataFolder(_home / "data");
        Engine::Platform::SetConfigFolder(_home / "config");
        fs::create_directories(_home / "data");
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        KeyStore::Install(std::make_unique<DesktopKeyStore>(_home / "keys"));
        GamesService::Install(std::make_unique<NullGamesService>());
        // Nothing listens there: the record stays the device's own.
        unsetenv("WISPMARSH_SERVER_ADDRESS");
        SetCommandLineServerAddress("127.0.0.1:9");
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
    }
    void TearDown() override {
        Quit();
        SetCommandLineServerAddress({});
        KeyStore::Install(nullptr);
        GamesService::Install(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
        std::error_code ignored;
        fs::remove_all(_home, ignored);
    }

    // Starts the application over the files the folder holds, as the program does.
    void Boot() {
        Quit();
        Engine::Time::Reset();
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());
        ASSERT_TRUE(AddAudioService(*_scene));
        ASSERT_TRUE(Engine::Content::LoadScene(*_scene, "Scenes/Boot"));
        _scene->FindRoot("Services")->GetComponent<SceneService>()->loadingDelay = 0;
    }
    // The application ends: nothing is saved on the way out.
    void Quit() {
        if (!_scene) return;
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        PlayerServerService::ResetState();
        PlayerDataService::ResetState();
        CloudSaveService::ResetState();
        SpiderService::ResetState();
        SceneService::ResetStatics();
        SceneService::SetReady(false);
        GameEvent::ClearAll();
        AsyncActionService::ClearQueue();
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) _scene->RunFrame(1.0f / 60.0f);
    }
    template <class F>
    bool RunUntil(F done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Past the loading screen, with the main menu's first frame behind it.
    void BootToMainMenu() {
        Boot();
        ASSERT_TRUE(RunUntil([] { return SceneService::Loading() && !SceneService::Loading()->IsShown(); }));
        Frame(2);
    }
    static Record SavedRecord() {
        return FileManager::LoadObjectFromFile<Record>(PlayerDataService::playerFileName);
    }

    // A record the server would never have sent: every status, and a worn accessory past the old
    // table's end.
    static Record Stored() {
        Record r;
        r.Xp = 321;
        r.Accessories.assign(kTableSize, Status::NotAvailable);
        r.Accessories[0] = Status::Checked;
        for (std::size_t i = 1; i < kTableSize; ++i) r.Accessories[i] = static_cast<Status>(i % 3);
        r.SelectedAccessory = 5;
        r.OwnAds.clear();
        return r;
    }
    static void WithSecureId() {
        ASSERT_TRUE(PlayerDataService::SaveSecureId("accessory-boot-id"));
        PlayerDataService::ResetState();  // only the file remains, as after a restart
    }

    std::unique_ptr<Engine::Scene> _scene;
    fs::path _home;
    TestSupport::LogCatcher _quiet;
};

TEST_F(AccessoryBoot, TheTableReachesTheRecordBeforeItLoads) {
    Boot();
    ASSERT_NE(AccessoriesService::Instance(), nullptr);
    EXPECT_EQ(AccessoriesService::Accessories().size(), kTableSize);
    Frame();  // the shell's first frame starts the record
    // A new player: one status per accessory of the table, "no accessory" worn and seen.
    ASSERT_EQ(PlayerDataService::Data().Accessories.size(), kTableSize);
    EXPECT_EQ(PlayerDataService::Data().Accessories[0], Status::Checked);
    EXPECT_EQ(std::count(PlayerDataService::Data().Accessories.begin(),
                         PlayerDataService::Data().Accessories.end(), Status::NotAvailable),
              static_cast<long>(kTableSize - 1));
}

TEST_F(AccessoryBoot, RecordWithEveryAccessoryLoadsSavesAndLoadsUnchanged) {
    WithSecureId();
    const Record stored = Stored();
    FileManager::SaveObjectToFile(stored, PlayerDataService::playerFileName);

    Boot();
    Frame();
    ASSERT_TRUE(SceneService::Ready());
    Record loaded = PlayerDataService::Data();
    EXPECT_EQ(loaded.Accessories, stored.Accessories);
    EXPECT_EQ(loaded.SelectedAccessory, 5);
    EXPECT_EQ(PlayerDataService::GetSwingPowerLevel(), 2) << "the top hat's bonus";

    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    const Record saved = SavedRecord();
    EXPECT_EQ(saved.Accessories, stored.Accessories);
    EXPECT_EQ(saved.SelectedAccessory, 5);

    // A second launch over the file the first one wrote.
    Boot();
    Frame();
    EXPECT_EQ(PlayerDataService::Data().Accessories, stored.Accessories);
    EXPECT_EQ(PlayerDataService::Data().SelectedAccessory, 5);
    EXPECT_EQ(PlayerDataService::Data().Xp, 321);
}

TEST_F(AccessoryBoot, EarlierSchemesAccessoriesSurviveTheImport) {
    auto& prefs = Engine::Platform::Preferences();
    prefs.SetInt("playerDataSaved", 1);
    prefs.SetInt("avaliableAccessories12", 1);
    prefs.SetInt("avaliableAccessories20", 1);
    prefs.SetInt("newAccessories20", 1);
    prefs.SetInt("newAccessories29", 1);
    prefs.SetInt("selectedAccessory", 12);

    Boot();
    Frame();
    const Record& imported = PlayerDataService::Data();
    ASSERT_EQ(imported.Accessories.size(), kTableSize);
    EXPECT_EQ(imported.Accessories[12], Status::Checked);
    EXPECT_EQ(imported.Accessories[20], Status::New) << "new wins over seen";
    EXPECT_EQ(imported.Accessories[29], Status::New);
    EXPECT_EQ(imported.Accessories[13], Status::NotAvailable);
    EXPECT_EQ(imported.SelectedAccessory, 12);
}

TEST_F(AccessoryBoot, WornAccessoryIsOnBothSpidersWhenTheMenuIsUp) {
    WithSecureId();
    Record stored = Stored();
    stored.SelectedAccessory = 4;  // the crown
    FileManager::SaveObjectToFile(stored, PlayerDataService::playerFileName);

    BootToMainMenu();
    MainMenuSpiderModel* menu = SpiderService::MainMenuSpiderModel();
    Spider* spider = Spider::Current();
    ASSERT_TRUE(menu && menu->accessoryNode.Get());
    ASSERT_TRUE(spider && spider->GetAccessoryNode());
    ASSERT_EQ(menu->accessoryNode.Get()->ChildCount(), 1u);
    ASSERT_EQ(spider->GetAccessoryNode()->ChildCount(), 1u);
    EXPECT_EQ(menu->accessoryNode.Get()->Child(0)->Name(), "Crown");
    EXPECT_EQ(spider->GetAccessoryNode()->Child(0)->Name(), "Crown");
    EXPECT_EQ(PlayerDataService::Data().SelectedAccessory, 4);
}

}  // namespace
