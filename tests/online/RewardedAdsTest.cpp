// Rewarded videos through the real ad service, its adapter and the house ads layer: a video
// watched to its end earns the reward, one closed early (button or back key) earns nothing, a clip
// that cannot be loaded is never offered until a later load succeeds, one that cannot be shown is
// dismissed, a package that never initialises never offers one; and the end screen's video bonus
// in the booted game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Input.h"
#include "online/OnlineRegistration.h"
#include "online/ads/AdNetworkService.h"
#include "online/ads/AdService.h"
#include "online/ads/AdsPackage.h"
#include "online/ads/HouseAdScreen.h"
#include "online/ads/HouseAdsPackage.h"
#include "screens/EndScreenController.h"
#include "shell/GameEvent.h"
#include "shell/ServiceRegistry.h"
#include "shell/ShellRegistration.h"
#include "shell/roles/Ads.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LogCatcher.h"

namespace {

using Wispmarsh::AdNetworkService;
using Wispmarsh::AdService;
using Wispmarsh::AdsPackage;
using Wispmarsh::GameEventDelegate;
using Wispmarsh::HouseAdScreen;
using Wispmarsh::HouseAdSettings;
using Wispmarsh::HouseAdsPackage;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
// 300 frames at kFrame. The tests use it both to stop partway through the clip and as an upper
// bound when waiting for its end.
constexpr int kClipFrames = 5 * 60;  // the house clip is five seconds long

// The ad service on a node of its own with the adapter below it, as the boot scene has them, and
// the house package installed with the settings a test gives.
class RewardedAds : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterShellTypes();
        Wispmarsh::RegisterAdsTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Time::Reset();
        scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(scene.get());
        // The delegates are kept as members because TearDown needs the same ones to unsubscribe.
        // The events are static and would otherwise call into a destroyed fixture.
        completedCounter = GameEventDelegate::FromCallable([this] { ++completed; }, "RewardedAdsTest");
        dismissedCounter = GameEventDelegate::FromCallable([this] { ++dismissed; }, "RewardedAdsTest");
        AdService::rewardedVideoAdCompleted.Subscribe(completedCounter);
        AdService::rewardedVideoAdDismissed.Subscribe(dismissedCounter);
    }
    void TearDown() override {
        // Releases the key in case a test stopped while holding it; the input state is shared with
        // the tests that follow.
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        AdService::rewardedVideoAdCompleted.Unsubscribe(completedCounter);
        AdService::rewardedVideoAdDismissed.Unsubscribe(dismissedCounter);
        scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        AdsPackage::SetFactory(nullptr);
        // The content system lets go of the extra folder before it is deleted. Tests that set no
        // extra root leave the path empty, and nothing is removed.
        Engine::Content::SetExtraRoots({});
        if (!extraRoot.empty()) fs::remove_all(extraRoot);
    }

    // With house false no factory is installed and the settings go unused; the adapter is then
    // left with the default package, which never finishes initialising. Otherwise the factory is
    // set before the nodes are built, and it keeps its own copy of the settings because it runs
    // after this argument may be gone.
    void Boot(bool house = true, HouseAdSettings settings = {}) {
        if (house)
            AdsPackage::SetFactory(
                [settings](Engine::Node& host) { return std::make_unique<HouseAdsPackage>(host, settings); });
        auto services = Engine::Node::Create("Ads");
        auto* service = services->AddComponent<AdService>();
        service->videoAdsRewardModel = std::make_shared<Wispmarsh::VideoAdsRewardModel>();
        // Pairs of XP and reward: 50 from 0 XP, 100 from 1000 XP.
        service->videoAdsRewardModel->rewards = {{0, 50}, {1000, 100}};
        auto adapter = Engine::Node::Create("AdNetwork");
        adapter->AddComponent<AdNetworkService>()->gameIdAndroid = "test";
        services->AddChild(adapter);
        // Added once the tree is complete, so the service enters the scene with its reward model
        // and its adapter already in place.
        scene->AddRoot(services);
        Frames(2);  // the package answers its initialisation on a later frame
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) scene->RunFrame(kFrame);
    }
    // The limit counts frames, not milliseconds. The condition is tested before each frame and
    // once more after the last, so a limit of 3 runs at most three frames and none if it already
    // holds.
    bool RunUntil(const std::function<bool()>& cond, int limit) {
        for (int i = 0; i < limit && !cond(); ++i) Frames();
        return cond();
    }
    // Null when the package is not the house one and also once the screen's node has been
    // destroyed. The adapter itself is not checked, so call this after Boot.
    static HouseAdScreen* Screen() {
        auto* package = dynamic_cast<HouseAdsPackage*>(AdService::Adapter()->Package());
        return package ? package->Screen() : nullptr;
    }
    // Asks for visibility through the whole hierarchy: a node that is switched on under a hidden
    // parent counts as not shown, as does one that is missing.
    static bool Shown(const char* name) {
        Engine::Node* node = Screen() ? Engine::FindNode(Screen()->GetNode(), name, false) : nullptr;
        return node && node->IsShownInHierarchy();
    }
    // The loaded notice arrives on a later frame, so asking right after the request would give
    // false. Three frames are enough room for it.
    bool LoadVideo() {
        AdService::LoadRewardedVideoAd();
        return RunUntil([] { return AdService::IsRewardedVideoAdLoaded(); }, 3);
    }

    std::unique_ptr<Engine::Scene> scene;
    int completed = 0;
    int dismissed = 0;
    GameEventDelegate completedCounter;
    GameEventDelegate dismissedCounter;
    fs::path extraRoot;
    TestSupport::LogCatcher log{true};
};

TEST_F(RewardedAds, AVideoWatchedToItsEndEarnsTheRewardOnClosingAndTheNextOneLoads) {
    Boot();
    ASSERT_TRUE(AdService::Adapter() && AdService::Adapter()->Initialised());
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded()) << "the first load at start found no ad unit yet";
    // Asked and checked within the same frame, so the answer is still no. LoadVideo below asks
    // again and then runs the frames that deliver the notice.
    AdService::LoadRewardedVideoAd();
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded()) << "notices come on a later frame";
    ASSERT_TRUE(LoadVideo());

    AdService::ShowRewardedVideoAd();
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded()) << "a shown video is no longer ready";
    AdService::ShowRewardedVideoAd();  // a second press finds nothing loaded and shows nothing
    EXPECT_TRUE(AdService::ShowingRewardedVideoAd());
    ASSERT_TRUE(Screen() && Screen()->IsOpen());
    EXPECT_TRUE(Shown("Video"));
    EXPECT_TRUE(Shown("Close")) << "the close button is there from the start";
    EXPECT_FALSE(Shown("EndCard"));
    // 150 of the 300 frames, two and a half seconds into the clip: the countdown is running and
    // the end is not reached.
    Frames(kClipFrames / 2);
    EXPECT_TRUE(Shown("Countdown"));
    EXPECT_FALSE(Screen()->WatchedToEnd());

    // About 150 frames remain, so a full clip length as the limit leaves ample slack without
    // letting a stuck clip hang the test.
    ASSERT_TRUE(RunUntil([] { return Screen()->WatchedToEnd(); }, kClipFrames));
    EXPECT_TRUE(Shown("EndCard"));
    EXPECT_FALSE(Shown("Countdown"));
    // Half a second on the end card, long enough for a reward tied to the clip's end, rather than
    // to the closing, to show up.
    Frames(30);
    EXPECT_EQ(completed, 0) << "the reward comes as the player leaves the ad";
    EXPECT_TRUE(AdService::ShowingRewardedVideoAd());

    Engine::Node* close = Engine::FindNode(Screen()->GetNode(), "Close", false);
    ASSERT_TRUE(close && close->GetComponent<Engine::Button>());
    close->GetComponent<Engine::Button>()->Press();
    EXPECT_FALSE(Screen()->IsOpen());
    // The screen closes within the press itself, but the completed notice needs a later frame to
    // reach the subscribers.
    Frames(2);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(AdService::ShowingRewardedVideoAd());
    // The test makes no load request here; the closing has made it.
    ASSERT_TRUE(RunUntil([] { return AdService::IsRewardedVideoAdLoaded(); }, 3))
        << "a closing asks for the next video at once";
}

TEST_F(RewardedAds, AVideoClosedBeforeItsEndEarnsNothing) {
    struct Row {
        const char* how;
        // Closes the open ad in the row's own way. The back key row needs the fixture, because it
        // runs frames between press and release.
        std::function<void()> close;
    } rows[] = {
        {"close button",
         [] {
             Engine::FindNode(Screen()->GetNode(), "Close", false)->GetComponent<Engine::Button>()->Press();
         }},
        {"back key, on its release",
         [this] {
             Engine::Input::InjectKey(Engine::Key::Escape, true);
             // The key is held over several frames to show that the press does not close the ad.
             // The release and one more frame do.
             Frames(3);
             EXPECT_TRUE(Screen()->IsOpen()) << "held, the key has not closed it yet";
             Engine::Input::InjectKey(Engine::Key::Escape, false);
             Frames();
         }},
    };
    Boot();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        // Starts the count anew for the row. The dismissed count is not reset, so its check covers
        // the rows so far together.
        completed = 0;
        ASSERT_TRUE(LoadVideo());
        AdService::ShowRewardedVideoAd();
        // 240 of 300 frames, four of the clip's five seconds: late, but still before the end.
        Frames(kClipFrames - 60);
        ASSERT_TRUE(Screen()->IsOpen());
        row.close();
        EXPECT_FALSE(Screen()->IsOpen());
        EXPECT_FALSE(Screen()->GetNode().IsShown());
        // A further full clip length. If the closed video went on playing unseen, it would reach
        // its end in this time and the reward would be counted.
        Frames(kClipFrames);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(dismissed, 0);
        EXPECT_TRUE(AdService::IsRewardedVideoAdLoaded()) << "the next video is loaded after the closing";
    }
}

TEST_F(RewardedAds, AClipThatFailsToLoadIsNotOfferedUntilALaterLoadSucceeds) {
    extraRoot = fs::temp_directory_path() / ("wispmarsh-ads-" + std::to_string(::getpid()));
    fs::create_directories(extraRoot / "Video");
    // Set before Boot. The folder holds no clip file yet, so the first load finds the name
    // missing; the test adds the file later without touching the game's own content.
    Engine::Content::SetExtraRoots({extraRoot});
    HouseAdSettings settings;
    settings.clip = "Video/HouseAdTest";
    Boot(true, settings);

    AdService::LoadRewardedVideoAd();
    Frames(3);
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded());
    EXPECT_TRUE(
        log.Contains("Rewarded video failed to load: the house ad clip \"Video/HouseAdTest\" is missing"));
    AdService::ShowRewardedVideoAd();
    Frames(2);
    EXPECT_FALSE(Screen()->IsOpen()) << "nothing is shown without a loaded video";
    // Neither notice arrives: a show request with nothing loaded is dropped, not reported as a
    // dismissal.
    EXPECT_EQ(completed + dismissed, 0);

    // A clip without a length fails as well; once it is whole, the next load offers it.
    std::ofstream(extraRoot / "Video" / "HouseAdTest.json") << R"({"scene": "Video/HouseAdScene"})";
    // The file written just above is picked up by this load, so the earlier failure is not
    // remembered. The temporary stream closes at the end of its statement, which puts the text on
    // disk before the load reads it.
    AdService::LoadRewardedVideoAd();
    Frames(3);
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded());
    EXPECT_TRUE(log.Contains("states no length"));
    // Opening the stream truncates the file, so the version without a length is replaced, not
    // added to.
    std::ofstream(extraRoot / "Video" / "HouseAdTest.json")
        << R"({"scene": "Video/HouseAdScene", "length": 1})";
    ASSERT_TRUE(LoadVideo());
    AdService::ShowRewardedVideoAd();
    // One second is 60 frames. The limit of 90 lies between that and the house clip's 300, so the
    // wait can succeed only if the length stated in the file is used.
    ASSERT_TRUE(RunUntil([] { return Screen()->WatchedToEnd(); }, 90)) << "the clip's own length counts";
}

TEST_F(RewardedAds, AVideoThatCannotBeShownIsDismissedWithoutReward) {
    Boot();
    // The load has to succeed before the player is destroyed; the failure under test is in
    // showing, not in loading.
    ASSERT_TRUE(LoadVideo());
    // The full-screen player is gone (its node destroyed) by the time the video is to be shown.
    scene->Destroy(Screen()->GetNode());
    // Lets the destruction go through, so that the package reports no screen when the video is
    // requested.
    Frames();
    ASSERT_EQ(Screen(), nullptr);
    AdService::ShowRewardedVideoAd();
    // The loaded video is used up by the attempt even though nothing could be shown.
    EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded());
    Frames(2);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(AdService::ShowingRewardedVideoAd());
    EXPECT_TRUE(log.Contains("Rewarded video failed to show"));
}

TEST_F(RewardedAds, WithoutAWorkingPackageNoVideoIsEverReady) {
    struct Row {
        const char* what;
        bool house;
        const char* screen;
        const char* logged;
    } rows[] = {
        {"a package that never finishes initialising", false, "", ""},
        {"a house package without its screen", true, "UI/NoSuchScreen",
         "Ads initialisation failed: no house ad screen \"UI/NoSuchScreen\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HouseAdSettings settings;
        settings.screen = row.screen;
        Boot(row.house, settings);
        // Three requests over 90 frames, far more than the two in which a working package answers,
        // so a late start would be noticed.
        for (int i = 0; i < 3; ++i) {
            AdService::LoadRewardedVideoAd();
            Frames(30);
        }
        EXPECT_FALSE(AdService::Adapter()->Initialised());
        EXPECT_FALSE(AdService::IsRewardedVideoAdLoaded());
        AdService::ShowRewardedVideoAd();
        Frames(2);
        EXPECT_FALSE(AdService::ShowingRewardedVideoAd());
        EXPECT_EQ(completed + dismissed, 0);
        if (*row.logged) {
            EXPECT_TRUE(log.Contains(row.logged));
        }
        // Both rows build their nodes in the same scene, so the first row's service has to go
        // before the next one boots. Clearing the factory keeps a row without the house package
        // from inheriting it.
        scene->Clear();
        AdsPackage::SetFactory(nullptr);
    }
}

// The end screen of the booted game with the boot scene's own ad service and the house ads.
class EndScreenVideo : public ScreensTest::BootedScreens {
protected:
    // The factory and the real ads types must be in place before the game boots, because the boot
    // scene creates its ad service and adapter from them.
    void SetUp() override {
        AdsPackage::SetFactory([](Engine::Node& host) { return std::make_unique<HouseAdsPackage>(host); });
        Wispmarsh::RegisterAdsTypes();
        BootedScreens::SetUp();
    }
    void TearDown() override {
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        BootedScreens::TearDown();
        AdsPackage::SetFactory(nullptr);
        // The stand-ins back under the ads' names for the other tests of this program.
        Wispmarsh::RegisterShellTypes();
    }
    // The end of a run: the run asks for a video, the end screen follows half a second later.
    void EndRun(float distance) {
        // The request comes well ahead of the end screen, as in a real run. The 30 frames give the
        // video time to be loaded before the end screen decides on its offer.
        Wispmarsh::Services::Get<Wispmarsh::Ads>().LoadRewardedVideoAd();
        Frame(30);
        // Distance and flies are set by hand; with both at 0 the run brings no XP of its own, and
        // what a test counts afterwards comes from the bonus.
        Run().distanceMade = distance;
        Run().fliesSnapped = 0;
        Wispmarsh::GameEvent::RaiseByType(Wispmarsh::GameEventType::EndScreen);
        Frame();
    }
    static Engine::Node* Ui() { return Wispmarsh::SceneService::EndScreenUI(); }
    static Wispmarsh::EndScreenController* Screen() {
        return Ui()->GetComponent<Wispmarsh::EndScreenController>();
    }
    // Null without an adapter, without the house package or without its screen, so tests assert on
    // it before using it.
    static HouseAdScreen* Ad() {
        AdNetworkService* adapter = AdService::Adapter();
        auto* package = adapter ? dynamic_cast<HouseAdsPackage*>(adapter->Package()) : nullptr;
        return package ? package->Screen() : nullptr;
    }

    // Being a member, it is in place before SetUp runs and stays until after TearDown, so the end
    // screen finds the real ad service during the whole test.
    Wispmarsh::Services::Scoped<Wispmarsh::Ads> realAds{Wispmarsh::AdServiceAds()};
};

TEST_F(EndScreenVideo, TheWatchedHouseAdCreditsTheBonusTwiceOverAndAnAccessory) {
    BootToMainMenu();
    ASSERT_TRUE(AdService::Instance()) << "the boot scene has the ad service";
    EndRun(0.0f);
    ASSERT_EQ(Run().banner, 2) << "a loaded video and no cooldown: the offer";
    ASSERT_TRUE(Shown("100", Find("Reward", Ui()))) << "the table's 50 for 0 XP, twice over";

    Press("VideoButton", Ui());
    ASSERT_TRUE(Ad() && Ad()->IsOpen());
    // The ten extra frames allow for the ones spent opening the ad before its clip advances.
    ASSERT_TRUE(RunUntil([] { return Ad()->WatchedToEnd(); }, kClipFrames + 10));
    EXPECT_EQ(Data().Xp, 0) << "nothing is credited while the ad is on screen";
    // Leaving the ad with the back key does not also leave the end screen.
    HoldBack(true);
    Frame(3);
    HoldBack(false);
    Frame();
    EXPECT_FALSE(Ad()->IsOpen());
    // Waits for the collection to start before waiting for its end. Before it starts the flag is
    // false too, so the second wait alone would pass at once.
    ASSERT_TRUE(RunUntil([] { return Screen()->CollectionInProgress(); }, 5));
    EXPECT_TRUE(Ui()->IsShownInHierarchy());
    EXPECT_EQ(Run().banner, 0) << "the cooldown starts and the offer goes";
    ASSERT_TRUE(RunUntil([] { return !Screen()->CollectionInProgress(); }, 600));
    // The table gives 50, the offer names 100, and the record ends at 200, twice the offered
    // figure.
    EXPECT_EQ(Data().Xp, 200);
    EXPECT_TRUE(Shown("Reward_Message", Ui()));
    EXPECT_EQ(Find("Reward_Message", Ui())->FindPath("Panel/XP/XP")->GetComponent<Engine::Text>()->text,
              "100");
    EXPECT_TRUE(Wispmarsh::Services::Get<Wispmarsh::Ads>().IsRewardedVideoAdLoaded())
        << "the next video is ready for the next offer";
}

TEST_F(EndScreenVideo, WithoutAnAdsNetworkTheEndScreenNeverOffersTheVideo) {
    // Replaces the factory from SetUp, which works because the boot scene has not been loaded yet.
    AdsPackage::SetFactory(nullptr);  // the headless default: a package that never initialises
    BootToMainMenu();
    // Two runs, so that an offer held back at first and made on a later end screen would be caught
    // too. The end screen is hidden and the main menu called between them.
    for (int run = 0; run < 2; ++run) {
        EndRun(10.0f);
        EXPECT_EQ(Run().banner, 0);
        EXPECT_FALSE(Shown("BannersPanel", Ui()));
        ASSERT_TRUE(RunUntil([] { return !Screen()->CollectionInProgress(); }, 600));
        Ui()->SetShown(false);
        Wispmarsh::SceneService::CallMainMenu(false);
    }
    EXPECT_FALSE(Wispmarsh::Services::Get<Wispmarsh::Ads>().IsRewardedVideoAdLoaded());
}

TEST_F(EndScreenVideo, AHouseAdClosedEarlyCreditsNothingAndTheOfferComesBackLoaded) {
    BootToMainMenu();
    EndRun(0.0f);
    ASSERT_EQ(Run().banner, 2);
    Press("VideoButton", Ui());
    ASSERT_TRUE(Ad() && Ad()->IsOpen());
    // One second into a five-second clip, so closing it now is clearly early.
    Frame(60);
    Press("Close", &Ad()->GetNode());
    // Time for the closing to be reported and the next video to load; a collection started by
    // mistake would show as well.
    Frame(10);
    EXPECT_FALSE(Screen()->CollectionInProgress());
    EXPECT_EQ(Data().Xp, 0);
    EXPECT_EQ(Run().rewardedVideoAdReward, 0);
    EXPECT_EQ(Run().banner, 2) << "no cooldown without a reward";
    EXPECT_TRUE(Shown("Banner_ExtraXP", Ui()));
    EXPECT_TRUE(Wispmarsh::Services::Get<Wispmarsh::Ads>().IsRewardedVideoAdLoaded());

    // The offer can be taken again, and this time the video is watched.
    Press("VideoButton", Ui());
    ASSERT_TRUE(Ad()->IsOpen());
    ASSERT_TRUE(RunUntil([] { return Ad()->WatchedToEnd(); }, kClipFrames + 10));
    Press("Close", &Ad()->GetNode());
    // The end state is the same 200 as in an uninterrupted viewing: the ad closed early has
    // neither added to the bonus nor used it up.
    ASSERT_TRUE(RunUntil([] { return Data().Xp == 200; }, 600));
}

}  // namespace
