// RunPilot: plays whole runs in the booted game - with the AutoPlayer, or by replaying a recorded
// run - starting each the way the menu's play button does (SceneService::CallInGameAndStart) and
// pressing through the run controller's own press path (InGameController::Press at a screen point).
// Every run is recorded as a Replay; a replayed run is checked against its recorded end.
//
//   RunPilot pilot(RunPilot::Plan{.runs = 10, .spiders = {SpiderType::King}, .seed = 7});
//   pilot.onRunEnded = [](const RunResult& r, const Replay& replay) { ... };
//   app.OnEndOfFrame([&] { pilot.AfterFrame(); if (pilot.Done()) app.Quit(); });
//
// Call AfterFrame once after every frame: it decides and presses between frames, as a player
// does while looking at the last picture. Runs are numbered by frames from their start.
//
// A run must not depend on the ones before it, or its replay could not find the same course:
// each run reseeds the random source with its own seed and records the fixed-step phase, and a
// run starts only once the previous run's press and sound cool-downs have passed, as after boot.
// Bot runs skip the tutorial (the record is marked as having seen it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Handle.h"
#include "gameplay/autoplay/AutoPlayer.h"
#include "gameplay/autoplay/Replay.h"
#include "gameplay/autoplay/RunView.h"
#include "shell/GameEvent.h"

namespace Wispmarsh {

class InGameController;

struct RunResult {
    int index = 0;  // 0-based, in the order played
    SpiderType spider = SpiderType{};
    float distance = 0;
    int flies = 0;
    RunEnd end = RunEnd::Fell;
    std::uint32_t frames = 0;
    double seconds = 0;  // game time from the start to the end
    glm::vec3 finalPosition{0.0f};
    // Replays only: the run ended as recorded, to the last bit.
    bool matchesRecording = false;
};

class RunPilot {
public:
    struct Plan {
        int runs = 1;                         // per spider type; 0: until stopped
        std::vector<SpiderType> spiders;      // one after the other; empty: the record's spider
        std::optional<UpgradeLevels> levels;  // every run's levels; nullopt: the record's own
        std::uint64_t seed = 1;               // the runs' seeds derive from it
        int firstIndex = 0;                   // the number of the first run (its seed, its result)
        double endScreenSeconds = 0;          // stay on the end screen this long before the next run
        double maxRunSeconds = 30 * 60;       // a run still going after this is ended (TimeUp)
        AutoPlayer::Settings bot{};
    };

    explicit RunPilot(Plan plan);
    explicit RunPilot(Replay replay);
    ~RunPilot();
    RunPilot(const RunPilot&) = delete;
    RunPilot& operator=(const RunPilot&) = delete;

    void AfterFrame();

    bool Done() const { return _phase == Phase::Done; }
    // A run is under way (from its start to the frame it ended in).
    bool InRun() const { return _phase == Phase::Running; }
    bool Replaying() const { return _replaying; }
    const std::vector<RunResult>& Results() const { return _results; }
    // The run being played, or the last one once it has ended.
    const Replay& LastReplay() const { return _replay; }
    std::uint32_t RunFrame() const { return _frame; }

    // After each run, before the next starts.
    std::function<void(const RunResult&, const Replay&)> onRunEnded;

    int TotalRuns() const;
    // The booted game is on its main menu, ready for a first run.
    static bool GameReady();
    // The seed of run `index` of a plan seeded with `seed`.
    static std::uint64_t RunSeed(std::uint64_t seed, int index);

private:
    enum class Phase { WaitingForGame, BetweenRuns, Running, Done };

    bool ReadyForNextRun();
    InGameController* Controller();
    void StartRun();
    // The record as the run needs it; false when a new spider object had to be made.
    bool ApplySetup(SpiderType spider, const std::optional<UpgradeLevels>& levels);
    void PlayFrame(InGameController& controller);
    void Press(InGameController& controller, glm::vec2 point);
    void FinishRun(InGameController& controller, RunEnd end);

    Plan _plan;
    bool _replaying = false;
    Replay _recorded;  // the replay being played back
    Replay _replay;    // the run being recorded
    Phase _phase = Phase::WaitingForGame;
    int _runIndex = 0;
    std::uint32_t _frame = 0;
    std::size_t _nextRecordedPress = 0;
    double _runStartTime = 0;
    double _endedAt = 0;
    bool _endScreenSeen = false;
    bool _setupDone = false;
    AutoPlayer _bot;
    RunView _view;
    std::vector<RunResult> _results;
    GameEventDelegate _endScreenHandler;
    Engine::Handle<InGameController> _controller;
};

}  // namespace Wispmarsh
