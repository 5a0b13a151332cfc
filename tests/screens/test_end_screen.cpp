// The end screen over the booted game: the counts and the XP they credit, the ceiling, the
// level-up, the unlocks, the video bonus and its banners, the leaderboard position's states, and
// the buttons and back key that wait for the collection.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"
#include "screens/EndScreenController.h"

using namespace Wispmarsh;
using ScreensTest::AccessoryStatus;
using ScreensTest::BootedScreens;

namespace {

// The ceiling for XP: tests start from this value or just below it to reach the top level within
// one short run.
constexpr int kLastThreshold = 92000;  // the last entry of Config/LevelXp

// Tests boot to the menu, call EndRun, and usually CollectToTheEnd before they check totals.
// Between two runs BackToMenu has to hide the screen, since the screen prepares itself when it is
// shown.
class EndScreen : public BootedScreens {
protected:
    void SetUp() override {
        BootedScreens::SetUp();
        // Subscribed after the base SetUp and counted for the whole test, so a test with several
        // runs sets the counter back itself.
        GameEvent::Subscribe(GameEventType::SpiderUnlocked,
                             GameEventDelegate::FromCallable([this] { ++unlockEvents; }, "EndScreenTest"));
    }
    // The end of a run as the run controller reports it; the first frame starts the count.
    void EndRun(float distance, int flies) {
        // The run's numbers go in before the event is raised, because the screen takes them over
        // when it is shown.
        Run().distanceMade = distance;
        Run().fliesSnapped = flies;
        GameEvent::RaiseByType(GameEventType::EndScreen);
        ASSERT_TRUE(Screen()->IsActive());
        Frame();
    }
    // Leaves the end screen the way its exit clip would, so the next run's show starts afresh.
    static void BackToMenu() {
        Ui()->SetShown(false);
        SceneService::CallMainMenu(false);
    }
    // True once nothing is being collected, which includes a run that had nothing to count; false
    // when the limit of frames runs out first. Callers assert it, so totals are not read halfway
    // through.
    bool CollectToTheEnd(int limit = 900) {
        return RunUntil([] { return !Screen()->CollectionInProgress(); }, limit);
    }
    static Engine::Node* Ui() { return SceneService::EndScreenUI(); }
    static EndScreenController* Screen() { return Ui()->GetComponent<EndScreenController>(); }
    // Reads the animator's flag, not the node's visibility: the flag is what each show clears and
    // a level change sets.
    static bool LevelUpShown() {
        return Find("UpgradeLevelup", Ui())->GetComponent<Engine::Animator>()->GetBool("LevelUp");
    }
    int unlockEvents = 0;
};

// The fraction of 1234.7 is dropped, and 1234 is split into 20 steps, each of them worth twice its
// size in XP.
TEST_F(EndScreen, TheDistanceCountsUpInStepsAndEveryStepCountsTwice) {
    BootToMainMenu();
    EndRun(1234.7f, 0);
    ASSERT_TRUE(Screen()->CollectionInProgress());
    EXPECT_EQ(Screen()->CollectionList().size(), 20u);
    EXPECT_EQ(TextOf("CurrentDistanceMade", Ui()), "0''");
    // Taken after the frame that EndRun runs, so the tolerances below allow for a few frames
    // either way.
    const double startedAt = Engine::Time::GameTime();

    // The first step comes after the start delay.
    ASSERT_TRUE(RunUntil([] { return TextOf("CurrentDistanceMade", Ui()) != "0''"; }, 60));
    // The first of the larger steps: 1234 = 14 * 62 + 6 * 61. Counted twice, it gives 124 XP.
    EXPECT_EQ(TextOf("CurrentDistanceMade", Ui()), "62''");
    EXPECT_EQ(Data().Xp, 124);
    EXPECT_NEAR(Engine::Time::GameTime() - startedAt, 0.3, 2 * ScreensTest::kFrame);

    ASSERT_TRUE(CollectToTheEnd());
    // The start delay of 0.3 s plus 20 steps 0.05 s apart, 1.3 s in all.
    EXPECT_NEAR(Engine::Time::GameTime() - startedAt, 0.3 + 20 * 0.05, 4 * ScreensTest::kFrame);
    EXPECT_EQ(TextOf("CurrentDistanceMade", Ui()), "1234''");
    EXPECT_EQ(Data().Xp, 2468);
    EXPECT_EQ(sounds.Count("play Bleep_XP"), 20);
    EXPECT_EQ(Data().RecordDistance, 1234);
    EXPECT_EQ(TextOf("RecordDistance", Ui()), "1234''");
    // The finishing steps reset the run's counts and save the record.
    EXPECT_EQ(Run().distanceMade, 0.0f);
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().Xp, 2468);
    EXPECT_EQ(Saved().RecordDistance, 1234);
}

TEST_F(EndScreen, DistanceThenFliesAndWhatEachRunCounts) {
    struct Row {
        const char* what;
        float distance;
        int flies;
        // Distance and flies both count twice: 10 and 3 flies give 20 + 2 * 3 * 5 = 50.
        int xp;  // with flyXpReward 5
        // One bleep per step, not per unit: a distance of 30 is still 20 steps, and a distance of
        // 10 only 10.
        int distanceBleeps, flyBleeps;
        bool finished;  // the finishing steps ran (the record was saved)
    };
    const Row rows[] = {
        {"distance and flies", 10.0f, 3, 2 * 10 + 2 * 3 * 5, 10, 3, true},
        {"distance only", 30.0f, 0, 60, 20, 0, true},
        {"flies only", 0.0f, 2, 20, 0, 2, true},
        {"7.9 counts 7", 7.9f, 0, 14, 7, 0, true},
        {"nothing", 0.0f, 0, 0, 0, 0, false},
    };
    BootToMainMenu();
    // The XP figures in the rows are worked out for a reward of 5, so another configured value
    // stops the test here.
    ASSERT_EQ(GameService::GameConfigModel()->flyXpReward, 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BackToMenu();
        Data().Xp = 0;
        sounds.lines.clear();
        // With the old save file gone, SavedOnce answers for this row alone.
        std::filesystem::remove(FileManager::PathOf("player.gd"));
        EndRun(row.distance, row.flies);
        ASSERT_TRUE(CollectToTheEnd());
        // Runs on past the end of the count, so a late extra credit or bleep would show in the
        // totals.
        Frame(30);
        EXPECT_EQ(Data().Xp, row.xp);
        EXPECT_EQ(sounds.Count("play Bleep_XP"), row.distanceBleeps);
        EXPECT_EQ(sounds.Count("play Bleep_Fly"), row.flyBleeps);
        EXPECT_EQ(TextOf("FliesSnapped", Ui()), std::to_string(row.flies));
        EXPECT_EQ(SavedOnce(), row.finished);
        // The order can be checked only in a row that has both kinds of steps.
        if (row.distanceBleeps > 0 && row.flyBleeps > 0) {
            // Every distance step before the first fly step.
            auto firstFly = std::find(sounds.lines.begin(), sounds.lines.end(), "play Bleep_Fly");
            EXPECT_EQ(std::count(firstFly, sounds.lines.end(), "play Bleep_XP"), 0);
        }
    }
}

// Starting at 91990, a distance of 100 would be worth 200 XP, but only 10 fit below the ceiling.
TEST_F(EndScreen, XpStopsAtTheLastThresholdAndTheCountGoesOnWithoutIt) {
    BootToMainMenu();
    Data().Xp = kLastThreshold - 10;
    EndRun(100.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    EXPECT_EQ(Data().Xp, kLastThreshold);
    EXPECT_TRUE(PlayerDataService::MaximumLevelReached());

    // At the highest level nothing more is credited, but the distance is still counted up.
    BackToMenu();
    // Begins at the ceiling, so the labels must reach 50 and 4 with no XP added.
    EndRun(50.0f, 4);
    ASSERT_TRUE(CollectToTheEnd());
    EXPECT_EQ(Data().Xp, kLastThreshold);
    EXPECT_EQ(TextOf("CurrentDistanceMade", Ui()), "50''");
    EXPECT_EQ(TextOf("FliesSnapped", Ui()), "4");
    EXPECT_FALSE(Find("TD_LevelNext", Ui())->IsShown()) << "no next level at the top";
}

TEST_F(EndScreen, ALevelUpMidCountPlaysOncePerStepThatChangesTheLevel) {
    BootToMainMenu();
    // A distance of 20 makes 20 steps worth 2 XP each: the fifth brings 90 to 100 and changes the
    // level, and the rest end at 130, still short of 250. Hence a single sound.
    Data().Xp = 90;  // level 1; level 2 from 100, level 3 from 250
    EndRun(20.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    EXPECT_EQ(Data().Xp, 130);
    EXPECT_EQ(sounds.Count("play LevelUpSound"), 1);
    EXPECT_TRUE(LevelUpShown());
    EXPECT_EQ(TextOf("TD_LevelCurrent", Ui()), "Level 2");
    EXPECT_EQ(TextOf("TD_LevelNext", Ui()), "Level 3");

    // Each show starts without the level-up; a count that stays in its level leaves it off.
    BackToMenu();
    // 130 + 20 = 150 stays in level 2. The sounds are not cleared between the runs, so a total
    // that is still 1 means none was added.
    EndRun(10.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    EXPECT_FALSE(LevelUpShown());
    EXPECT_EQ(sounds.Count("play LevelUpSound"), 1);
}

// Each row ends a run under other conditions and compares the spiders owned, the number of unlock
// events and the spider that the message refers to.
TEST_F(EndScreen, UnlocksInOrderAndTheMessageShowsTheLastOne) {
    struct Row {
        const char* what;
        float distance;
        int flies;
        int deaths;
        int wornAccessory;
        // Spiders are kept as bits in one integer, so this is the set owned before the run; 0 is
        // the empty set.
        int spidersBefore;
        std::vector<SpiderType> unlocked;  // in order; the last is the one shown
    };
    const int catchy = static_cast<int>(SpiderType::Catchy);
    const Row rows[] = {
        {"catchy", 10.0f, 25, 0, 0, 0, {SpiderType::Catchy}},
        {"catchy and zombie", 10.0f, 25, 50, 0, 0, {SpiderType::Catchy, SpiderType::Zombie}},
        {"challenge without upgrades", 500.0f, 0, 0, 0, 0, {SpiderType::Challenge}},
        {"no challenge while an accessory adds levels", 500.0f, 0, 0, 1, 0, {}},
        {"nothing twice", 10.0f, 25, 0, 0, catchy, {}},
    };
    BootToMainMenu();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BackToMenu();
        // The message and the last unlocked spider are put back by hand, or a row could pass on
        // what the one before it left.
        SceneService::UnlockedMessageUI()->SetShown(false);
        Data().Spiders = row.spidersBefore;
        Data().SelectedAccessory = static_cast<uint8_t>(row.wornAccessory);
        Data().Xp = 0;
        Run().unlockedSpider = SpiderType::Vanilla;
        unlockEvents = 0;
        EndRun(row.distance, row.flies);
        // Set after the screen is already up: the unlocks are decided when the collection
        // finishes, so the value counts as long as it is there by then.
        Run().deaths = row.deaths;
        ASSERT_TRUE(CollectToTheEnd());
        EXPECT_EQ(unlockEvents, static_cast<int>(row.unlocked.size()));
        // Each expected type is added to the bits owned before. In the last row Catchy is there
        // already, so the set stays the same and no event is raised.
        int expected = row.spidersBefore;
        for (SpiderType t : row.unlocked) expected |= static_cast<int>(t);
        EXPECT_EQ(Data().Spiders, expected);
        if (!row.unlocked.empty()) {
            EXPECT_EQ(Run().unlockedSpider, row.unlocked.back());
            EXPECT_TRUE(SceneService::UnlockedMessageUI()->IsShown());
        }
    }
}

TEST_F(EndScreen, TheHighestLevelUnlocksTheKing) {
    BootToMainMenu();
    // A distance of 1 is worth 2 XP, which lands exactly on the threshold; reaching it is enough.
    Data().Xp = kLastThreshold - 2;
    EndRun(1.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    // Only the King's bit is compared, so other unlocks from the same run would not matter.
    EXPECT_EQ(Data().Spiders & static_cast<int>(SpiderType::King), static_cast<int>(SpiderType::King));
    EXPECT_EQ(Run().unlockedSpider, SpiderType::King);
}

TEST_F(EndScreen, AVideoBonusOfFiftyOffersAHundredAndCreditsTwoHundred) {
    ads.loaded = true;  // and the reward-video timer has run out
    BootToMainMenu();
    // An empty run credits nothing, so all XP at the end comes from the video.
    EndRun(0.0f, 0);
    EXPECT_EQ(Run().banner, 2);
    EXPECT_TRUE(Shown("Banner_ExtraXP", Ui()));
    EXPECT_FALSE(Shown("Banner_Countdown", Ui()));
    // Goes through the amount nodes and expects exactly the "100" one to be shown.
    for (const char* amount : {"100", "200", "500", "1000", "2000"})
        EXPECT_EQ(Shown(amount, Find("Reward", Ui())), std::string(amount) == "100") << amount;

    Screen()->OnRewardedVideoAdCompleted();  // what the ad service reports when it was watched
    EXPECT_EQ(Run().rewardedVideoAdReward, 100);
    EXPECT_EQ(Run().banner, 0) << "the shell restarts the cooldown and drops the offer";
    // The reward starts a second collection on the same screen, a few frames after the report, so
    // the test waits for it to begin before waiting for it to end.
    ASSERT_TRUE(RunUntil([] { return Screen()->CollectionInProgress(); }, 5));
    EXPECT_FALSE(Shown("BannersPanel", Ui()));
    ASSERT_TRUE(CollectToTheEnd());
    // The 100 on offer is counted twice, like the distance.
    EXPECT_EQ(Data().Xp, 200);
    EXPECT_EQ(Run().rewardedVideoAdReward, 0);

    // The reward message: the bonus and one accessory that has become new.
    EXPECT_TRUE(Shown("Reward_Message", Ui()));
    EXPECT_EQ(Find("Reward_Message", Ui())->FindPath("Panel/XP/XP")->GetComponent<Engine::Text>()->text,
              "100");
    // `index` keeps the last new accessory found, so it identifies the reward only because newOnes
    // is then asserted to be 1.
    int newOnes = 0, index = 0;
    for (std::size_t i = 0; i < Data().Accessories.size(); ++i)
        if (Data().Accessories[i] == AccessoryStatus::New) ++newOnes, index = static_cast<int>(i);
    ASSERT_EQ(newOnes, 1);
    EXPECT_EQ(TextOf("PropName", Ui()), "The Accessory" + std::to_string(index));
    EXPECT_EQ(Find("PropImage", Ui())->GetComponent<Engine::Image>()->sprite,
              "Accessories/" + std::to_string(index));
    // The saved record has it as well, so the new accessory is not lost when the game closes.
    EXPECT_EQ(Saved().Accessories[static_cast<std::size_t>(index)], AccessoryStatus::New);

    Press("Ok", Find("Reward_Message", Ui()));
    EXPECT_FALSE(Shown("Reward_Message", Ui()));
}

TEST_F(EndScreen, TheCountdownBannerTurnsIntoTheOfferWhenTheTimeIsUp) {
    ads.loaded = true;
    BootToMainMenu();
    // The interval is shortened first and the timer reset after it, so the countdown starts from
    // the new two seconds.
    GameService::GameConfigModel()->nextRewardVideoInSec = 2;
    PlayerDataService::ResetRewardVideoTimer();
    EndRun(0.0f, 0);
    // An ad is loaded, yet the countdown is shown: the offer needs the time to have run out as
    // well.
    EXPECT_EQ(Run().banner, 3);
    EXPECT_TRUE(Shown("Banner_Countdown", Ui()));
    EXPECT_FALSE(Shown("Banner_ExtraXP", Ui()));
    EXPECT_EQ(TextOf("Counter", Ui()), "0 : 01");
    // Notes which amounts are shown while the countdown is still up, to compare them after the
    // banner has changed.
    std::vector<bool> amountsBefore;
    for (const auto& child : Find("Reward", Ui())->Children()) amountsBefore.push_back(child->IsShown());

    ASSERT_TRUE(RunUntil([] { return Run().banner == 2; }, 240));
    // Refreshed about once a second: no later than a second after the time ran out.
    EXPECT_LE(Engine::Time::RealTime(), PlayerDataService::RewardVideoTimer() + 1.0 + ScreensTest::kFrame);
    EXPECT_TRUE(Shown("Banner_ExtraXP", Ui()));
    EXPECT_FALSE(Shown("Banner_Countdown", Ui()));
    std::vector<bool> amountsAfter;
    for (const auto& child : Find("Reward", Ui())->Children()) amountsAfter.push_back(child->IsShown());
    EXPECT_EQ(amountsAfter, amountsBefore) << "the amount is not chosen again";
}

TEST_F(EndScreen, TheMaximumLevelBannerWinsAndItsVideoRewardIsTheAccessoryOnly) {
    ads.loaded = true;
    // Set before the boot, together with a loaded ad, so the conditions for the ordinary offer
    // hold too and banner 1 has to take precedence over banner 2.
    Data().Xp = kLastThreshold;
    BootToMainMenu();
    EndRun(0.0f, 0);
    EXPECT_EQ(Run().banner, 1);
    EXPECT_TRUE(Shown("Banner_MaxXp", Ui()));
    Screen()->OnRewardedVideoAdCompleted();
    Frame();
    ASSERT_TRUE(CollectToTheEnd());
    // No XP is added at the ceiling, and the message is a different one, Reward_Message2.
    EXPECT_EQ(Data().Xp, kLastThreshold);
    EXPECT_TRUE(Shown("Reward_Message2", Ui()));
    EXPECT_FALSE(Shown("Reward_Message", Ui()));
}

TEST_F(EndScreen, ThePositionWaitsForTheServerAndShowsWhenItArrives) {
    BootToMainMenu();
    EndRun(5.0f, 0);
    // The connection records who asked for each attempt; here the screen asked once because it was
    // offline.
    EXPECT_EQ(connection.connects, std::vector<std::string>{"EndScreen"});
    EXPECT_TRUE(Shown("Loading", Ui()));
    EXPECT_FALSE(Shown("LeaderBoardPosition", Ui()));
    EXPECT_FALSE(Shown("#LeaderBoardPosition", Ui()));

    Run().leaderboardPosition = 12;
    // The number is stored first and then announced; the screen reads it from the run when the
    // event arrives.
    GameEvent::RaiseByType(GameEventType::LeaderboardPositionLoaded);
    EXPECT_EQ(TextOf("LeaderBoardPosition", Ui()), "12.");
    EXPECT_TRUE(Shown("LeaderBoardPosition", Ui()));
    EXPECT_TRUE(Shown("#LeaderBoardPosition", Ui()));
    EXPECT_FALSE(Shown("Loading", Ui()));

    // With the connection up no new attempt is made; the screen waits for the position again.
    ASSERT_TRUE(CollectToTheEnd());
    BackToMenu();
    connection.connected = true;
    EndRun(5.0f, 0);
    // Still the attempt of the first run. The old position 12 is hidden as well, so no outdated
    // number is shown while waiting.
    EXPECT_EQ(connection.connects.size(), 1u);
    EXPECT_TRUE(Shown("Loading", Ui()));
    EXPECT_FALSE(Shown("LeaderBoardPosition", Ui()));
}

// Each row sets the state of the connection and the record before the run ends, because the screen
// decides on showing whether to connect, to ask, or to use the stored position.
TEST_F(EndScreen, ThePositionIsAskedForOnANewRecordOrWhenTheStoredOneIsStale) {
    struct Row {
        const char* what;
        bool connected, connecting, ready, stale;
        float distance;  // the record before the run is 100
        int requests;
        // While waiting, the loading sign stands in for the position; otherwise the stored
        // position is shown right away.
        bool waiting;
        std::vector<std::string> connects;
    } rows[] = {
        {"new record, fresh position", true, false, true, false, 150, 1, true, {}},
        {"stale position", true, false, true, true, 50, 1, true, {}},
        {"fresh position, no record", true, false, true, false, 50, 0, false, {}},
        {"equal to the record is no record", true, false, true, false, 100, 0, false, {}},
        {"offline", false, false, true, true, 150, 0, true, {"EndScreen"}},
        {"offline, an attempt under way", false, true, true, true, 150, 0, true, {}},
        {"connected, record not ready", true, false, false, true, 150, 0, true, {}},
    };
    BootToMainMenu();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Put back for every row, because a finished run of 150 raises the record, and the next
        // row's distance is meant to be compared with 100.
        Data().RecordDistance = 100;
        Run().leaderboardPosition = 7;
        connection.connected = row.connected;
        connection.connecting = row.connecting;
        connection.positionStale = row.stale;
        connection.connects.clear();
        connection.positionRequests = 0;
        connection.lastFreshness = 0;
        SceneService::SetReady(row.ready);
        EndRun(row.distance, 0);
        // Checked before the collection ends, while the record still has its old value.
        EXPECT_EQ(connection.positionRequests, row.requests);
        EXPECT_EQ(connection.connects, row.connects);
        EXPECT_EQ(Shown("Loading", Ui()), row.waiting);
        EXPECT_EQ(Shown("LeaderBoardPosition", Ui()), !row.waiting);
        EXPECT_EQ(Shown("#LeaderBoardPosition", Ui()), !row.waiting);
        if (!row.waiting) {
            EXPECT_EQ(TextOf("LeaderBoardPosition", Ui()), "7.") << "the stored position";
        }
        // Whether the position is fresh enough decides the matter only when the run set no record,
        // so the limit passed on is checked in those rows only.
        if (row.connected && row.ready && row.distance <= 100) {
            EXPECT_EQ(connection.lastFreshness, 300);
        }
        // Restored before the count goes on, so a row that was not ready does not affect its own
        // ending or the next row.
        SceneService::SetReady(true);
        ASSERT_TRUE(CollectToTheEnd());
        BackToMenu();
    }

    // Offline, the position is asked for once the connection has delivered the record.
    connection.connected = false;
    connection.connecting = false;
    connection.positionRequests = 0;
    // A run of 5 sets no record; what calls for a request here is the position that the last row
    // made stale.
    EndRun(5.0f, 0);
    EXPECT_EQ(connection.positionRequests, 0);
    connection.connected = true;
    // Being connected is not enough: the request is made on the event that reports the player's
    // data.
    GameEvent::RaiseByType(GameEventType::PlayerDataLoaded);
    EXPECT_EQ(connection.positionRequests, 1);
    EXPECT_TRUE(Shown("Loading", Ui()));
    Run().leaderboardPosition = 3;
    GameEvent::RaiseByType(GameEventType::LeaderboardPositionLoaded);
    EXPECT_EQ(TextOf("LeaderBoardPosition", Ui()), "3.");
    EXPECT_FALSE(Shown("Loading", Ui()));
}

TEST_F(EndScreen, ButtonsAndTheBackKeyWaitForTheCollection) {
    BootToMainMenu();
    EndRun(300.0f, 0);
    // The key stays down through the whole count, so the screen meets it on every frame and must
    // ignore it until the end.
    HoldBack(true);
    for (const char* button : {"Restart", "Upgrade", "MainMenu"}) Press(button, Ui());
    Frame(40);  // the entry is over, the count is not
    ASSERT_TRUE(Screen()->EntryFinished());
    ASSERT_TRUE(Screen()->CollectionInProgress());
    // No click means none of the three buttons acted; the two checks below confirm that neither
    // the screen nor the run changed.
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 0);
    EXPECT_TRUE(Ui()->IsShown());
    EXPECT_EQ(Controller()->State(), RunState::Idle);

    // Once the count is done, the held back key leaves for the main menu.
    ASSERT_TRUE(CollectToTheEnd());
    // The held key is noticed in a frame after the collection has ended.
    Frame();
    // One click, from the back key. The earlier button presses were dropped, not kept for later.
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 1);
    EXPECT_EQ(UIAnimation(Ui()), 1);
    EXPECT_EQ(CameraAnimation(), 0);
    EXPECT_TRUE(SceneService::MainMenuUI()->IsShownInHierarchy());
}

TEST_F(EndScreen, AfterTheCountTheButtonsNavigate) {
    BootToMainMenu();
    EndRun(3.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    Press("Upgrade", Ui());
    EXPECT_EQ(UIAnimation(Ui()), 2);
    EXPECT_EQ(CameraAnimation(), 3);
    EXPECT_TRUE(SceneService::UpgradeMenuUI()->IsShownInHierarchy());

    // Hides the end screen and calls the menu, so the second run begins with a fresh show instead
    // of from the upgrade menu.
    BackToMenu();
    EndRun(3.0f, 0);
    ASSERT_TRUE(CollectToTheEnd());
    Press("Restart", Ui());
    // Restart leaves the idle state at once, with no stop at the main menu.
    EXPECT_NE(Controller()->State(), RunState::Idle);
    EXPECT_FALSE(Ui()->IsShown());
}

}  // namespace
