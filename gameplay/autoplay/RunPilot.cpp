/*
 * Drives the game through a series of runs, played by the bot or repeated from one recorded
 * replay, and records each as it goes. AfterFrame steps the phases: wait for the game, prepare and
 * start a run, play it, store its result, wait for the end screen, and begin again. Press frames
 * are counted by calls of AfterFrame, so it has to be called once per game frame. _replay holds
 * the latest run and _recorded the one to repeat; the two are compared when a replayed run ends.
 */
#include "gameplay/autoplay/RunPilot.h"

#include <algorithm>
#include <bit>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Random.h"
#include "engine/ui/Screen.h"
#include "gameplay/InGameController.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "player/PlayerDataService.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {

// A run's end waits this long at most for the end screen: the milestone announcements come first,
// and a web-tutorial page would hold it back until someone closes it.
constexpr double kEndScreenTimeout = 30.0;
// Room for a run of several minutes; a longer one grows the list once.
constexpr std::size_t kPressesAtFirst = 1024;
// A replay that runs on past its recorded end by this many frames has left the recorded course.
constexpr std::uint32_t kReplayOverrun = 600;

// Null when there is no controller or when the object found is of another type.
InGameController* FindController() {
    return dynamic_cast<InGameController*>(SceneService::InGameController());
}

// Keeps recorded levels within what DecodeReplay accepts: 120 is stored as 100, -1 as 0.
std::uint8_t LevelByte(std::int32_t level) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(level, 0, Replay::kMaxLevel));
}

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals one with the same bits. A replay has
// to land on exactly the recorded floats, so there is no tolerance.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

// Depends on the pair alone, so one run of a plan can be repeated by itself: index 7 gets the same
// seed as the first run of a plan or as its eighth. The + 1 keeps index 0 from starting at the
// bare seed.
std::uint64_t RunPilot::RunSeed(std::uint64_t seed, int index) {
    // splitmix64 of the pair: neighbouring runs and neighbouring plan seeds get unrelated seeds.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(index) + 1);
    z = (z ^ (z >> 30u)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27u)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31u);
}

// _bot is built from the member _plan, as the parameter has been moved from by then; _plan must
// therefore stay declared before _bot.
RunPilot::RunPilot(Plan plan) : _plan(std::move(plan)), _bot(_plan.bot) {
    _endScreenHandler = GameEventDelegate::FromCallable([this] { _endScreenSeen = true; }, "RunPilot");
    GameEvent::Subscribe(GameEventType::EndScreen, _endScreenHandler);
}

// Delegates with an empty plan so that the EndScreen subscription is made in one place, then
// narrows the plan to a single run. Seed, phase and unlocked spiders are taken from _recorded
// later, when that run is set up and started.
RunPilot::RunPilot(Replay replay) : RunPilot(Plan{}) {
    _replaying = true;
    _recorded = std::move(replay);
    _plan.runs = 1;
    _plan.spiders = {_recorded.spider};
    _plan.levels = _recorded.levels;
}

// Runs count per spider: 5 runs with 2 spiders make 10, and an empty list counts as one spider. A
// plan with runs at 0 goes on without end, and AfterFrame then does not ask for the total.
int RunPilot::TotalRuns() const {
    return _plan.runs * static_cast<int>(std::max<std::size_t>(_plan.spiders.size(), 1));
}

// The handler captures this, so the subscription must not outlive the pilot.
RunPilot::~RunPilot() {
    GameEvent::Unsubscribe(GameEventType::EndScreen, _endScreenHandler);
}

bool RunPilot::GameReady() {
    Engine::Node* menu = SceneService::MainMenuUI();
    return SceneService::Ready() && menu && menu->IsShownInHierarchy() && FindController() &&
           Spider::Current();
}

InGameController* RunPilot::Controller() {
    // Kept: the shell's lookup by type name costs a string on every call.
    if (InGameController* cached = _controller.Get()) return cached;
    // Reached on the first call and whenever the kept handle gives null. A failed lookup stores
    // nothing, so the next call tries again.
    InGameController* found = FindController();
    if (found) _controller = found->GetHandle<InGameController>();
    return found;
}

bool RunPilot::ReadyForNextRun() {
    const InGameController* controller = Controller();
    if (!controller) return false;
    const RunState state = controller->State();
    if (state != RunState::Ended && state != RunState::Idle) return false;
    const double now = Engine::Time::GameTime();
    // What the last run left on the clock would hold the next one back where a first run is free.
    if (!(now > controller->webNextShoot) || !(now > controller->nextScaredAudioTime) ||
        !(now > controller->nextFallAudioTime))
        return false;
    // Both waits count from the end of the run, not from the end screen's appearance: with
    // endScreenSeconds at 5 and a screen seen after 8 seconds, the next run is free at once.
    const double sinceEnd = now - _endedAt;
    if (!_endScreenSeen) return sinceEnd >= kEndScreenTimeout;
    return sinceEnd >= _plan.endScreenSeconds;
}

void RunPilot::AfterFrame() {
    switch (_phase) {
        case Phase::WaitingForGame:
            if (!GameReady()) return;
            _phase = Phase::BetweenRuns;
            _endedAt = Engine::Time::GameTime();
            _endScreenSeen = true;  // nothing to wait for before the first run
            // Goes on in the same frame, though the first run still waits endScreenSeconds from
            // now.
            [[fallthrough]];
        case Phase::BetweenRuns: {
            if (!ReadyForNextRun()) return;
            if (_plan.runs > 0 && _runIndex >= TotalRuns()) {
                _phase = Phase::Done;
                return;
            }
            SpiderType spider = PlayerDataService::Data().SelectedSpider;
            // Without a list the player's own selection stays. With one, each spider gets its runs
            // in a block: for 5 runs and 2 spiders, runs 0 to 4 use the first and 5 to 9 the
            // second. An endless plan stays on the first.
            if (!_plan.spiders.empty()) {
                const std::size_t block =
                    _plan.runs > 0 ? static_cast<std::size_t>(_runIndex / _plan.runs) : 0;
                spider = _plan.spiders[std::min(block, _plan.spiders.size() - 1)];
            }
            // Set before the setup is applied, so that the next ready frame passes on to StartRun,
            // which clears it for the run after.
            if (!_setupDone) {
                _setupDone = true;
                // A spider object made now takes its place a frame before the run starts.
                if (!ApplySetup(spider, _plan.levels)) return;
            }
            StartRun();
            return;
        }
        case Phase::Running:
            if (InGameController* controller = Controller()) PlayFrame(*controller);
            return;
        case Phase::Done:
            return;
    }
}

// Works on the player's record itself, because StartRun and the level getters are asked for the
// start conditions afterwards. True means the wanted spider is already in place and the run can
// start in this frame.
bool RunPilot::ApplySetup(SpiderType spider, const std::optional<UpgradeLevels>& levels) {
    PlayerDataService::PlayerData& record = PlayerDataService::Data();
    record.TutorialCompleted = true;
    if (levels) {
        // The levels are the whole bonus: no accessory adds to them.
        record.SelectedAccessory = 0;
        record.AutoTarget = levels->autoTarget;
        record.SwingPower = levels->swingPower;
        record.MaximumEnergy = levels->maximumEnergy;
        record.RestorationRate = levels->restorationRate;
        record.FlyEnergyBoost = levels->flyEnergyBoost;
    }
    // A replay needs the unlocked set of its recording; a bot run takes the set as it finds it.
    if (_replaying) record.Spiders = _recorded.unlockedSpiders;
    record.SelectedSpider = spider;
    if (SpiderService::SelectedSpider() == spider && Spider::Current()) return true;
    SpiderService::SetSelectedSpider(spider);
    return false;
}

// Notes the start conditions in _replay, resets the counters and starts the game last. Apart from
// the seed, the conditions are read from the game rather than copied from the plan, so the replay
// tells what the run really had.
void RunPilot::StartRun() {
    _setupDone = false;
    Engine::Scene* scene = Engine::Scene::Current();
    PlayerDataService::PlayerData& record = PlayerDataService::Data();

    // The press list keeps its room from run to run, so recording a press allocates nothing.
    std::vector<ReplayPress> presses = std::move(_replay.presses);
    presses.clear();
    presses.reserve(kPressesAtFirst);
    _replay = Replay{};
    _replay.presses = std::move(presses);
    _replay.seed = _replaying ? _recorded.seed : RunSeed(_plan.seed, _plan.firstIndex + _runIndex);
    if (_replaying && scene) scene->SetFixedStepPhase(_recorded.fixedStepPhase);
    _replay.fixedStepPhase = scene ? scene->FixedStepPhase() : 0.0;
    _replay.frameTime = Engine::Time::RealDeltaTime();
    // The replay keeps the size in 16 bits; the clamp stops a larger value from wrapping.
    _replay.screenWidth = static_cast<std::uint16_t>(std::clamp(Engine::Screen::Width(), 0, 65535));
    _replay.screenHeight = static_cast<std::uint16_t>(std::clamp(Engine::Screen::Height(), 0, 65535));
    // Presses are stored in pixels, so on another screen size they land elsewhere in the world.
    // The run is played all the same.
    if (_replaying &&
        (_replay.screenWidth != _recorded.screenWidth || _replay.screenHeight != _recorded.screenHeight))
        Engine::Log::Warning("Replay: recorded on a " + std::to_string(_recorded.screenWidth) + "x" +
                             std::to_string(_recorded.screenHeight) + " screen, played on " +
                             std::to_string(_replay.screenWidth) + "x" +
                             std::to_string(_replay.screenHeight) +
                             "; the run will not follow its recorded course");
    _replay.spider = record.SelectedSpider;
    _replay.levels = {LevelByte(PlayerDataService::GetAutoTargetLevel()),
                      LevelByte(PlayerDataService::GetSwingPowerLevel()),
                      LevelByte(PlayerDataService::GetMaximumEnergyLevel()),
                      LevelByte(PlayerDataService::GetRestorationRateLevel()),
                      LevelByte(PlayerDataService::GetFlyEnergyBoostLevel())};
    _replay.unlockedSpiders = record.Spiders;

    _bot.Reset();
    _frame = 0;
    _nextRecordedPress = 0;
    _runStartTime = Engine::Time::GameTime();
    _phase = Phase::Running;
    // The seed goes in last, so that every draw of the run comes from it.
    Engine::Random::Seed(_replay.seed);
    SceneService::CallInGameAndStart();
}

// Counts the frame, looks for an end, then presses. Counting comes first in recording and
// replaying alike, so frame 1 is the first call after StartRun and a recorded press falls in the
// same frame again.
void RunPilot::PlayFrame(InGameController& controller) {
    ++_frame;
    const RunState state = controller.State();
    if (state == RunState::Ended || state == RunState::Idle) {
        FinishRun(controller, controller.catchedByMower ? RunEnd::Mowed : RunEnd::Fell);
        return;
    }
    if (_replaying) {
        // A time limit came from outside the game, so it is repeated at its recorded frame. Other
        // ends must come from the game itself; a run recorded to end at frame 3000 that is still
        // going at 3600 is cut off.
        if ((_recorded.end == RunEnd::TimeUp && _frame == _recorded.endFrame) ||
            _frame >= _recorded.endFrame + kReplayOverrun) {
            controller.GameOver();
            FinishRun(controller, RunEnd::TimeUp);
            return;
        }
        while (_nextRecordedPress < _recorded.presses.size() &&
               _recorded.presses[_nextRecordedPress].frame == _frame)
            Press(controller, _recorded.presses[_nextRecordedPress++].point);
        return;
    }
    if (Engine::Time::GameTime() - _runStartTime >= _plan.maxRunSeconds) {
        controller.GameOver();
        FinishRun(controller, RunEnd::TimeUp);
        return;
    }
    // A frame that is not in play, or that gives no view, passes without a press but has been
    // counted.
    if (state != RunState::Playing || !_view.Look(controller)) return;
    if (std::optional<glm::vec3> at = _bot.Decide(_view)) Press(controller, _view.ToScreen(*at));
}

// Bot and replay both press through here, so a replayed run is recorded as well.
void RunPilot::Press(InGameController& controller, glm::vec2 point) {
    _replay.presses.push_back({_frame, point});
    controller.Press(point);
}

void RunPilot::FinishRun(InGameController& controller, RunEnd end) {
    const GameDataModel& data = *GameService::GameDataModel();
    RunResult result;
    result.index = _plan.firstIndex + _runIndex;
    result.spider = _replay.spider;
    result.distance = data.distanceMade;
    result.flies = data.fliesSnapped;
    result.end = end;
    result.frames = _frame;
    result.seconds = Engine::Time::GameTime() - _runStartTime;
    if (Spider* spider = Spider::Current()) result.finalPosition = spider->GetPosition();
    (void)controller;

    _replay.endFrame = _frame;
    _replay.distance = result.distance;
    // A negative count would turn into a huge one when made unsigned.
    _replay.flies = static_cast<std::uint32_t>(std::max(result.flies, 0));
    _replay.end = end;
    _replay.finalPosition = result.finalPosition;
    if (_replaying) {
        const Replay& r = _recorded;
        // Frame, cause, flies and floats must all agree; an end one frame late is already a
        // mismatch.
        result.matchesRecording = r.endFrame == _replay.endFrame && r.end == end &&
                                  r.flies == _replay.flies && SameBits(r.distance, result.distance) &&
                                  SameBits(r.finalPosition.x, result.finalPosition.x) &&
                                  SameBits(r.finalPosition.y, result.finalPosition.y) &&
                                  SameBits(r.finalPosition.z, result.finalPosition.z);
    }
    _results.push_back(result);
    ++_runIndex;
    _endedAt = Engine::Time::GameTime();
    // Makes ReadyForNextRun wait for a new EndScreen event or for the timeout.
    _endScreenSeen = false;
    _phase = Phase::BetweenRuns;
    // Comes last, when the pilot's state is already set for the next run. StartRun resets _replay,
    // so a listener that needs it for longer has to keep a copy.
    if (onRunEnded) onRunEnded(result, _replay);
}

}  // namespace Wispmarsh
