// The mower: its speed between the two rising bounds, its start delay, standing still in the
// tutorial, cutting the held stem and catching the spider.
#include "SwingTestSupport.h"
#include "gameplay/InGameController.h"
#include "gameplay/MowerTriggerCollider.h"

namespace SwingTest {
namespace {

class MowerTest : public SwingWorld {
protected:
    // The expected speeds below are worked out from these numbers, so a change here changes them
    // all. The floor is 6 plus 1 per 1000 made, the ceiling 30 plus 1 per 10000, and between them
    // the speed is 0.3 of the gap.
    void Tune() {
        mower->mowerMinSpeed = 6;
        mower->mowerMinSpeedRatio = 1000;
        mower->mowerMaxSpeed = 30;
        mower->mowerMaxSpeedRatio = 10000;
        mower->mowerSpeedRatio = 0.3f;
        mower->mowerStartDelayTime = 2;
    }
};

struct SpeedCase {
    const char* name;
    float spiderX;  // the mower stands at 0
    float distanceMade;
    float minSpeed;
    float expected;
};

class MowerSpeed : public MowerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(MowerSpeed, StaysBetweenTheFloorAndTheCeiling) {
    Tune();
    mower->mowerMinSpeed = GetParam().minSpeed;
    // With the mower at x = 0, the gap is simply spiderX.
    mower->SetPosition({0, 4, 0});
    EXPECT_FLOAT_EQ(mower->Speed(GetParam().spiderX, GetParam().distanceMade), GetParam().expected);
}

// Between the bounds, 50 x 0.3 = 15; a gap of 1 gives 0.3 and is raised to 6, while 500 gives 150
// and is cut to 30. When the floor is set above the ceiling, the ceiling wins. The gap counts
// without its sign, so -50 also gives 15.
INSTANTIATE_TEST_SUITE_P(Bounds, MowerSpeed,
                         ::testing::Values(SpeedCase{"CloseAtTheStartMovesAtTheFloor", 1, 0, 6, 6},
                                           SpeedCase{"AGapIsClosedByItsShare", 50, 0, 6, 15},
                                           SpeedCase{"TheShareGrowsWithDistance", 50, 5000, 6,
                                                     50 * (0.3f + 0.1f)},
                                           SpeedCase{"TheFloorRisesOnePer1000", 1, 5000, 6, 11},
                                           SpeedCase{"AFarGapMeetsTheCeiling", 500, 0, 6, 30},
                                           SpeedCase{"TheCeilingRisesOnePer10000", 500, 10000, 6, 31},
                                           SpeedCase{"CrossedBoundsTakeTheCeiling", 1, 0, 40, 30},
                                           SpeedCase{"ASpiderBehindCountsItsGap", -50, 0, 6, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MowerTest, BoundsWithoutARatioDoNotRise) {
    Tune();
    mower->mowerMinSpeedRatio = 0;
    mower->mowerMaxSpeedRatio = -1;
    mower->SetPosition({0, 4, 0});
    EXPECT_FLOAT_EQ(mower->Speed(1, 0), 6);
    // With a ratio of 1000 the floor would be 11 here. A ratio of zero or less means no rise,
    // which also avoids a division by zero.
    EXPECT_FLOAT_EQ(mower->Speed(1, 5000), 6);
    EXPECT_FLOAT_EQ(mower->Speed(500, 5000), 30);
}

TEST_F(MowerTest, WaitsForItsDelayThenChasesButNeverInTheTutorial) {
    Tune();
    StartRun({200, 20, 0});
    spider->SetKinematic();
    mower->SetPosition({0, 4, 0});
    // Restarts the delay after the set-up, so the frames below are counted from here.
    mower->ResetMowerStartDelayTimer();
    Frames(110);  // under the two seconds
    EXPECT_EQ(mower->GetPosition().x, 0.0f);
    // The two counts, 110 and then 20 more, lie on either side of the two seconds.
    Frames(20);
    EXPECT_GT(mower->GetPosition().x, 0.0f);
    EXPECT_EQ(mower->GetPosition().y, 4.0f);

    const float x = mower->GetPosition().x;
    // Set while the mower is already moving: the tutorial stops a chase in progress and does not
    // merely hold back its start.
    Run().tutorialMode = true;
    Frames(60);
    EXPECT_EQ(mower->GetPosition().x, x);
}

TEST_F(MowerTest, CuttingTheHeldStemDropsTheWebButAnotherStemChangesNothing) {
    StartRun({30, 16, 0});
    Engine::Node& other = Stem({20, 26, 0});
    Stem({40, 26, 0});
    Frames(1);
    Press({40, 26, 0});
    // Waits for the joint as well as the web, so that its absence at the end proves it was
    // removed.
    ASSERT_TRUE(FramesUntil([&] { return web->WebConnected() && spider->Joint.Get(); }, 120));
    spider->SetKinematic();  // keep it away from the blades while they pass the stems

    mower->SetPosition(other.WorldPosition() + glm::vec3(0, -8, 0));
    Frames(2);
    EXPECT_TRUE(web->WebConnected()) << "a stem the spider does not hang from";

    // Again 8 below the stem, as with the other one; the difference is that the spider hangs from
    // this stem.
    mower->SetPosition({40, 18, 0});
    Frames(2);
    EXPECT_FALSE(web->WebConnected());
    EXPECT_EQ(web->GetWebConnectionCollider(), nullptr);
    EXPECT_EQ(spider->Joint.Get(), nullptr);
}

TEST_F(MowerTest, TouchingTheSpiderDropsTheWebPushesItDownAndTellsTheRun) {
    Engine::Node& ui = *Wispmarsh::SceneService::UI();
    // The caught flag is read from this controller, so it has to exist before the mower touches
    // the spider.
    auto* controller = ui.AddComponent<Wispmarsh::InGameController>();
    StartRun({30, 16, 0});
    Stem({40, 26, 0});
    Frames(1);
    Press({40, 26, 0});
    ASSERT_TRUE(FramesUntil([&] { return web->WebConnected(); }, 120));
    // Puts the web at a known height, so that the park height checked below is one it had to be
    // moved to.
    web->GetNode().SetWorldPosition({40, 26, 0});

    mower->SetPosition(spider->GetPosition() + glm::vec3(0, -6, 0));
    Frames(2);
    EXPECT_TRUE(controller->catchedByMower);
    EXPECT_FALSE(web->WebConnected());
    EXPECT_EQ(web->GetNode().WorldPosition().y, Wispmarsh::MouseClickTriggering::kParkHeight);
    EXPECT_EQ(spider->GetAbsoluteForce(), Wispmarsh::MowerTriggerCollider::kCaughtForce);
}

}  // namespace
}  // namespace SwingTest
