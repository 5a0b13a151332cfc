// Whole runs on the shipped lawn, played by a simple player: a sensible one swings on and on, a
// careless one falls or is mowed, and a run replays to the last bit from the same seed and presses.
#include <cmath>

#include "SwingTestSupport.h"
#include "engine/physics/RigidBody.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassLayerSpawnerRoutine.h"
#include "gameplay/InGameController.h"
#include "gameplay/SpawnerRoutine.h"

namespace SwingTest {
namespace {

enum class Style {
    Sensible,   // catches stems ahead from the top of a flight, lets go high on the upswing, eats flies
    NoPresses,  // never presses
    HangsOn,    // catches one stem and never lets go
};

struct Outcome {
    bool fell = false;
    bool mowed = false;
    float seconds = 0;
    float distance = 0;
    glm::vec3 position{0.0f};
    std::vector<int> pressFrames;
};

class RunTest : public SwingWorld {
protected:
    RunTest() { shippedLawn = true; }

    // The run controller's places and heights, as the game tree sets them.
    void SetUp() override {
        SwingWorld::SetUp();
        auto tree = Engine::Content::LoadPrefab("Scenes/Game");
        ASSERT_TRUE(tree);
        shipped = Engine::FindComponent<Wispmarsh::InGameController>(*tree);
        ASSERT_TRUE(shipped);
    }

    // The run start the run controller makes: lawn, flies, mower, and the push off.
    void BeginRun() {
        StartRun(shipped->spiderSpawnPosition);
        auto* grass = Wispmarsh::GrasSpawnerRoutine::GetInstance();
        ASSERT_TRUE(grass);
        grass->InitSpawner();
        grass->InitialUpdate();
        Engine::Node* spawners = Wispmarsh::SceneService::Spawners();
        for (auto* layer : {Engine::FindComponent<Wispmarsh::GrassLayerSpawnerRoutine>(*spawners, false)})
            if (layer) layer->ResetSpawner();
        for (auto* strip : {Engine::FindComponent<Wispmarsh::SpawnerRoutine>(*spawners, false)})
            if (strip) strip->ResetSpawner();
        flySpawner->InitSpawner();
        mower->SetPosition(shipped->lawnMowerSpawnPosition);
        mower->ResetMowerStartDelayTimer();
        spider->SetAbsoluteForce({120, 340, 0});
    }

    Outcome Play(Style style, float seconds) {
        Outcome out;
        BeginRun();
        const double pushEnd = Engine::Time::GameTime() + 0.25;
        double nextPress = 0;
        bool pushing = true;
        auto* grass = Wispmarsh::GrasSpawnerRoutine::GetInstance();
        const int frames = static_cast<int>(seconds * 60);
        for (int f = 0; f < frames; ++f) {
            Frames(1);
            const double now = Engine::Time::GameTime();
            if (pushing && now > pushEnd) {
                spider->SetAbsoluteForce(glm::vec3(0.0f));
                pushing = false;
            }
            const glm::vec3 p = spider->GetPosition();
            const glm::vec3 v = spider->GetRigidBody()->Velocity();
            out.distance = std::max(out.distance, p.x - shipped->bufferDistance);
            Run().distanceMade = out.distance;
            out.seconds = static_cast<float>(now);
            if (spider->GetAbsoluteForce().x < -500) out.mowed = true;
            if (p.y < shipped->fallDieY) {
                out.fell = true;
                break;
            }
            if (style == Style::NoPresses || now < nextPress || out.mowed) continue;
            auto press = [&](const glm::vec3& at) {
                Press(at);
                out.pressFrames.push_back(f);
                nextPress = now + 0.5;  // the run's shot rate
            };
            if (Engine::Collider* anchor = web->GetWebConnectionCollider()) {
                if (style == Style::HangsOn || !web->WebConnected()) continue;
                const glm::vec3 a = anchor->GetNode().WorldPosition();
                const float fromVertical = glm::degrees(std::atan2(p.x - a.x, a.y - p.y));
                const bool high = fromVertical > 40 && v.y > 0;
                const bool stalling = p.x > a.x && v.y > 0 && v.x < 1;
                if (p.x > a.x && (high || stalling)) press(p);
                continue;
            }
            if (web->ShootingWeb() || web->ScoopingFly()) continue;
            if (style == Style::HangsOn && !out.pressFrames.empty()) continue;
            // A fly is worth a shot only while there is height to spare.
            Engine::Node* fly = p.y > 12 && v.y > -6 ? FlyAhead(p) : nullptr;
            if (fly) {
                press(fly->WorldPosition());
                continue;
            }
            if (v.y > 2) continue;  // wait for the top of the flight
            // Ahead if possible; low down, any stem in reach will do.
            if (const Engine::Node* stem = StemAhead(*grass, p, p.y < 8 ? -6.0f : 2.0f))
                press(stem->WorldPosition());
        }
        out.position = spider->GetPosition();
        return out;
    }

    Engine::Node* FlyAhead(const glm::vec3& p) const {
        for (const auto& h : flyPool->ActiveInstances()) {
            Engine::Node* fly = h.Get();
            if (fly && fly->IsShownInHierarchy() && fly->WorldPosition().x > p.x &&
                glm::distance(fly->WorldPosition(), p) < 10)
                return fly;
        }
        return nullptr;
    }

    const Wispmarsh::InGameController* shipped = nullptr;

    static const Engine::Node* StemAhead(Wispmarsh::GrasSpawnerRoutine& grass, const glm::vec3& p,
                                         float from) {
        const Engine::Node* best = nullptr;
        for (const auto& h : grass.Pool()->ActiveInstances()) {
            const Engine::Node* stem = h.Get();
            if (!stem || !stem->IsShownInHierarchy()) continue;
            const glm::vec3 s = stem->WorldPosition();
            if (s.x > p.x + from && s.x < p.x + 16 && s.y > p.y + 2 && s.y < p.y + 16 &&
                (!best || s.x > best->WorldPosition().x))
                best = stem;
        }
        return best;
    }
};

TEST_F(RunTest, ASensiblePlayerSwingsOnAndOnAndKeepsItsEnergyUpWithFlies) {
    Outcome run = Play(Style::Sensible, 60);
    EXPECT_FALSE(run.fell) << "fell after " << run.seconds << " s at " << run.distance;
    EXPECT_FALSE(run.mowed) << "mowed after " << run.seconds << " s at " << run.distance;
    EXPECT_GT(run.distance, 500.0f);
    EXPECT_GT(Run().fliesSnapped, 5);
    EXPECT_GT(spider->GetRemainingSwingEnergy(), 0.25f * Stats().maximumEnergy);
    // The mower keeps up: it is never far behind a good player either.
    EXPECT_LT(run.position.x - mower->GetPosition().x, 100.0f);
}

TEST_F(RunTest, APlayerWhoNeverPressesFallsSoon) {
    Outcome run = Play(Style::NoPresses, 20);
    EXPECT_TRUE(run.fell);
    EXPECT_LT(run.seconds, 6.0f);
}

TEST_F(RunTest, APlayerWhoHangsOnIsMowed) {
    Outcome run = Play(Style::HangsOn, 60);
    ASSERT_EQ(run.pressFrames.size(), 1u);
    EXPECT_TRUE(run.mowed);
    EXPECT_TRUE(run.fell) << "pushed down after the catch";
}

TEST_F(RunTest, TheSameSeedAndPressesEndAtTheSamePositionToTheLastBit) {
    Outcome first = Play(Style::Sensible, 20);
    const float energy = spider->GetRemainingSwingEnergy();
    TearDown();
    SetUp();
    Outcome second = Play(Style::Sensible, 20);
    ASSERT_GT(first.pressFrames.size(), 5u);
    EXPECT_EQ(first.pressFrames, second.pressFrames);
    EXPECT_EQ(Bits(first.position), Bits(second.position));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(energy),
              std::bit_cast<std::uint32_t>(spider->GetRemainingSwingEnergy()));
}

}  // namespace
}  // namespace SwingTest
