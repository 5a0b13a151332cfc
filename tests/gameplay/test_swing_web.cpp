// The web on the real Bullet world: target choice, travel, pinning, the powered swing and its
// energy drain, and letting go.
#include <cmath>

#include "SwingTestSupport.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Halo.h"

namespace SwingTest {
namespace {

using Wispmarsh::SpiderType;

class WebTest : public SwingWorld {
protected:
    // Presses at the point and runs frames until the web holds the anchor (false if it never does).
    bool PinTo(const glm::vec3& tip) {
        Press(tip);
        return FramesUntil([&] { return web->WebConnected() && spider->Joint.Get(); }, 120);
    }
    float Drain(float seconds, float divisor = 1) const {
        return seconds * std::abs(Stats().swingPower) / (config->swingEnergyDrainRatio * divisor);
    }
};

TEST_F(WebTest, APressOnAStemPinsTheSpiderAndThePoweredSwingDrivesItForwardDrainingEnergy) {
    StartRun({30, 16, 0});
    Stats().restorationRate = 0;
    Engine::Node& stem = Stem({40, 26, 0});
    Engine::Collider* anchor = AnchorOf(stem);
    Frames(1);
    ASSERT_TRUE(PinTo({40, 26, 0}));
    EXPECT_EQ(web->GetWebConnectionCollider(), anchor);
    EXPECT_EQ(sounds.Count("play AudioWebHit"), 1);
    EXPECT_GE(sounds.Count("play AudioRope1") + sounds.Count("play AudioRope2"), 1);

    const float length = glm::distance(spider->GetPosition(), anchor->GetNode().WorldPosition());
    // The pinning frame already ran one powered step of the L / 10 seconds.
    float poweredSeconds = length / 10 - web->swingForceTimer;
    const float startX = spider->GetPosition().x;
    while (web->SpiderIsSwinging()) {
        EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0, Stats().swingPower, 0));
        Frames(1);
        poweredSeconds += Engine::Time::DeltaTime();
        // Pinned: the line keeps its length whatever the swing does.
        EXPECT_NEAR(glm::distance(spider->GetPosition(), anchor->GetNode().WorldPosition()), length, 0.05f);
        ASSERT_LT(Engine::Time::GameTime(), 10.0);
    }
    int boosts = 0;
    for (int n = 1; n <= 4; ++n) boosts += sounds.Count("play AudioBoost" + std::to_string(n));
    EXPECT_EQ(boosts, 1) << "one boost sound per swing";
    // The powered phase ended under the anchor, before its time ran out, having moved forward.
    EXPECT_GE(spider->GetPosition().x, anchor->GetNode().WorldPosition().x);
    EXPECT_GT(spider->GetPosition().x, startX + 5);
    // Every powered frame drained dt x |swingPower| / swingEnergyDrainRatio (the frame that found the
    // spider past the anchor drained nothing).
    EXPECT_NEAR(Stats().maximumEnergy - spider->GetRemainingSwingEnergy(), Drain(poweredSeconds),
                Drain(1.0f / 60) + 1e-3f);
    // Coasting past the anchor: no force at all.
    Frames(1);
    EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0.0f));
}

TEST_F(WebTest, ThePoweredSwingBeatsTheBaseSwingToTheAnchor) {
    // Same start, full energy against none: the stat's force pushes forward along the body's y.
    float seconds[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        TearDown();
        SetUp();
        StartRun({30, 16, 0});
        Stats().restorationRate = 0;
        if (run == 1) spider->SetRemainingSwingEnergy(0);
        Stem({40, 26, 0});
        Frames(1);
        ASSERT_TRUE(PinTo({40, 26, 0}));
        const double pinned = Engine::Time::GameTime();
        ASSERT_TRUE(FramesUntil([&] { return spider->GetPosition().x >= 40; }, 600));
        seconds[run] = static_cast<float>(Engine::Time::GameTime() - pinned);
        if (run == 1) {
            EXPECT_EQ(spider->GetRemainingSwingEnergy(), 0.0f);
        }
    }
    EXPECT_LT(seconds[0], seconds[1] * 0.9f);
}

struct HeldCase {
    const char* name;
    int unlockedSpiders;
    float divisor;
};

class HeldSwing : public WebTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldSwing, AWebOfLength30GivesThreeSecondsOfPowerAndDrainsByTheFormula) {
    Wispmarsh::PlayerDataService::Data().Spiders = GetParam().unlockedSpiders;
    StartRun({10, 26, 0});
    Stats().restorationRate = 0;
    spider->SetKinematic();  // held where it is: the swing never reaches the anchor's x
    Stem({40, 26, 0});
    Frames(1);
    const float energy = spider->GetRemainingSwingEnergy();
    ASSERT_TRUE(PinTo({40, 26, 0}));
    // The frame that pinned also ran one powered step.
    EXPECT_NEAR(web->swingForceTimer + Engine::Time::DeltaTime(), 3.0f, 1e-5f);
    double start = Engine::Time::GameTime() - Engine::Time::DeltaTime();
    ASSERT_TRUE(FramesUntil([&] { return !web->SpiderIsSwinging(); }, 400));
    EXPECT_NEAR(Engine::Time::GameTime() - start, 3.0, 1.0 / 60 + 1e-6);
    // Drained frame by frame: the last frame that found time left drains a whole frame.
    EXPECT_NEAR(energy - spider->GetRemainingSwingEnergy(), Drain(3.0f, GetParam().divisor),
                Drain(1.0f / 60, GetParam().divisor) + 1e-3f);
    // Still behind the anchor with the time run out: the base swing power from the next frame on.
    Frames(1);
    EXPECT_EQ(web->swingForceTimer, 0.0f);
    EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0, Wispmarsh::PlayerDataService::GetBaseSwingPower(), 0));
    EXPECT_TRUE(web->WebConnected());
}

INSTANTIATE_TEST_SUITE_P(Unlocked, HeldSwing,
                         ::testing::Values(HeldCase{"Vanilla", 0, 1.0f},
                                           HeldCase{"ZombieUnlocked", static_cast<int>(SpiderType::Zombie),
                                                    1.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebTest, ASwingFreedAtTheBottomIsCutShortAtTheAnchorsX) {
    StartRun({10, 26, 0});
    Stats().restorationRate = 0;
    spider->SetKinematic();
    Stem({40, 26, 0});
    Frames(1);
    ASSERT_TRUE(PinTo({40, 26, 0}));
    spider->ResetKinematic();
    float leftWhenCut = 0;
    ASSERT_TRUE(FramesUntil(
        [&] {
            if (web->SpiderIsSwinging()) leftWhenCut = web->swingForceTimer;
            return spider->GetPosition().x >= 40;
        },
        400));
    Frames(1);
    EXPECT_FALSE(web->SpiderIsSwinging());
    EXPECT_GT(leftWhenCut, 0.5f) << "the three seconds were not used up";
    EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0.0f));
}

TEST_F(WebTest, WithEnergyAtOneThePowerIsTheBaseAndNoBoostSounds) {
    StartRun({30, 16, 0});
    Stats().restorationRate = 0;
    spider->SetRemainingSwingEnergy(1);
    Stem({40, 26, 0});
    Frames(1);
    ASSERT_TRUE(PinTo({40, 26, 0}));
    EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0, Wispmarsh::PlayerDataService::GetBaseSwingPower(), 0));
    ASSERT_TRUE(FramesUntil([&] { return !web->SpiderIsSwinging(); }));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(sounds.Count("play AudioBoost" + std::to_string(n)), 0);
    // The store ran dry below 0.05: emptied, and the powered swing ended there.
    EXPECT_EQ(spider->GetRemainingSwingEnergy(), 0.0f);
    EXPECT_LT(spider->GetPosition().x, 40.0f);
}

struct AimCase {
    const char* name;
    float flyAt;  // share of the radius, to the right of the press
    bool anchorNearer;
    bool flyTaken;
};

class Aim : public WebTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(Aim, FliesNearTheCentreComeFirstAndOnlyThere) {
    const AimCase& c = GetParam();
    StartRun({10, 26, 0});
    spider->SetKinematic();  // far from the fly, so it is not eaten on the way
    const glm::vec3 press{40, 26, 0};
    const float r = web->Radius();
    Engine::Node& fly = Fly(press + glm::vec3(c.flyAt * r, 0, 0));
    Engine::Collider* anchor = c.anchorNearer ? AnchorOf(Stem(press + glm::vec3(0, 0.25f * r, 0))) : nullptr;
    Frames(1);
    Press(press);
    Frames(2);
    auto* halo = fly.FindPath("b_base/b_body")->GetComponent<Engine::Halo>();
    ASSERT_TRUE(halo);
    if (c.flyTaken) {
        EXPECT_EQ(web->flyCollider.Get(), fly.GetComponent<Engine::Collider>());
        EXPECT_EQ(web->GetWebConnectionCollider(), nullptr);
        EXPECT_FALSE(halo->enabled);
        EXPECT_EQ(web->webEndPoint.x, fly.WorldPosition().x);
        EXPECT_EQ(web->GetNode().WorldPosition().y, Wispmarsh::MouseClickTriggering::kParkHeight);
    } else {
        EXPECT_EQ(web->flyCollider.Get(), nullptr);
        EXPECT_EQ(web->GetWebConnectionCollider(), anchor);
        EXPECT_TRUE(halo->enabled);
        ASSERT_TRUE(FramesUntil([&] { return !web->shootWeb; }));
        EXPECT_EQ(sounds.Count("play AudioWebMiss"), 1);
        EXPECT_FALSE(web->WebConnected());
        Frames(1);
        EXPECT_LT(glm::distance(spider->GetWebEndPosition(), spider->GetWebStartPosition()), 1e-4f)
            << "a miss retracts";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Aim,
                         ::testing::Values(AimCase{"FlyAt04BeatsANearerAnchor", 0.4f, true, true},
                                           AimCase{"FlyAt06AloneIsMissed", 0.6f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class EqualAnchors : public WebTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EqualAnchors, TheAnchorThatEnteredFirstIsTaken) {
    StartRun({10, 26, 0});
    spider->SetKinematic();
    const glm::vec3 press{40, 26, 0};
    const glm::vec3 left = press - glm::vec3(1.5f, 0, 0), right = press + glm::vec3(1.5f, 0, 0);
    // Colliders enter in the order they joined the simulation.
    const bool leftFirst = GetParam();
    Engine::Node& first = Stem(leftFirst ? left : right);
    Frames(1);
    Stem(leftFirst ? right : left);
    Frames(1);
    Press(press);
    Frames(2);
    EXPECT_EQ(web->GetWebConnectionCollider(), AnchorOf(first));
}

INSTANTIATE_TEST_SUITE_P(Order, EqualAnchors, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LeftFirst" : "RightFirst"; });

TEST_F(WebTest, APressWhilePinnedLetsGoAndTheSpiderFliesOnWithItsSpeed) {
    StartRun({30, 16, 0});
    Stem({40, 26, 0});
    Frames(1);
    ASSERT_TRUE(PinTo({40, 26, 0}));
    ASSERT_TRUE(FramesUntil([&] { return spider->GetPosition().x > 43; }));
    const glm::vec3 before = spider->GetRigidBody()->Velocity();
    Press(spider->GetPosition());
    ASSERT_TRUE(FramesUntil([&] { return !web->WebConnected(); }, 3));
    EXPECT_EQ(web->GetWebConnectionCollider(), nullptr);
    Frames(1);
    EXPECT_EQ(spider->Joint.Get(), nullptr);
    EXPECT_EQ(spider->GetRelativeForce(), glm::vec3(0.0f));
    EXPECT_LT(glm::distance(spider->GetWebEndPosition(), spider->GetWebStartPosition()), 1e-4f);
    EXPECT_GE(sounds.Count("stop AudioRope1") + sounds.Count("stop AudioRope2"), 1);
    // Free flight: only gravity changed the velocity since.
    const glm::vec3 after = spider->GetRigidBody()->Velocity();
    EXPECT_NEAR(after.x, before.x, 0.1f * std::abs(before.x) + 0.2f);
}

TEST_F(WebTest, RemoveObjectsDropsTheAnchorAndBothShots) {
    StartRun({30, 16, 0});
    Stem({40, 26, 0});
    Frames(1);
    ASSERT_TRUE(PinTo({40, 26, 0}));
    web->RemoveObjects();
    EXPECT_FALSE(web->WebConnected());
    EXPECT_EQ(web->GetWebConnectionCollider(), nullptr);
    EXPECT_FALSE(web->ShootingWeb());
    EXPECT_EQ(web->webEndPoint, glm::vec3(0.0f));
    Frames(1);
    EXPECT_EQ(spider->Joint.Get(), nullptr);
    EXPECT_FALSE(web->SpiderIsSwinging());
    // Falling free again.
    const float y = spider->GetPosition().y;
    Frames(20);
    EXPECT_LT(spider->GetPosition().y, y);
}

}  // namespace
}  // namespace SwingTest
