/*
 * Drives SceneService inside a booted game and checks the end screen, the store review, the pause
 * handling, the node lookups and the log hook. A test sets the answers of the roles, raises a
 * GameEvent or calls the service directly, then reads the outcome from SceneService's static
 * accessors and the models. Settings such as the review factory and the background flag are
 * static, so a test that changes one puts it back at its end. The store review spans several
 * frames, and SlowReviewManager holds each step open until AnswerAll. The last test builds its own
 * Application in place of the fixture.
 */
#include <gtest/gtest.h>

#include "ShellSceneFixture.h"
#include "engine/animation/Animator.h"
#include "engine/app/Application.h"
#include "online/OnlineRegistration.h"
#include "shell/GameService.h"

using namespace Wispmarsh;
using ShellTest::BootedGame;

namespace {

// Starts each test after the loading screen has gone, since an event raised while it is still up
// would meet a half-started game.
class SceneServiceTest : public BootedGame {
protected:
    void SetUp() override {
        BootedGame::SetUp();
        Boot();
        // The service exists only after Boot, so the delay can be set no earlier; zero keeps the
        // wait below short.
        Service()->GetComponent<SceneService>()->loadingDelay = 0;
        // Loading() is tested for null before IsShown is called on it. If the wait runs out, the
        // fatal assertion in SetUp makes gtest skip the test body.
        ASSERT_TRUE(RunUntil([] { return SceneService::Loading() && !SceneService::Loading()->IsShown(); }));
        Frame(30);
    }
    SceneService& Service_() { return *Service()->GetComponent<SceneService>(); }
};

// A store that answers after a few frames, as a phone's would.
class SlowReviewManager : public ReviewManager {
public:
    // Static because the installed factory creates the manager and the test never holds the
    // instance. Values therefore survive from one test to the next and must be reset before use.
    static inline int requests = 0, launches = 0;
    static inline bool fail = false;
    // Operations handed out and not yet answered. Ownership is shared with the caller, so
    // AnswerAll can still finish an operation whichever side lets go first.
    static inline std::vector<std::shared_ptr<ReviewOperation>> pending;
    std::shared_ptr<ReviewOperation> RequestReviewFlow() override {
        ++requests;
        auto op = std::make_shared<ReviewOperation>();
        // The failure flag is copied when the request is made; changing it later does not affect
        // operations already pending.
        op->error = fail;
        op->ticket = "ticket";
        pending.push_back(op);
        return op;
    }
    // The launch must pass on the ticket that came with the request's answer, so a flow that skips
    // or mixes up the first step fails here.
    std::shared_ptr<ReviewOperation> LaunchReviewFlow(const std::string& ticket) override {
        ++launches;
        EXPECT_EQ(ticket, "ticket");
        auto op = std::make_shared<ReviewOperation>();
        pending.push_back(op);
        return op;
    }
    // Only marks the operations as done; the service notices when it next runs, so a test needs a
    // Frame() afterwards. Clearing the list means the next call answers only operations made
    // since.
    static void AnswerAll() {
        for (auto& op : pending) op->done = true;
        pending.clear();
    }
};

}  // namespace

// The maximum level wins over everything and gives 1. Below it a loaded ad gives 2 when the timer
// has run out and 3 when it has not, and without an ad the banner is 0 whatever the timer says.
// For example, {false, true, false} passes the level check, finds an ad, finds the timer still
// running and ends at 3.
TEST_F(SceneServiceTest, EndScreenBannerFollowsLevelThenAdThenTimer) {
    struct Case {
        bool maxLevel, adLoaded, timerRunOut;
        int banner;
    } cases[] = {
        {true, true, true, 1},   {true, false, false, 1}, {false, true, true, 2},
        {false, true, false, 3}, {false, false, true, 0}, {false, false, false, 0},
    };
    // The case is copied, and the lambdas copy it again, because the roles keep them after this
    // round of the loop has ended.
    for (auto c : cases) {
        roles->progress.maximumLevelReached = [c] { return c.maxLevel; };
        roles->ads.isRewardedVideoAdLoaded = [c] { return c.adLoaded; };
        roles->progress.isRewardVideoToDisplay = [c] { return c.timerRunOut; };
        // Goes back into the game first, so that every round enters the end screen anew through
        // the event.
        SceneService::CallInGameAndStart();
        GameEvent::RaiseByType(GameEventType::EndScreen);
        EXPECT_EQ(GameService::GameDataModel()->banner, c.banner)
            << c.maxLevel << c.adLoaded << c.timerRunOut;
        EXPECT_TRUE(SceneService::EndScreenUI()->IsShownInHierarchy());
        EXPECT_EQ(SceneService::MainMenuCameraAnimator()->GetInteger("MenuAnimation"), 6);
    }
}

TEST_F(SceneServiceTest, RewardedVideoDoneRestartsTheTimerClearsTheBannerAndReappliesTheEndScreen) {
    int resets = 0;
    roles->progress.resetRewardVideoTimer = [&] { ++resets; };
    roles->ads.isRewardedVideoAdLoaded = [] { return true; };
    roles->progress.isRewardVideoToDisplay = [] { return true; };
    GameEvent::RaiseByType(GameEventType::EndScreen);
    // Starts from a banner that is not 0, otherwise the check for 0 further down would prove
    // nothing.
    ASSERT_EQ(GameService::GameDataModel()->banner, 2);
    auto* recorder = SceneService::EndScreenUI()->AddComponent<ShellTest::StepRecorder>();
    // Emptied after the recorder was added, so that steps caused by adding it do not count as a
    // restart of the end screen.
    ShellTest::StepJournal().clear();
    GameEvent::RaiseByType(GameEventType::RewardedVideoAdDone);
    EXPECT_EQ(resets, 1);
    // The ad still reports loaded and the timer still reports run out, which would choose banner 2
    // again. The 0 therefore shows that reapplying the end screen does not choose a new banner.
    EXPECT_EQ(GameService::GameDataModel()->banner, 0);
    EXPECT_TRUE(SceneService::EndScreenUI()->IsShownInHierarchy());
    EXPECT_TRUE(ShellTest::StepJournal().empty());  // already shown: the end screen does not restart
    (void)recorder;
}

// Blocks one condition at a time while the other two hold, so each missing request can be traced
// to a single cause. Both limits are exclusive: 60 seconds and a distance of 1500 are not enough.
TEST_F(SceneServiceTest, StoreReviewNeedsMoreThan60SecondsMoreThan1500AndTheFlagOnce) {
    SlowReviewManager::requests = SlowReviewManager::launches = 0;
    SlowReviewManager::fail = false;
    // Installed before the first check, because the service gets its manager through this factory.
    ReviewManager::InstallFactory([] { return std::make_unique<SlowReviewManager>(); });
    float record = 1500.0f;
    // Captured by reference, so assigning to record later changes what the service reads without
    // replacing the role.
    roles->progress.recordDistance = [&] { return record; };
    auto* config = GameService::GameConfigModel();
    config->requestForStoreReview = true;

    record = 1501.0f;
    // Stops just short of the limit; from here a few frames are enough to pass 60, which the limit
    // of 100 below relies on.
    ASSERT_TRUE(RunUntil([] { return Engine::Time::GameTime() >= 59.9; }, 4000));
    Service_().CheckForStoreReview();  // 60 s of game time or less: nothing
    EXPECT_EQ(SlowReviewManager::requests, 0);
    ASSERT_TRUE(RunUntil([] { return Engine::Time::GameTime() > 60.0; }, 100));
    record = 1500.0f;
    Service_().CheckForStoreReview();  // exactly 1500: nothing
    EXPECT_EQ(SlowReviewManager::requests, 0);
    config->requestForStoreReview = false;
    record = 1501.0f;
    Service_().CheckForStoreReview();  // flag off: nothing
    EXPECT_EQ(SlowReviewManager::requests, 0);

    config->requestForStoreReview = true;
    ShellTest::LogCatcher log(true);
    Service_().CheckForStoreReview();
    EXPECT_EQ(SlowReviewManager::requests, 1);
    // The flag is cleared with the request itself, before the store has answered, so a second
    // check during the wait cannot ask again.
    EXPECT_FALSE(config->requestForStoreReview);
    EXPECT_TRUE(log.Contains("CheckForStoreReview"));
    Frame(3);
    EXPECT_EQ(SlowReviewManager::launches, 0);  // waits for the answer
    SlowReviewManager::AnswerAll();
    // One frame is enough for the waiting flow to see the answer and go on to the launch.
    Frame();
    EXPECT_EQ(SlowReviewManager::launches, 1);
    SlowReviewManager::AnswerAll();
    Frame();
    // Time and distance still qualify here, so only the cleared flag holds the request back.
    Service_().CheckForStoreReview();  // once per launch
    EXPECT_EQ(SlowReviewManager::requests, 1);
    // The factory is static and would otherwise hand the slow store to later tests.
    ReviewManager::InstallFactory(nullptr);
}

TEST_F(SceneServiceTest, StoreReviewErrorEndsTheStepSilently) {
    // The desktop store answers "not available".
    roles->progress.recordDistance = [] { return 5000.0f; };
    GameService::GameConfigModel()->requestForStoreReview = true;
    ASSERT_TRUE(RunUntil([] { return Engine::Time::GameTime() > 60.0; }, 4000));
    ShellTest::LogCatcher log;
    Service_().CheckForStoreReview();
    Frame(5);
    EXPECT_TRUE(log.Lines().empty());
    // A failed request uses up the flag as well, so the service does not try again.
    EXPECT_FALSE(GameService::GameConfigModel()->requestForStoreReview);
}

TEST_F(SceneServiceTest, BackgroundClosesTheConnectionOnPhonesOnly) {
    bool connected = true;
    std::vector<std::string> calls;
    roles->connection.connected = [&] { return connected; };
    roles->connection.disconnect = [&] { calls.push_back("disconnect"); };
    roles->connection.connect = [&](const std::string& source) { calls.push_back("connect " + source); };
    ASSERT_TRUE(SceneService::Ready());

    // A desktop only writes the optional line.
    Service_().writeLog = true;
    ShellTest::LogCatcher log(true);
    // Sent through the platform's lifecycle, which also proves that the service is subscribed to
    // it. The later calls go straight to the method.
    Engine::Platform::Lifecycle().Notify(Engine::AppEvent::Pause);
    Engine::Platform::Lifecycle().Notify(Engine::AppEvent::Resume);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(SceneService::Ready());
    EXPECT_TRUE(log.Contains("SceneService OnApplicationPause True"));
    EXPECT_TRUE(log.Contains("SceneService OnApplicationPause False"));

    // Turns on the phone behaviour on a desktop. It is static and is switched off again on the
    // last line.
    SceneService::SetHandlesBackground(true);
    Service_().OnApplicationPause(true);
    EXPECT_FALSE(SceneService::Ready());
    EXPECT_TRUE(SceneService::GamePaused());
    Service_().OnApplicationPause(false);
    EXPECT_FALSE(SceneService::GamePaused());
    EXPECT_FALSE(SceneService::Ready());  // comes back with the server's record
    // Compares the whole list, so an extra call or a wrong order fails too. The connect call
    // carries the place it came from as its source.
    EXPECT_EQ(calls, (std::vector<std::string>{"disconnect", "connect SceneService OnApplicationPause"}));

    // Not connected: nothing changes and the return does not reconnect.
    calls.clear();
    // The first pass left Ready at false; without this the final check could not tell "unchanged"
    // from "never restored".
    SceneService::SetReady(true);
    connected = false;
    Service_().OnApplicationPause(true);
    Service_().OnApplicationPause(false);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(SceneService::Ready());
    SceneService::SetHandlesBackground(false);
}

TEST_F(SceneServiceTest, LookupsCacheHitsAndSearchAgainAfterAMiss) {
    ShellTest::LogCatcher log;
    Engine::Node* spawners = SceneService::Spawners();
    ASSERT_NE(spawners, nullptr);
    // A search by the old name would now fail, so getting the same node back proves that the cache
    // answered.
    spawners->SetName("Renamed");
    EXPECT_EQ(SceneService::Spawners(), spawners);  // cached: no new search
    EXPECT_TRUE(log.Lines().empty());

    // A miss warns, is not cached, and the next call finds the node once it exists.
    Engine::Node* tutorial = SceneService::TutorialObjects();
    tutorial->SetName("Gone");
    SceneService::SetGame(SceneService::Game());  // forget the caches
    EXPECT_EQ(SceneService::TutorialObjects(), nullptr);
    EXPECT_EQ(SceneService::TutorialObjects(), nullptr);
    // Two calls give two warnings, which shows that a miss is searched for again each time.
    EXPECT_EQ(log.Count("The gameobject was not found in hierarchy! TutorialObjects"), 2u);
    tutorial->SetName("TutorialObjects");
    EXPECT_EQ(SceneService::TutorialObjects(), tutorial);

    // Components of other modules are found by type name.
    EXPECT_NE(SceneService::InGameController(), nullptr);
    EXPECT_NE(SceneService::Mower(), nullptr);
    EXPECT_NE(SceneService::MouseClickTriggering(), nullptr);
    EXPECT_NE(SceneService::MainMenuController(), nullptr);
    EXPECT_EQ(SceneService::AchivementMessage()->Parent(), SceneService::InGameUI());
    // Still the two warnings from above: none of the component lookups added one.
    EXPECT_EQ(log.Count("not found"), 2u);
}

TEST_F(SceneServiceTest, ANavigationStepWithAMissingNodeEndsTheOperationThere) {
    ShellTest::LogCatcher log;
    // Renaming hides the node from a search by name but leaves it in the scene. The cache must be
    // dropped as well, or the step would still find it.
    SceneService::InGameUIParent()->SetName("Elsewhere");
    SceneService::SetGame(SceneService::Game());
    SceneService::CallInGame();
    // PostProcessing, the menu scene and the end screen went; the in-game screens did not come.
    EXPECT_FALSE(SceneService::PostProcessing()->IsShown());
    EXPECT_TRUE(SceneService::InGameScene()->IsShown());
    EXPECT_TRUE(SceneService::MainMenuUIParent() && !SceneService::MainMenuUIParent()->IsShown());
    EXPECT_FALSE(SceneService::InGameMenuUI()->IsShownInHierarchy());
    EXPECT_TRUE(log.Contains("The gameobject was not found in hierarchy! InGame"));
}

// Only errors count towards the support messages, and the count stops at five: of the eight errors
// raised here the last three add nothing.
TEST_F(SceneServiceTest, LogHookConsidersFiveErrorsAndComposesShortTexts) {
    const int before = SceneService::SupportMessages();
    ShellTest::LogCatcher quiet;
    Engine::Log::Warning("not an error");
    Engine::Log::Info("not an error either");
    EXPECT_EQ(SceneService::SupportMessages(), before);
    for (int i = 0; i < 8; ++i) Engine::Log::Error("broken " + std::to_string(i));
    EXPECT_EQ(SceneService::SupportMessages(), 5);

    // Of the message only "Null" is kept, and the stack text loses its spaces before it is
    // appended. The next case shows that spaces inside the message itself stay.
    EXPECT_EQ(SceneService::ComposeSupportText("NullReferenceException: x", "at A. B (C)"), "NullatA.B(C)");
    EXPECT_EQ(SceneService::ComposeSupportText("Bad thing", " at X"), "Bad thingatX");
    std::string longText(150, 'a');
    EXPECT_EQ(SceneService::ComposeSupportText(longText, "").size(), 100u);
    // Never cut inside a character.
    std::string accents = std::string(99, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(SceneService::ComposeSupportText(accents, ""), std::string(99, 'a'));
}

TEST(SceneServiceApp, AsksForSixtyFramesWithVSync) {
    // Types must be registered before LoadScene, which creates the scene's components from them.
    Wispmarsh::RegisterShellTypes();
    // The boot scene's other services.
    Wispmarsh::RegisterPlayerTypes();
    Wispmarsh::RegisterScreensTypes();
    Wispmarsh::RegisterOnlineScreenTypes();
    Engine::AppOptions options;
    options.headless = true;
    Engine::Application app(options);
    Engine::Content::SetRoot(Engine::Content::DefaultRoot());
    // Set to a different rate first, so the 60 read below can only come from loading the boot
    // scene.
    app.SetTargetFrameRate(30);
    ShellTest::LogCatcher quiet;
    ASSERT_TRUE(Engine::Content::LoadScene(app.GetScene(), "Scenes/Boot"));
    EXPECT_EQ(app.TargetFrameRate(), 60);
    EXPECT_EQ(app.VSyncCount(), 1);
    app.GetScene().Clear();
    // Service state and event subscriptions are static and outlive this Application, so they are
    // cleared for the tests that follow.
    Wispmarsh::SceneService::ResetStatics();
    Wispmarsh::GameEvent::ClearAll();
}
