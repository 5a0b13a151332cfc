// The first run's tutorial in the booted game: the scripted steps and their presses, the step-2
// fly, the guided catch and release hints, the closing video, and the distance around it.
#include <cmath>

#include "RunTestSupport.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassMatrix.h"
#include "gameplay/Mower.h"
#include "gameplay/SpiderAI.h"

namespace {

using RunTest::BootedRun;
using Wispmarsh::GrassMatrix;
using Wispmarsh::SpiderAI;

class Tutorial : public BootedRun {
protected:
    void SetUp() override {
        BootedRun::SetUp();
        Record().TutorialCompleted = false;
        BootToMainMenu();
        StartRun();
        ASSERT_TRUE(RunUntil([] { return Run().playMode; }, 30));
    }
    Engine::Node* Tutorial_(std::string_view name) {
        return Engine::FindNode(*Wispmarsh::SceneService::TutorialObjects(), name);
    }
    Engine::Node* Hand() { return Tutorial_("TutorialHand1"); }
    glm::vec2 CircleCentre() {
        Engine::Node* circle = Engine::FindNode(*Hand(), "Circle");
        return circle->GetComponent<Engine::RectTransform>()->GetScreenRect().Center();
    }
    static bool Frozen() { return Engine::Time::TimeScale() == 0.0f && Run().tutorialActiveMode; }
    // Lets the shot rate pass, then brings the spider where a scripted step fires.
    void ReachStep(float x) {
        WaitShotRate();
        TheSpider().SetKinematic();  // where the test puts it
        PutSpiderAt({x, 20, 0});
        ASSERT_TRUE(RunUntil(Frozen, 5));
        Frame(2);  // the hand's circle is placed after the frame that showed it
    }
    void WaitShotRate() {
        const double from = Engine::Time::GameTime();
        ASSERT_TRUE(RunUntil([&] { return Engine::Time::GameTime() - from > 0.55; }));
    }
    // Steps 0-2 as a player answers them.
    void PassScriptedSteps() {
        auto& c = *Controller();
        for (std::size_t step = 0; step < c.tutorialObjects.size(); ++step) {
            ReachStep(c.tutorialObjects[step].Position.x + 0.5f);
            c.Press(Run().tutorialWaitForCircleHit ? CircleCentre() : glm::vec2(60, 60));
        }
    }
    // A guided catch: the spider falls beside a shown stem; the hint is answered on the circle.
    void CatchAStem() {
        WaitShotRate();
        Web().RemoveObjects();
        const GrassMatrix::GrassMatrixCell* stem = ShownStem();
        ASSERT_TRUE(stem);
        PutSpiderAt({stem->position.x - 8, 60, 0});
        Frame();
        PutSpiderAt(stem->position - glm::vec3(8, 3.5f, 0));
        Frame();
        ASSERT_TRUE(Frozen());
        Frame(2);
        Controller()->Press(CircleCentre());
        ASSERT_TRUE(RunUntil([] { return Web().GetWebConnectionCollider() != nullptr; }, 60));
    }
    // Swings up and out beside the held anchor: the release moment.
    void RiseBesideTheAnchor() {
        WaitShotRate();
        const glm::vec3 anchor = TheSpider().GetWebEndPosition();
        PutSpiderAt(anchor + glm::vec3(-8, -4.2f, 0));
        Frame();
        PutSpiderAt(anchor + glm::vec3(-8, -4.0f, 0));
        Frame();
    }
    static const GrassMatrix::GrassMatrixCell* ShownStem() {
        for (GrassMatrix* grid : {Wispmarsh::GrasSpawnerRoutine::GetInstance()->CurrentMatrix(),
                                  Wispmarsh::GrasSpawnerRoutine::GetInstance()->NextMatrix()})
            for (int i = 0; i < grid->Columns(); ++i)
                for (int j = 0; j < grid->Rows(); ++j)
                    if (grid->Cell(i, j).state == GrassMatrix::State::Active) return &grid->Cell(i, j);
        return nullptr;
    }
};

TEST_F(Tutorial, StartsOnceWithItsObjectsHiddenAndTheMowerStill) {
    auto& c = *Controller();
    EXPECT_TRUE(Run().tutorialMode);
    EXPECT_FALSE(Run().tutorialActiveMode);
    EXPECT_TRUE(Record().TutorialCompleted);  // a later run is free play
    EXPECT_TRUE(Wispmarsh::SceneService::TutorialObjects()->IsShown());
    EXPECT_FALSE(Hand()->IsShown());
    for (const char* text : {"TutorialText1", "TutorialText2", "TutorialText3", "TutorialText4"})
        EXPECT_FALSE(Tutorial_(text)->IsShown()) << text;
    EXPECT_FALSE(Engine::FindNode(*Wispmarsh::SceneService::UI(), "IngameMenuButton")->IsShown());
    EXPECT_EQ(TheSpider().GetAbsoluteForce(), Wispmarsh::InGameController::kTutorialPushForce);
    EXPECT_EQ(c.TutorialStep(), 0);
    auto* mower = dynamic_cast<Wispmarsh::Mower*>(Wispmarsh::SceneService::Mower());
    const glm::vec3 mowerAt = mower->GetPosition();
    Frame(300);
    EXPECT_EQ(mower->GetPosition(), mowerAt);
}

TEST_F(Tutorial, ScriptedStepsFreezeAndTakeTheirPresses) {
    auto& c = *Controller();
    // A press while the tutorial is not waiting is ignored.
    c.Press({540, 960});
    EXPECT_FALSE(Web().shootWeb);

    // Step 0 (even): the hand with its circle and the first text; only the circle counts.
    ReachStep(c.tutorialObjects[0].Position.x + 0.5f);
    EXPECT_TRUE(Run().tutorialWaitForCircleHit);
    EXPECT_TRUE(Hand()->IsShown());
    EXPECT_EQ(glm::vec2(Hand()->WorldPosition()), c.tutorialObjects[0].HandPosition);
    EXPECT_TRUE(Tutorial_("TutorialText1")->IsShown());
    EXPECT_EQ(glm::vec2(Tutorial_("TutorialText1")->WorldPosition()), c.tutorialObjects[0].TextPosition);
    const double shotRate = c.webNextShoot;
    c.Press({60, 60});  // beside the circle
    EXPECT_TRUE(Frozen());
    EXPECT_EQ(c.TutorialStep(), 0);
    EXPECT_EQ(c.webNextShoot, shotRate);
    c.Press(CircleCentre());
    EXPECT_EQ(c.TutorialStep(), 1);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Run().tutorialActiveMode);
    EXPECT_FALSE(Hand()->IsShown());  // the circle's parent
    EXPECT_FALSE(Tutorial_("TutorialText1")->IsShown()) << "done, its text goes before the next comes";
    // ... and the press shoots at the pressed point, the stem under the hand.
    EXPECT_TRUE(Web().shootWeb);
    EXPECT_NEAR(Web().webEndPoint.x, c.tutorialObjects[0].HandPosition.x, 0.3f);
    EXPECT_NEAR(Web().webEndPoint.y, c.tutorialObjects[0].HandPosition.y, 0.3f);

    // Step 1 (odd): any press goes on.
    ReachStep(c.tutorialObjects[1].Position.x + 0.5f);
    EXPECT_FALSE(Run().tutorialWaitForCircleHit);
    EXPECT_TRUE(Tutorial_("TutorialText2")->IsShown());
    c.Press({60, 60});
    EXPECT_EQ(c.TutorialStep(), 2);
    EXPECT_FALSE(Frozen());
    EXPECT_FALSE(Tutorial_("TutorialText2")->IsShown());

    // Step 2: a fly beside the spider, pointed at by the hand.
    ReachStep(c.tutorialObjects[2].Position.x + 0.5f);
    const glm::vec3 flyAt = TheSpider().GetPosition() + c.tutorialFlyOffset;
    Engine::Node* instances = Wispmarsh::DynamicObjectsManager::InstantiatedObjectsNode();
    ASSERT_TRUE(instances);
    ASSERT_EQ(instances->ChildCount(), 1u);
    EXPECT_TRUE(instances->Child(0)->CompareTag("Fly"));
    EXPECT_LT(glm::distance(instances->Child(0)->WorldPosition(), flyAt), 1e-3f);
    EXPECT_EQ(glm::vec2(Hand()->WorldPosition()), glm::vec2(flyAt));
    EXPECT_TRUE(Run().tutorialWaitForCircleHit);
    c.Press(CircleCentre());
    EXPECT_EQ(c.TutorialStep(), 3);
    EXPECT_NEAR(Web().webEndPoint.x, flyAt.x, 0.5f);
}

TEST_F(Tutorial, TheGuidedCatchWaitsForAFallingSpiderWithAStemAhead) {
    auto& c = *Controller();
    PassScriptedSteps();
    ASSERT_EQ(c.TutorialStep(), 3);
    WaitShotRate();
    Web().RemoveObjects();
    const GrassMatrix::GrassMatrixCell* stem = ShownStem();
    ASSERT_TRUE(stem);
    // High above the lawn the zone holds no stem; then down beside the stem, falling.
    TheSpider().SetKinematic();
    PutSpiderAt({stem->position.x - 8, 60, 0});
    Frame();
    EXPECT_FALSE(Frozen());
    const glm::vec3 spider = stem->position - glm::vec3(8, 3.5f, 0);
    PutSpiderAt(spider);
    Frame();
    ASSERT_TRUE(Frozen());
    EXPECT_TRUE(Run().tutorialWaitForCircleHit);
    // The hand points at a shown stem of the catch zone, without its inner part.
    const glm::vec3 hand = Hand()->WorldPosition();
    EXPECT_GT(hand.x, spider.x + 4);
    EXPECT_LE(hand.x, spider.x + 12);
    EXPECT_GT(hand.y, spider.y + 2);
    EXPECT_LE(hand.y, spider.y + 5);
    EXPECT_FALSE(Engine::FindNode(*Hand(), "Hand")->IsShown());
    Frame(2);
    c.Press(CircleCentre());
    EXPECT_EQ(c.TutorialStep(), 4);
    EXPECT_NEAR(Web().webEndPoint.x, hand.x, 0.3f);
    EXPECT_NEAR(Web().webEndPoint.y, hand.y, 0.3f);
}

TEST_F(Tutorial, CloseToTheMowerAfterStepTwoTheVideoPlaysAndEndsTheTutorial) {
    auto& c = *Controller();
    PassScriptedSteps();
    auto* mower = dynamic_cast<Wispmarsh::Mower*>(Wispmarsh::SceneService::Mower());
    TheSpider().SetKinematic();
    const glm::vec3 at = TheSpider().GetPosition();
    mower->SetPosition({at.x - c.scaredTriggerDistance + 2, mower->GetPosition().y, 0});
    Frame();
    Engine::Node* video = Engine::FindNode(*Wispmarsh::SceneService::InGameUIParent(), "TutorialVideo");
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->IsShownInHierarchy());
    EXPECT_TRUE(Engine::FindNode(*Wispmarsh::SceneService::UI(), "IngameMenuButton")->IsShown());
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);  // not frozen from the scared check
    EXPECT_EQ(Run().distanceMade, 0.0f);

    auto* player = video->GetComponentInChildren<Engine::VideoPlayer>();
    ASSERT_TRUE(player);
    const double shownAt = Engine::Time::RealTime();
    ASSERT_TRUE(RunUntil([] { return !Run().tutorialMode; }, 60 * 20));
    EXPECT_NEAR(Engine::Time::RealTime() - shownAt, player->clipLength, 0.1);
    EXPECT_FALSE(video->IsShown());
    EXPECT_TRUE(Run().tutorialActiveMode);
    Engine::Node* text4 = Tutorial_("TutorialText4");
    EXPECT_TRUE(text4->IsShown());
    EXPECT_EQ(glm::vec2(text4->WorldPosition()), glm::vec2(TheSpider().GetPosition()) + glm::vec2(4, 2));

    // The distance counts from where the tutorial ended.
    const float endedAt = TheSpider().GetPosition().x;
    PutSpiderAt({endedAt + 7, 20, 0});
    Frame();
    EXPECT_NEAR(Run().distanceMade, 7.0f, 0.01f);
    // The next press takes the final text away and is a normal press.
    const int step = c.TutorialStep();
    c.Press(ScreenPointOf(TheSpider().GetPosition() + glm::vec3(6, 4, 0)));
    EXPECT_EQ(c.TutorialStep(), step + 1);
    EXPECT_FALSE(Run().tutorialActiveMode);
    EXPECT_TRUE(Web().shootWeb);
}

TEST_F(Tutorial, GuidedHintsAlternateUntilTheVideoComesAtTheLastRelease) {
    auto& c = *Controller();
    ASSERT_EQ(c.maxTutorialSteps, 6);
    PassScriptedSteps();
    TheSpider().SetKinematic();
    ASSERT_EQ(c.TutorialStep(), 3);

    CatchAStem();  // step 3 -> 4
    ASSERT_EQ(c.TutorialStep(), 4);
    RiseBesideTheAnchor();
    ASSERT_TRUE(Frozen());
    EXPECT_FALSE(Run().tutorialWaitForCircleHit);
    Engine::Node* text2 = Tutorial_("TutorialText2");
    EXPECT_TRUE(text2->IsShown());
    EXPECT_EQ(text2->WorldPosition(),
              glm::vec3(glm::vec2(TheSpider().GetPosition()) + glm::vec2(4, 2), 0.0f));
    c.Press({60, 60});  // any press: on, and it lets go
    EXPECT_EQ(c.TutorialStep(), 5);
    ASSERT_TRUE(RunUntil([] { return Web().GetWebConnectionCollider() == nullptr; }, 5));

    CatchAStem();  // step 5 -> 6
    ASSERT_EQ(c.TutorialStep(), 6);
    RiseBesideTheAnchor();
    // The last release brings the video instead of the text, the game frozen behind it.
    Engine::Node* video = Engine::FindNode(*Wispmarsh::SceneService::InGameUIParent(), "TutorialVideo");
    EXPECT_TRUE(video->IsShownInHierarchy());
    EXPECT_EQ(Engine::Time::TimeScale(), 0.0f);
    EXPECT_FALSE(Run().tutorialActiveMode);
    c.Press({60, 60});  // ignored while the video plays
    EXPECT_TRUE(Web().GetWebConnectionCollider());

    // The close button ends it at once; the first press then unfreezes and lets go.
    c.CloseTutorialVideo();
    EXPECT_FALSE(video->IsShown());
    EXPECT_FALSE(Run().tutorialMode);
    EXPECT_TRUE(Run().tutorialActiveMode);
    EXPECT_TRUE(Tutorial_("TutorialText4")->IsShown());
    c.Press({60, 60});
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Run().tutorialActiveMode);
    ASSERT_TRUE(RunUntil([] { return Web().GetWebConnectionCollider() == nullptr; }, 5));
}

TEST_F(Tutorial, LeavingTheRunForTheMenuTakesTheTutorialTextsAlong) {
    auto& c = *Controller();
    ReachStep(c.tutorialObjects[0].Position.x + 0.5f);
    ASSERT_TRUE(Tutorial_("TutorialText1")->IsShown());
    ASSERT_TRUE(Hand()->IsShown());
    Wispmarsh::SceneService::CallMainMenu(false);
    ASSERT_TRUE(RunUntil([] { return !Wispmarsh::SceneService::InGameUI()->IsShownInHierarchy(); }, 300));
    EXPECT_FALSE(Tutorial_("TutorialText1")->IsShown());
    EXPECT_FALSE(Hand()->IsShown());
}

// SpiderAI's hints on their own.
class SpiderAIHints : public BootedRun {};

TEST_F(SpiderAIHints, ReleaseFiresOnlyWhileRisingBeyond55DegreesFromVertical) {
    SpiderAI::Init();
    const glm::vec3 spider(0, 10, 0);
    auto anchorAt = [&](float degrees) {
        const float r = glm::radians(degrees);
        return spider - glm::vec3(std::sin(r), -std::cos(r), 0) * 10.0f;  // the web hangs from above
    };
    EXPECT_FALSE(SpiderAI::CheckReleaseAction(spider, anchorAt(70)));  // nothing saved yet
    SpiderAI::Update(spider - glm::vec3(0, 0.5f, 0));
    EXPECT_TRUE(SpiderAI::CheckReleaseAction(spider, anchorAt(56)));
    EXPECT_FALSE(SpiderAI::CheckReleaseAction(spider, anchorAt(55)));
    EXPECT_NEAR(SpiderAI::WebAngleFromVertical(spider, anchorAt(56)), 56.0f, 1e-3f);
    SpiderAI::Update(spider + glm::vec3(0, 0.5f, 0));  // falling now
    EXPECT_FALSE(SpiderAI::CheckReleaseAction(spider, anchorAt(70)));
    // A horizontal web has no vertical part: the angle counts as 0.
    EXPECT_EQ(SpiderAI::WebAngleFromVertical(spider, spider + glm::vec3(5, 0, 0)), 0.0f);
}

TEST_F(SpiderAIHints, CatchTakesTheStemFarthestAheadInsideTheZoneOnly) {
    BootToMainMenu();
    Record().TutorialCompleted = true;
    StartRun();
    auto* grass = Wispmarsh::GrasSpawnerRoutine::GetInstance();
    ASSERT_TRUE(grass);
    GrassMatrix& grid = *grass->CurrentMatrix();
    const float r = grid.Radius();
    // Three stems in one row; the spider such that the middle one is 8 ahead and 3.5 up.
    const float row = grid.yLow + 6 * r;
    const float x0 = grid.xLow + 4 * r;
    for (int i = 0; i < 3; ++i) grid.SetSpecificGrass({x0 + i * r, row, 0}, {0, 180, 0});
    grid.Update(x0, 100, 100);
    const glm::vec3 spider(x0 + r - 8, row - 3.5f, 0);

    SpiderAI::Init();
    glm::vec3 stem;
    EXPECT_FALSE(SpiderAI::CheckCatchAction(spider, stem));  // nothing saved yet
    EXPECT_EQ(stem, spider);
    SpiderAI::Update(spider + glm::vec3(0, 0.2f, 0));
    ASSERT_TRUE(SpiderAI::CheckCatchAction(spider, stem));
    // x in (spider + 4, spider + 12]: all three (at +8 - r, +8, +8 + r with r = 2.5) qualify.
    EXPECT_FLOAT_EQ(stem.x, x0 + 2 * r);
    EXPECT_FLOAT_EQ(stem.y, row);
    // The zone's lower edges are open: a stem exactly 2 up is not taken.
    const glm::vec3 edge(x0 + r - 8, row - 2, 0);
    SpiderAI::Update(edge + glm::vec3(0, 0.2f, 0));
    EXPECT_FALSE(SpiderAI::CheckCatchAction(edge, stem));
    // Rising: never.
    SpiderAI::Update(spider - glm::vec3(0, 0.2f, 0));
    EXPECT_FALSE(SpiderAI::CheckCatchAction(spider, stem));
}

}  // namespace
