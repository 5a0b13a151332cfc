// The bot in the booted game: it plays whole runs through the player's press path to the end
// screen, its runs replay to the last bit in a fresh program, and it beats a player who never
// presses by a wide margin.
#include <algorithm>
#include <bit>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/core/Node.h"
#include "engine/ui/Screen.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/MouseClickTriggering.h"
#include "shell/GameService.h"
#include "tests/autoplay/AutoplayTestSupport.h"

namespace AutoplayTest {
namespace {

using Wispmarsh::Replay;
using Wispmarsh::RunEnd;
using Wispmarsh::RunPilot;
using Wispmarsh::RunResult;

std::uint32_t Bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

class Autoplay : public BootedGame {
protected:
    // One bot run from the main menu, as the first run after the boot.
    RunResult BotRun(std::uint64_t seed, Replay* replay = nullptr) {
        RunPilot::Plan plan;
        plan.seed = seed;
        RunPilot pilot(plan);
        EXPECT_TRUE(Play(pilot)) << "the run did not end";
        if (replay) *replay = pilot.LastReplay();
        return pilot.Results().empty() ? RunResult{} : pilot.Results().front();
    }
    // The same start as the bot's run of that seed, and not a single press.
    RunResult IdleRun(std::uint64_t seed) {
        Replay idle;
        idle.seed = RunPilot::RunSeed(seed, 0);
        idle.screenWidth = static_cast<std::uint16_t>(Engine::Screen::Width());
        idle.screenHeight = static_cast<std::uint16_t>(Engine::Screen::Height());
        idle.endFrame = Replay::kMaxFrames;
        RunPilot pilot(idle);
        EXPECT_TRUE(Play(pilot));
        return pilot.Results().empty() ? RunResult{} : pilot.Results().front();
    }
};

TEST_F(Autoplay, AWholeRunPlayedByTheBotReachesTheEndScreen) {
    Boot();
    int endScreens = 0;
    Wispmarsh::GameEvent::Subscribe(
        Wispmarsh::GameEventType::EndScreen,
        Wispmarsh::GameEventDelegate::FromCallable([&] { ++endScreens; }, "test"));
    Replay replay;
    const RunResult run = BotRun(7, &replay);

    EXPECT_EQ(endScreens, 1);
    EXPECT_TRUE(run.end == RunEnd::Fell || run.end == RunEnd::Mowed);
    EXPECT_EQ(Bits(run.distance), Bits(Wispmarsh::GameService::GameDataModel()->distanceMade));
    EXPECT_GT(run.distance, 100.0f);
    ASSERT_GT(replay.presses.size(), 10u);
    // A fair player: one press at a time, never faster than the game takes them, always on screen.
    for (std::size_t i = 0; i < replay.presses.size(); ++i) {
        const auto& p = replay.presses[i];
        EXPECT_GE(p.point.x, 0);
        EXPECT_GE(p.point.y, 0);
        EXPECT_LE(p.point.x, replay.screenWidth);
        EXPECT_LE(p.point.y, replay.screenHeight);
        if (i > 0) {
            EXPECT_GE(p.frame - replay.presses[i - 1].frame, 30u) << "press " << i;  // 0.5 s
        }
    }
}

TEST_F(Autoplay, ASavedReplayEndsItsRunToTheLastBitInAFreshProgram) {
    Boot();
    Replay recorded;
    const RunResult original = BotRun(11, &recorded);
    ASSERT_GT(recorded.presses.size(), 10u);
    std::string error;
    std::optional<Replay> loaded = Wispmarsh::DecodeReplay(Wispmarsh::EncodeReplay(recorded), error);
    ASSERT_TRUE(loaded) << error;

    Restart();
    RunPilot again(*loaded);
    ASSERT_TRUE(Play(again));
    ASSERT_EQ(again.Results().size(), 1u);
    const RunResult& replayed = again.Results().front();
    EXPECT_TRUE(replayed.matchesRecording);
    EXPECT_EQ(replayed.frames, original.frames);
    EXPECT_EQ(replayed.end, original.end);
    EXPECT_EQ(replayed.flies, original.flies);
    EXPECT_EQ(Bits(replayed.distance), Bits(original.distance));
    EXPECT_EQ(Bits(replayed.finalPosition.x), Bits(original.finalPosition.x));
    EXPECT_EQ(Bits(replayed.finalPosition.y), Bits(original.finalPosition.y));
    EXPECT_EQ(Bits(replayed.finalPosition.z), Bits(original.finalPosition.z));
}

// Stems the spider swung on go back to the pool and come out again for later cells and runs; each
// must stand as the lawn lays a new one: its anchor (the bead the web holds) on the stem's tip and
// not turned by the swings of its last life, which left later runs of a session far shorter.
TEST_F(Autoplay, StemsUsedInARunComeBackAsTheLawnLaysThem) {
    Boot();
    RunPilot::Plan plan;
    plan.runs = 2;
    plan.seed = 7;
    RunPilot pilot(plan);
    float worstOffset = 0;
    float worstTurn = 0;
    int stemsSeen = 0;
    bool looked = false;
    for (int i = 0; i < kFrameLimit && !pilot.Done(); ++i) {
        app->Frame();
        pilot.AfterFrame();
        // Early in the second run: the stems around the start come from the first run's pool.
        if (looked || pilot.Results().size() != 1 || !pilot.InRun() || pilot.RunFrame() != 30) continue;
        looked = true;
        const Engine::Collider* held =
            Wispmarsh::MouseClickTriggering::GetInstance()->GetWebConnectionCollider();
        for (const auto& handle : Wispmarsh::GrasSpawnerRoutine::GetInstance()->Pool()->ActiveInstances()) {
            const Engine::Node* anchor = handle.Get()->FindChild("Anchor");
            ASSERT_TRUE(anchor);
            if (held && &held->GetNode() == anchor) continue;  // swinging with the spider right now
            worstOffset = std::max(worstOffset, glm::length(anchor->LocalPosition()));
            worstTurn = std::max(worstTurn, glm::degrees(glm::angle(anchor->LocalRotation())));
            ++stemsSeen;
        }
    }
    ASSERT_TRUE(looked);
    EXPECT_GT(stemsSeen, 5);
    EXPECT_LT(worstOffset, 1e-3f) << "an anchor stands this far off its stem's tip";
    EXPECT_LT(worstTurn, 0.01f) << "an anchor comes back turned by this many degrees";
}

TEST_F(Autoplay, TheBotGoesFarBeyondAPlayerWhoNeverPresses) {
    std::vector<float> bot, idle;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        Restart();
        bot.push_back(BotRun(seed).distance);
        Restart();
        idle.push_back(IdleRun(seed).distance);
    }
    std::sort(bot.begin(), bot.end());
    std::sort(idle.begin(), idle.end());
    EXPECT_GT(bot[1], 200.0f);
    EXPECT_GT(bot[1], 5 * std::max(idle[1], 1.0f)) << "bot median " << bot[1] << ", idle median " << idle[1];
}

}  // namespace
}  // namespace AutoplayTest
