// The player module in the real boot scene: the shell's start-up reaches PlayerDataService.Init
// through its seam, and the boot scene's cloud save object runs the cloud save's timers.
#include <gtest/gtest.h>

#include "PlayerTestSupport.h"
#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/platform/DeviceLocale.h"
#include "player/PlayerRegistration.h"
#include "screens/ScreensRegistration.h"
#include "shell/AsyncActionService.h"
#include "shell/ShellRegistration.h"

namespace {

using namespace Wispmarsh;

// Answers each request at once except the opening of the saved game, which it keeps and never
// answers. Start-up can then go on only through the skip timer.
class HeldOpen final : public GamesService {
public:
    Opened pending;
    void Authenticate(Done done) override { done(true, "ok"); }
    bool IsAuthenticated() const override { return true; }
    std::string UserName() const override { return "tester"; }
    bool HasSavedGameClient() const override { return true; }
    void OpenSavedGame(const std::string&, Opened done) override { pending = std::move(done); }
    void ReadSavedGame(const SavedGameHandle&, Read done) override { done(true, "", {}); }
    void CommitUpdate(const SavedGameHandle&, std::vector<uint8_t>, std::string, Done done) override {
        done(true, "");
    }
};

class PlayerBoot : public PlayerTest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        RegisterShellTypes();
        RegisterPlayerTypes();
        RegisterScreensTypes();  // the boot scene's accessory table
        // Connection attempts are recorded by source instead of being made.
        roles->connection.connect = [this](const std::string& source) { connects.push_back(source); };
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        // These statics outlive a scene, so they are cleared before each test and again in
        // TearDown.
        SceneService::ResetStatics();
        GameEvent::ClearAll();
        AsyncActionService::ClearQueue();
        scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(scene.get());
    }
    void TearDown() override {
        // The scene is destroyed while it is still the current one and before the statics its
        // objects may use are reset.
        scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        SceneService::ResetStatics();
        GameEvent::ClearAll();
        Engine::Platform::InstallLocale(nullptr);
        PlayerFixture::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->RunFrame(1.0f / 60.0f);
    }
    std::unique_ptr<Engine::Scene> scene;
};

TEST_F(PlayerBoot, SkippedSavedGameThenBoundedWaitReleasesTheLoadingScreen) {
    auto held = std::make_unique<HeldOpen>();
    // Ownership moves to GamesService on the next line, so the raw pointer is kept for looking at
    // the held request.
    auto* service = held.get();
    GamesService::Install(std::move(held));
    ASSERT_TRUE(Engine::Content::LoadScene(*scene, "Scenes/Boot"));
    Frames(2);
    ASSERT_TRUE(service->pending) << "start-up without a secure id opens the saved game";
    EXPECT_EQ(PlayerDataService::Data().Accessories.at(0),
              Vantorel::Wispmarsh::Common::Enums::AccessoryStatus::Checked);
    // With the two frames above this makes 172 frames, about 2.87 s, just short of the 3 s skip
    // time.
    Frames(60 * 3 - 10);
    EXPECT_TRUE(connects.empty());
    // Now at 192 frames, 3.2 s, the skip has happened and the connection is made without the saved
    // game.
    Frames(20);
    EXPECT_EQ(connects, std::vector<std::string>{"CloudSaveService"});
    EXPECT_TRUE(CloudSaveService::LoadgameSkipped());
    EXPECT_FALSE(SceneService::Ready());
    // The wait for the server's record is 10 s from the skip. These 610 frames bring the total to
    // 802, about 13.4 s, past the 13 s at which it runs out.
    Frames(60 * 10 + 10);
    EXPECT_TRUE(SceneService::Ready());
    EXPECT_FALSE(CloudSaveService::TimersPending());
}

}  // namespace
