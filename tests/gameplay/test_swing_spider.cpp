// The spider: its energy store, restoration, the body vocabulary, its voice, the animators it
// drives from the web, and the shipped spider prefabs of every type.
#include "SwingTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/RigidBody.h"
#include "gameplay/SpiderTriggerCollider.h"
#include "shell/MainMenuSpiderModel.h"

namespace SwingTest {
namespace {

using Wispmarsh::SpiderType;

// The tests here share one setup: each starts a run, puts the spider into a known state and lets a
// fixed number of frames pass before it checks the result.
class SpiderTest : public SwingWorld {};

TEST_F(SpiderTest, TheEnergyStoreStaysWithinItsBounds) {
    StartRun({30, 20, 0});
    const float capacity = Stats().maximumEnergy;
    struct Case {
        const char* what;
        // A pointer to member lets one loop drive the setter, the gain and the drain, as all three
        // take a single float.
        void (Wispmarsh::Spider::*op)(float);
        float start, value, expected;
    };
    // Both ends are tried from inside and outside. Draining 10 from 3 would give -7 and must stop
    // at 0, while draining 10 from 15 must give exactly 5, so the clamp does not touch values
    // within the range.
    const Case cases[] = {
        {"set above the capacity", &Wispmarsh::Spider::SetRemainingSwingEnergy, 10, capacity + 50, capacity},
        {"set below the minimum", &Wispmarsh::Spider::SetRemainingSwingEnergy, 10, -5, 0},
        {"a fly when full", &Wispmarsh::Spider::IncreaseSwingEnergy, capacity, 10, capacity},
        {"a drain past empty", &Wispmarsh::Spider::DecreaseSwingEnergy, 3, 10, 0},
        {"a drain within", &Wispmarsh::Spider::DecreaseSwingEnergy, 15, 10, 5},
    };
    for (const Case& c : cases) {
        // The start goes through the clamping setter too, so each start value has to lie between 0
        // and the capacity or the case would begin somewhere else.
        spider->SetRemainingSwingEnergy(c.start);
        (spider->*c.op)(c.value);
        EXPECT_FLOAT_EQ(spider->GetRemainingSwingEnergy(), c.expected) << c.what;
    }
}

TEST_F(SpiderTest, RestorationAddsRateOver100PerSecondUpToTheCapacity) {
    StartRun({30, 20, 0});
    // Held in place, the spider cannot fall out of the run while the frames pass, so restoration
    // is what changes the energy.
    spider->SetKinematic();
    Stats().restorationRate = 10;
    spider->SetRemainingSwingEnergy(10);
    Frames(60);
    // Sixty frames make one second, so a rate of 10 adds 10 / 100 = 0.1 to the 10 set above. The
    // tolerance allows for rounding over sixty small additions.
    EXPECT_NEAR(spider->GetRemainingSwingEnergy(), 10.1f, 1e-4f);
    // Only 0.01 is missing and a second restores 0.1, so an unclamped store would end 0.09 above
    // the capacity. The check after it is exact for that reason.
    spider->SetRemainingSwingEnergy(Stats().maximumEnergy - 0.01f);
    Frames(60);
    EXPECT_EQ(spider->GetRemainingSwingEnergy(), Stats().maximumEnergy);
    // Nothing restores between runs.
    Run().playMode = false;
    // The rate is still 10 here, so an unchanged store can only come from play mode being off.
    spider->SetRemainingSwingEnergy(10);
    Frames(60);
    EXPECT_EQ(spider->GetRemainingSwingEnergy(), 10.0f);
}

TEST_F(SpiderTest, ASecondPinWhileTiedKeepsTheFirstJointAndAnchor) {
    StartRun({30, 20, 0});
    Engine::RigidBody* first = AnchorOf(Stem({40, 26, 0}))->AttachedRigidbody();
    Engine::RigidBody* second = AnchorOf(Stem({50, 26, 0}))->AttachedRigidbody();
    spider->ConnectRigidbodyToFixedJoint(*first);
    // This second call must change nothing: the joint keeps the first body, and no second joint
    // appears on the spider's body.
    spider->ConnectRigidbodyToFixedJoint(*second);
    ASSERT_TRUE(spider->Joint.Get());
    EXPECT_EQ(spider->Joint->connectedBody.Get(), first);
    EXPECT_EQ(spider->GetSpiderPhysicalBody()->GetComponents<Engine::FixedJoint>().size(), 1u);
    // Kept to compare addresses after the release. An equal pointer later proves that the joint
    // was reused and not replaced by a new one.
    Engine::FixedJoint* web = spider->Joint.Get();
    spider->RemoveFixedJoint();
    EXPECT_EQ(spider->Joint.Get(), nullptr);
    // The frame shows that the released joint outlives the frame in which it was let go.
    Frames(1);
    // Released, the one web joint stays on the body switched off and holding nothing.
    auto joints = spider->GetSpiderPhysicalBody()->GetComponents<Engine::FixedJoint>();
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_FALSE(joints[0]->enabled);
    EXPECT_EQ(joints[0]->connectedBody.Get(), nullptr);
    // The next swing takes the same joint to the new anchor.
    spider->ConnectRigidbodyToFixedJoint(*second);
    EXPECT_EQ(spider->Joint.Get(), web);
    EXPECT_TRUE(web->enabled);
    EXPECT_EQ(web->connectedBody.Get(), second);
}

TEST_F(SpiderTest, KinematicFreezesAndResetStartsAtRest) {
    StartRun({30, 20, 0});
    Frames(30);
    // Makes sure the spider really was falling, otherwise standing still after the freeze would
    // prove nothing.
    ASSERT_LT(spider->GetPosition().y, 20.0f);
    spider->SetKinematic();
    const glm::vec3 held = spider->GetPosition();
    Frames(30);
    EXPECT_EQ(spider->GetPosition(), held);
    spider->ResetKinematic();
    Frames(1);
    // One frame of gravity has already acted, so the speed is not exactly zero. The bound leaves
    // room for that but not for getting the speed of the earlier fall back.
    EXPECT_LT(glm::length(spider->GetRigidBody()->Velocity()), 0.5f) << "starts again from rest";
}

TEST_F(SpiderTest, StoppingTheVoiceStopsEachVoiceSoundOnceInOrder) {
    StartRun({30, 20, 0});
    // The whole log is compared below, so whatever the start of the run wrote has to go first.
    sounds.lines.clear();
    spider->StopSpiderSounds();
    const std::vector<std::string> expected{"stop AudioFall",    "stop AudioScared1", "stop AudioScared2",
                                            "stop AudioScared3", "stop AudioEat1",    "stop AudioEat2",
                                            "stop AudioEat3",    "stop AudioFlyout1", "stop AudioFlyout2",
                                            "stop AudioFlyout3", "stop AudioFlyout4"};
    // Comparing whole vectors checks the order, that each of the eleven sounds is stopped once,
    // and that nothing else was logged.
    EXPECT_EQ(sounds.lines, expected);
    // A sound the spider does not have is not asked for.
    sounds.lines.clear();
    spider->PlaySound("AudioNoSuchSound");
    EXPECT_TRUE(sounds.lines.empty());
}

TEST_F(SpiderTest, TheAnimatorsFollowTheWebAndTheBoostParticlesThePoweredSwing) {
    StartRun({30, 16, 0});
    Stem({40, 26, 0});
    auto* head = Engine::FindNode(spider->GetNode(), "SpiderHead")->GetComponent<Engine::Animator>();
    auto* legs = Engine::FindNode(spider->GetNode(), "SpiderLegs")->GetComponent<Engine::Animator>();
    Engine::Node* particles = Engine::FindNode(spider->GetNode(), "Particles");
    ASSERT_TRUE(head && legs && particles);
    Frames(2);
    // Head and legs have separate animators, and both must show the same state or the two halves
    // of the spider would move differently.
    for (auto* a : {head, legs}) {
        EXPECT_TRUE(a->GetBool("Fall"));
        EXPECT_FALSE(a->GetBool("Swing"));
        EXPECT_GT(a->GetFloat("Speed"), 0.0f);
        EXPECT_TRUE(a->IsInState("Fall"));
    }
    EXPECT_FALSE(particles->IsShown());
    Press({40, 26, 0});
    Frames(2);
    // Checked while the web is still on its way, before the wait for the swing below.
    EXPECT_TRUE(head->GetBool("Shoot"));
    ASSERT_TRUE(FramesUntil([&] { return web->SpiderIsSwinging(); }, 120));
    // The web reports the swing first; one more frame lets the animators take up the new state.
    Frames(1);
    for (auto* a : {head, legs}) {
        EXPECT_FALSE(a->GetBool("Fall"));
        EXPECT_TRUE(a->GetBool("Swing"));
        EXPECT_TRUE(a->IsInState("Swing"));
        EXPECT_FLOAT_EQ(a->Speed(), 1.5f * spider->spiderMovementSpeed);
    }
    EXPECT_TRUE(particles->IsShown());
}

class SpiderPrefab : public SwingWorld, public ::testing::WithParamInterface<SpiderType> {};

TEST_P(SpiderPrefab, EachTypeHasItsInRunAndMenuSpiderWithTheNamedParts) {
    // The type's name builds both prefab paths and the expected node name, so renaming a type
    // means renaming its prefabs as well.
    const std::string name(Wispmarsh::SpiderService::TypeName(GetParam()));
    auto inGame = Engine::Content::LoadPrefab("Spiders/InGame/Spider_" + name);
    ASSERT_TRUE(inGame);
    for (const char* part : {"SpiderPhysicalBody", "SpiderModel", "SpiderHead", "SpiderLegs", "b_body", "web",
                             "web2", "SpiderFur", "Particles", "AudioWebShoot", "AudioKingReturn"})
        EXPECT_TRUE(Engine::FindNode(*inGame, part, false)) << name << " " << part;
    for (const char* line : {"web", "web2"}) {
        Engine::Node* web = Engine::FindNode(*inGame, line, false);
        EXPECT_TRUE(web->FindChild("b_webstart") && web->FindChild("b_webend")) << line;
    }
    Engine::Node* body = Engine::FindNode(*inGame, "SpiderPhysicalBody", false);
    EXPECT_TRUE(body->CompareTag("SpiderPhysicalBody"));
    // These are looked up on the body node itself, not on its children.
    EXPECT_TRUE(body->GetComponent<Engine::RigidBody>() && body->GetComponent<Engine::ConstantForce>() &&
                body->GetComponent<Wispmarsh::SpiderTriggerCollider>());

    auto menu = Engine::Content::LoadPrefab("Spiders/MainMenu/MainMenuSpider_" + name);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->GetComponent<Wispmarsh::MainMenuSpiderModel>());
    // The selector turns the model by the animator of the menu spider's first child.
    ASSERT_GT(menu->ChildCount(), 0u);
    auto* turn = menu->Child(0)->GetComponent<Engine::Animator>();
    ASSERT_TRUE(turn);

    // Made for real by the spider service: it plays with a working body and animators.
    StartRun({30, 20, 0}, GetParam());
    // The exact name shows that the service built the type asked for, with nothing added to the
    // prefab's name.
    ASSERT_EQ(spider->GetNode().Name(), "Spider_" + name);
    for (const char* animated : {"SpiderHead", "SpiderLegs", "SpiderFur"}) {
        auto* a = Engine::FindNode(spider->GetNode(), animated)->GetComponent<Engine::Animator>();
        ASSERT_TRUE(a) << animated;
        Frames(1);
        // On failure the message carries the animator's own load error, which tells which part
        // could not be loaded.
        EXPECT_FALSE(a->IsInert()) << animated << ": " << a->LoadError();
    }
    // One value for all types: with another mass, the same swing force would give a different
    // acceleration.
    EXPECT_EQ(spider->GetRigidBody()->mass, 5.0f);
    EXPECT_TRUE(spider->GetAccessoryNode());
    // This is the menu spider the service holds, not the prefab loaded by path above.
    auto* menuModel = Wispmarsh::SpiderService::MainMenuSpiderModel();
    ASSERT_TRUE(menuModel);
    auto* pivot = menuModel->GetNode().Child(0)->GetComponent<Engine::Animator>();
    EXPECT_TRUE(pivot->HasParameter("SpiderRotateIn") && pivot->HasParameter("SpiderRotateOut"));
    EXPECT_TRUE(menuModel->GetNode().GetComponent<Engine::Animator>()->HasParameter("SpiderOut"));
}

INSTANTIATE_TEST_SUITE_P(Types, SpiderPrefab,
                         ::testing::Values(SpiderType::Vanilla, SpiderType::Friendly, SpiderType::Catchy,
                                           SpiderType::Challenge, SpiderType::King, SpiderType::Zombie),
                         [](const auto& info) {
                             // GoogleTest needs these suffixes to be unique and made of letters,
                             // digits and underscores, so the type names must keep to that.
                             return std::string(Wispmarsh::SpiderService::TypeName(info.param));
                         });

}  // namespace
}  // namespace SwingTest
