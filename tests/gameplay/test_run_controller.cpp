// The run controller in the booted game: a run's states, its start, the distance and energy
// display, falls and the King's revive, the shot rate, milestones, the web-tutorial page before
// the end screen, and whole headless runs.
#include <cmath>

#include "RunTestSupport.h"
#include "engine/platform/Platform.h"
#include "gameplay/Mower.h"
#include "gameplay/WebTutorialClosed.h"
#include "shell/Models.h"

namespace {

using RunTest::BootedRun;
using Wispmarsh::AccessoryStatus;
using Wispmarsh::RunState;
using Wispmarsh::SpiderType;

// Plays runs in the booted game by calling the controller, placing the spider and mower directly,
// and stepping frames until a state or the end screen is reached. A run goes from Idle through
// Starting to Playing, GameOver ends it, and banners or the tutorial popup may hold back the end
// screen, after which the controller is Idle again. The tests share the game's single record, run
// data and services, so they set the spider, milestones or round count before starting a run.
// Timed checks use game time, which stands still while paused.
class RunController : public BootedRun {
protected:
    void SetUp() override {
        BootedRun::SetUp();
        BootToMainMenu();
    }
    // Sets both the saved record and the running service, so that the two agree when the run
    // starts.
    void SelectSpider(SpiderType type) {
        Record().SelectedSpider = type;
        Wispmarsh::SpiderService::SetSelectedSpider(type);
    }
    // Below the death height: the next checks see a fall.
    void Drop() {
        PutSpiderAt({TheSpider().GetPosition().x, Controller()->fallDieY - 5, 0});
        Frame();
    }
    // A text of the milestone banner (other screens have texts of the same names).
    static std::string Banner(std::string_view name) {
        // The search is limited to the banner's own subtree. A missing node or text comes back as
        // a readable string, so a failed comparison names what was not found.
        Engine::Node* node = Engine::FindNode(*Wispmarsh::SceneService::AchivementMessage(), name);
        auto* text = node ? node->GetComponent<Engine::Text>() : nullptr;
        return text ? text->text : "<missing " + std::string(name) + ">";
    }
    // Replaces the list for the whole game service, and so has to come before the run that is
    // meant to use it.
    void UseMilestones(std::vector<float> values) {
        auto list = std::make_shared<Wispmarsh::ValueListModel>();
        list->values = std::move(values);
        Wispmarsh::GameService::Instance()->milestones = list;
    }
};

TEST_F(RunController, GoesFromIdleThroughStartingPlayingAndPausedToEndedAndBack) {
    auto& c = *Controller();
    EXPECT_EQ(c.State(), RunState::Idle);
    StartRun();
    EXPECT_EQ(c.State(), RunState::Starting);
    EXPECT_FALSE(Run().playMode);
    // The round is counted at the start of the run, before play begins.
    EXPECT_EQ(Run().roundsPlayed, 1);
    const double started = Engine::Time::GameTime();
    ASSERT_TRUE(RunUntil([&] { return c.State() == RunState::Playing; }, 30));
    EXPECT_TRUE(Run().playMode);
    // Starting lasts 0.1 s of game time. The state is looked at once a frame, hence the allowance
    // of two frames.
    EXPECT_NEAR(Engine::Time::GameTime() - started, 0.1, 2 * RunTest::kFrame);

    c.PauseGame();
    EXPECT_EQ(c.State(), RunState::Paused);
    EXPECT_EQ(Engine::Time::TimeScale(), 0.0f);
    EXPECT_FALSE(Run().playMode);
    const double pausedAt = Engine::Time::GameTime();
    // Frames still run during a pause, but with a time scale of 0 the game time must not move, so
    // nothing timed by it can fall due.
    Frame(30);
    EXPECT_EQ(Engine::Time::GameTime(), pausedAt);
    c.ResumeGame();
    EXPECT_EQ(c.State(), RunState::Playing);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    EXPECT_TRUE(Run().playMode);

    // The main menu started the menu music once already, when it was created.
    const int menuMusicBefore = sounds.Count("play MenuMusic");
    c.GameOver();
    EXPECT_EQ(c.State(), RunState::Ended);
    EXPECT_FALSE(Run().playMode);
    EXPECT_EQ(Run().deaths, 1);
    // The death is already in the stored preferences when GameOver returns, not only after the end
    // screen.
    EXPECT_EQ(Engine::Platform::Preferences().GetInt("deaths"), 1);
    const double endedAt = Engine::Time::GameTime();
    ASSERT_TRUE(RunUntil([&] { return endScreens > 0; }, 60));
    // The end screen follows GameOver by half a second of game time, and the controller is Idle by
    // the time it shows.
    EXPECT_NEAR(endScreenAt - endedAt, 0.5, 2 * RunTest::kFrame);
    EXPECT_EQ(c.State(), RunState::Idle);
    EXPECT_EQ(ads.loads, 1);
    EXPECT_EQ(sounds.Count("play MenuMusic") - menuMusicBefore, 1);
    EXPECT_EQ(sounds.Count("stop InGame_Music"), 1);
}

// Pausing during Starting must stop the delayed push as well. 60 frames would be far more than the
// 0.1 s start if the wait did not depend on game time.
TEST_F(RunController, PausingTheStartHoldsThePushUntilTheRunResumes) {
    auto& c = *Controller();
    StartRun();
    c.PauseGame();
    Frame(60);
    EXPECT_EQ(c.State(), RunState::Paused);
    EXPECT_EQ(TheSpider().GetAbsoluteForce(), glm::vec3(0.0f));
    c.ResumeGame();
    // Stops at the first frame in which the push acts, so the frames counted below begin there.
    ASSERT_TRUE(RunUntil([&] { return TheSpider().GetAbsoluteForce() != glm::vec3(0.0f); }, 10));
    EXPECT_EQ(TheSpider().GetAbsoluteForce(), Wispmarsh::InGameController::kPushForce);
    // The push lasts 0.25 s of game time.
    Frame(12);
    // The two checks lie on either side of the 0.25 s: at 60 frames a second, 12 frames are 0.2 s
    // and 18 frames are 0.3 s.
    EXPECT_NE(TheSpider().GetAbsoluteForce(), glm::vec3(0.0f));
    Frame(6);
    EXPECT_EQ(TheSpider().GetAbsoluteForce(), glm::vec3(0.0f));
}

TEST_F(RunController, StartPlacesTheRunAndShowsFullEnergyAndNoDistance) {
    auto& c = *Controller();
    StartRun();
    EXPECT_EQ(TheSpider().GetPosition(), c.spiderSpawnPosition);
    const glm::vec3 camera = c.MainCamera()->GetNode().WorldPosition();
    // The offset is subtracted from the spawn point in x and y, but its z is the camera's own
    // depth and is used as it is.
    EXPECT_EQ(camera, glm::vec3(c.spiderSpawnPosition.x - c.mainCameraOffset.x,
                                c.spiderSpawnPosition.y - c.mainCameraOffset.y, c.mainCameraOffset.z));
    EXPECT_EQ(Label("DistanceOMeter"), "0''");
    const float full = Wispmarsh::SpiderService::SpiderStatsModel()->maximumEnergy;
    EXPECT_EQ(TheSpider().GetRemainingSwingEnergy(), full);
    EXPECT_EQ(Label("MaximumSwingEnergyMeter"), std::string(std::size_t(std::nearbyint(full)), 'I'));
    EXPECT_EQ(Label("SwingEnergyMeter"), Label("MaximumSwingEnergyMeter"));
    EXPECT_EQ(Web().Radius(), Wispmarsh::SpiderService::SpiderStatsModel()->autoTarget);
    EXPECT_EQ(sounds.Count("stop MenuMusic"), 1);
    // The menu music stops with the start, while the run's music and the mower are checked only
    // once play has begun.
    ASSERT_TRUE(RunUntil([&] { return Run().playMode; }, 30));
    EXPECT_EQ(sounds.Count("play InGame_Music"), 1);
    EXPECT_EQ(sounds.Count("play MowerAudio1"), 1);
}

TEST_F(RunController, FieldOfViewFollowsThePortraitScreen) {
    EXPECT_FLOAT_EQ(Controller()->MainCamera()->fieldOfView, 5.0f);
}

TEST_F(RunController, DistanceCountsWholeInchesAndNeverCountsDown) {
    auto& c = *Controller();
    StartLiveRun();
    // The distance is counted from bufferDistance, so an x of start + 41.6 reads as 41.6. The
    // spider goes on moving during the frame, which the half unit of tolerance allows for.
    const float start = c.bufferDistance;
    PutSpiderAt({start + 41.6f, 20, 0});
    Frame();
    EXPECT_NEAR(Run().distanceMade, 41.6f, 0.5f);
    EXPECT_EQ(Label("DistanceOMeter"), Wispmarsh::DistanceText(Run().distanceMade));
    const float best = Run().distanceMade;
    PutSpiderAt({start + 10, 20, 0});  // back behind
    Frame(3);
    // The distance is the furthest point reached: going back from 41.6 to 10 changes neither the
    // value nor the label.
    EXPECT_EQ(Run().distanceMade, best);
    EXPECT_EQ(Label("DistanceOMeter"), Wispmarsh::DistanceText(best));
}

TEST_F(RunController, EnergyBarShowsTheRemainingEnergyRoundedHalvesToEven) {
    StartLiveRun();
    // The pair rules out other ways of rounding: halves rounded up would give 3 and 4, and cutting
    // off would give 2 and 3, where the expected result is 2 and 4.
    for (auto [energy, letters] : {std::pair{2.5f, 2}, std::pair{3.5f, 4}}) {
        TheSpider().SetRemainingSwingEnergy(energy);
        Frame();
        // Restoration adds a sliver each frame: set it again just before the display reads it.
        TheSpider().SetRemainingSwingEnergy(energy);
        Frame();
        EXPECT_EQ(Label("SwingEnergyMeter").size(), std::size_t(letters)) << "energy " << energy;
    }
}

TEST_F(RunController, KingRevivesOnceAndFallsForGoodTheSecondTime) {
    SelectSpider(SpiderType::King);
    auto& c = *Controller();
    StartLiveRun();
    Drop();
    EXPECT_EQ(c.State(), RunState::Playing);
    // doRevive is true only while the revive is under way, not as long as one is available. It is
    // false again below, yet the next fall ends the run.
    EXPECT_TRUE(c.doRevive);
    EXPECT_EQ(sounds.Count("play AudioKingReturn"), 1);
    // The revive throws the spider forward and up, which brings it back above the death height.
    EXPECT_NEAR(TheSpider().GetRigidBody()->Velocity().x, 25.0f, 0.5f);
    EXPECT_GT(TheSpider().GetRigidBody()->Velocity().y, 30.0f);
    Drop();  // within the revive's half second nothing more happens
    EXPECT_EQ(c.State(), RunState::Playing);
    Frame(30);
    EXPECT_FALSE(c.doRevive);
    Drop();
    EXPECT_EQ(c.State(), RunState::Ended);
    EXPECT_EQ(sounds.Count("play AudioKingReturn"), 1);
}

TEST_F(RunController, KingCaughtByTheMowerIsNotRevived) {
    SelectSpider(SpiderType::King);
    auto& c = *Controller();
    StartLiveRun();
    // Has to be set before the fall, since the fall check is where the revive is decided.
    c.SetCatchedByMower();
    Drop();
    EXPECT_EQ(c.State(), RunState::Ended);
    EXPECT_EQ(sounds.Count("play AudioKingReturn"), 0);
}

TEST_F(RunController, OtherSpidersEndTheRunOnTheirFirstFall) {
    auto& c = *Controller();
    StartLiveRun();
    Drop();
    EXPECT_EQ(c.State(), RunState::Ended);
    EXPECT_EQ(sounds.Count("play AudioKingReturn"), 0);
}

TEST_F(RunController, ASecondPressWithinTheShotRateIsIgnoredEvenWhenItWouldLetGo) {
    auto& c = *Controller();
    StartLiveRun();
    // A spider that keeps falling would change the distance to the stem and could end the run
    // before the third press.
    TheSpider().SetKinematic();  // hold the spider still under the stem
    const glm::vec3 spider = TheSpider().GetPosition();
    const glm::vec3 tip = spider + glm::vec3(5, 6, 0);
    auto stemTemplate = Engine::Content::LoadPrefab("Prefabs/Lawn/GrassStem");
    ASSERT_TRUE(stemTemplate);
    GetScene().Instantiate(*stemTemplate).SetWorldPosition(tip);

    c.Press(ScreenPointOf(tip));
    ASSERT_TRUE(RunUntil([] { return Web().GetWebConnectionCollider() != nullptr; }, 12));
    EXPECT_EQ(sounds.Count("play AudioWebShoot"), 1);
    const double firstPress = Engine::Time::GameTime();
    ASSERT_TRUE(RunUntil([&] { return Engine::Time::GameTime() - firstPress >= 0.3; }));
    // A press while the web is attached lets go. That the web still holds afterwards shows that
    // the waiting time applies to letting go as well as to shooting.
    c.Press(ScreenPointOf(tip));  // would let go
    Frame(3);
    EXPECT_TRUE(Web().GetWebConnectionCollider());
    // The same press on the same point now works, so time alone made the difference.
    ASSERT_TRUE(RunUntil([&] { return Engine::Time::GameTime() - firstPress > 0.5; }));
    c.Press(ScreenPointOf(tip));
    ASSERT_TRUE(RunUntil([] { return Web().GetWebConnectionCollider() == nullptr; }, 5));
    EXPECT_EQ(sounds.Count("play AudioWebShoot"), 1);  // letting go is no shot
}

TEST_F(RunController, APressAimsWhereTheCameraSeesThePointerOnTheAimingPlane) {
    auto& c = *Controller();
    StartLiveRun();
    const glm::vec3 target = TheSpider().GetPosition() + glm::vec3(6, 3, 0);
    glm::vec3 aimed;
    // Goes there and back: the target is projected to the screen, and AimPoint sends the ray
    // through that point onto the plane at the depth of the web's node.
    ASSERT_TRUE(c.AimPoint(ScreenPointOf(target), aimed));
    EXPECT_NEAR(aimed.x, target.x, 0.05f);
    EXPECT_NEAR(aimed.y, target.y, 0.05f);
    EXPECT_NEAR(aimed.z, Web().GetNode().WorldPosition().z, 1e-3f);
    c.PressAtWorldPoint(target);
    // The press sets the end point and the shoot flag at once; no frame is needed in between.
    EXPECT_NEAR(Web().webEndPoint.x, target.x, 0.05f);
    EXPECT_NEAR(Web().webEndPoint.y, target.y, 0.05f);
    EXPECT_TRUE(Web().shootWeb);
}

TEST_F(RunController, TwoMilestonesAreAnnouncedOneAfterTheOtherWithTheirOwnRewards) {
    // 12 inches pass the first two values. The third is out of reach, so the count of 2 comes from
    // the distance and not from the end of the list.
    UseMilestones({5, 10, 100000});
    auto& c = *Controller();
    StartLiveRun();
    PutSpiderAt({c.bufferDistance + 12, 20, 0});
    Frame();
    c.GameOver();
    // Both milestones are recorded at once in GameOver, while their banners follow one after the
    // other.
    EXPECT_EQ(Record().Milestone, 2);
    Engine::Node* panel = Wispmarsh::SceneService::AchivementMessage();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->IsShownInHierarchy());
    EXPECT_EQ(Banner("TD_Milestone"), "You passed 5 inches!");
    // Read while the first banner is up, because the second milestone replaces this value with its
    // own reward.
    const int first = c.LastRewardAccessory();
    ASSERT_GT(first, 0);
    EXPECT_EQ(Record().Accessories[std::size_t(first)], AccessoryStatus::New);
    EXPECT_EQ(Banner("PropName"), "The Accessory" + std::to_string(first));

    ASSERT_TRUE(RunUntil([&] { return Banner("TD_Milestone") == "You passed 10 inches!"; }, 400));
    EXPECT_EQ(endScreens, 0);
    const int second = c.LastRewardAccessory();
    ASSERT_GT(second, 0);
    // The first reward is already marked New by now, and the second has to be another accessory.
    EXPECT_NE(second, first);
    EXPECT_EQ(Record().Accessories[std::size_t(second)], AccessoryStatus::New);

    // The end screen waits for both banners and then comes exactly once, with the panel hidden.
    ASSERT_TRUE(RunUntil([&] { return endScreens > 0; }, 400));
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(endScreens, 1);
}

TEST_F(RunController, MilestonesPassedInAnEarlierRunAreNotAnnouncedAgain) {
    UseMilestones({5, 10});
    // The record holds the number of milestones passed, which is also the index of the next one.
    // Here it equals the length of the list, so there is no next one and the end screen is not
    // delayed.
    Record().Milestone = 2;
    auto& c = *Controller();
    StartLiveRun();
    PutSpiderAt({c.bufferDistance + 12, 20, 0});
    Frame();
    c.GameOver();
    EXPECT_FALSE(Wispmarsh::SceneService::AchivementMessage()->IsShown());
    ASSERT_TRUE(RunUntil([&] { return endScreens > 0; }, 40));
}

TEST_F(RunController, TheSixthRunOfANewPlayerGivesAccessory26AndItsPage) {
    Record().RecordDistance = 499;
    // The start of the run raises the count, so 5 becomes the sixth run.
    Run().roundsPlayed = 5;
    auto& c = *Controller();
    StartLiveRun();
    EXPECT_EQ(Run().roundsPlayed, 6);
    c.GameOver();
    Engine::Node* popup = Wispmarsh::SceneService::WebTutorialUI();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_TRUE(Engine::FindNode(*popup, "Message2")->IsShown());
    EXPECT_FALSE(Engine::FindNode(*popup, "Message3")->IsShown());
    EXPECT_EQ(Record().Accessories[26], AccessoryStatus::New);
    // Far longer than the usual half second, so the wait really depends on the popup being closed.
    Frame(120);
    EXPECT_EQ(endScreens, 0);  // the popup holds the end screen back
    // Stands in for the player closing the popup; the controller goes on to the end screen when it
    // gets this notice.
    Wispmarsh::WebTutorialClosed::Notice().Invoke();
    ASSERT_TRUE(RunUntil([&] { return endScreens > 0; }, 40));

    // The ninth run shows the third page; the gift is not given twice.
    Run().roundsPlayed = 8;
    StartLiveRun();
    c.GameOver();
    EXPECT_TRUE(Engine::FindNode(*popup, "Message3")->IsShown());
    EXPECT_FALSE(Engine::FindNode(*popup, "Message2")->IsShown());
}

TEST_F(RunController, ASixthRunWithTheGiftAlreadyOwnedShowsTheThirdPage) {
    Record().RecordDistance = 499;
    // Checked must stay as it is: giving the accessory again would set it back to New.
    Record().Accessories[26] = AccessoryStatus::Checked;
    Run().roundsPlayed = 5;
    StartLiveRun();
    Controller()->GameOver();
    EXPECT_TRUE(Engine::FindNode(*Wispmarsh::SceneService::WebTutorialUI(), "Message3")->IsShown());
    EXPECT_EQ(Record().Accessories[26], AccessoryStatus::Checked);
}

TEST_F(RunController, RestartingMidRunCancelsWhatThePreviousRunHadPending) {
    auto& c = *Controller();
    StartLiveRun();
    c.GameOver();  // the end screen is 0.5 s away
    // Ends the run while its end screen is still due, so a timer is pending when the next run
    // starts.
    c.EndGame();
    StartRun();
    ASSERT_TRUE(RunUntil([&] { return c.State() == RunState::Playing; }, 30));
    // Long enough for the old half second to run out. If it were still pending, the end screen
    // would break into the new run.
    Frame(60);
    EXPECT_EQ(endScreens, 0);
    EXPECT_EQ(c.State(), RunState::Playing);
}

TEST_F(RunController, AMowerCloseBehindShakesTheCameraByAtMostATenth) {
    auto& c = *Controller();
    StartLiveRun();
    TheSpider().SetKinematic();
    auto* mower = dynamic_cast<Wispmarsh::Mower*>(Wispmarsh::SceneService::Mower());
    const glm::vec3 at = TheSpider().GetPosition();
    auto shake = [&] {
        const glm::vec3 camera = c.MainCamera()->GetNode().WorldPosition();
        // The shake is the distance in x and y between the camera and the place it would have
        // without shaking.
        return glm::length(glm::vec2(camera) -
                           (glm::vec2(c.cameraPositionWithoutOffset) - glm::vec2(c.mainCameraOffset)));
    };
    // One unit beyond the distance at which trembling starts, so the camera has to stand still.
    mower->SetPosition({at.x - c.tremblingStartDistance - 1, mower->GetPosition().y, 0});
    Frame();
    EXPECT_LT(shake(), 1e-4f);
    float strongest = 0;
    // The shake differs from frame to frame, so the largest of 20 is taken. The mower is put back
    // each time to keep the distance at its strongest value, and the spider is kinematic for the
    // same reason.
    for (int i = 0; i < 20; ++i) {
        mower->SetPosition({at.x - c.tremblingStrongestDistance, mower->GetPosition().y, 0});
        Frame();
        strongest = std::max(strongest, shake());
    }
    EXPECT_GT(strongest, 0.09f);
    // 0.1 is the upper limit; the small addition only allows for rounding.
    EXPECT_LE(strongest, 0.1f + 1e-4f);
}

// A whole run without a press: the push, the fall past the falling sound, the end, the event.
TEST_F(RunController, AHeadlessRunWithAFixedSeedReachesTheEndScreen) {
    auto& c = *Controller();
    StartRun();
    // The limit is 3600 frames, a minute at 60 frames a second, so a run that never ends fails the
    // test instead of hanging it.
    ASSERT_TRUE(RunUntil([&] { return endScreens > 0; }, 60 * 60));
    EXPECT_EQ(endScreens, 1);
    EXPECT_EQ(c.State(), RunState::Idle);
    EXPECT_GE(sounds.Count("play AudioFall"), 1);
    EXPECT_EQ(Run().deaths, 1);
    // The opening push alone carries the spider forward, so some distance is made without a single
    // web.
    EXPECT_GT(Run().distanceMade, 0.0f);
    EXPECT_EQ(Label("DistanceOMeter"), Wispmarsh::DistanceText(Run().distanceMade));
    // The whole list is compared, so a game display or popup left open would fail here too.
    EXPECT_EQ(Wispmarsh::SceneService::ShownScreens(), std::vector<std::string>{"EndScreen_UI"});
}

}  // namespace
