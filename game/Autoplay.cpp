/*
 * Turns command-line arguments into a run plan and plays it inside the normal frame loop.
 * ParseAutoplayOptions fills the options, PrepareAutoplay applies them to the process and
 * StartAutoplay picks a session, so the three must run in that order. PilotSession advances a
 * RunPilot at the end of each frame, and the pilot hands ended runs back through a callback that
 * saves, ranks and prints them. The shortest runs collect in memory and are written once the pilot
 * is done.
 */
#include "game/Autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/Random.h"
#include "engine/ui/Screen.h"
#include "game/AutoplayShared.h"
#include "gameplay/SpiderService.h"
#include "gameplay/autoplay/RunPilot.h"
#include "gameplay/autoplay/RunSpread.h"
#include "player/PlayerDataService.h"

namespace Wispmarsh {

namespace {

constexpr int kDefaultSimRuns = 10;
constexpr int kDefaultHeadlessRuns = 3;
// Windowed, the end screen is shown this long before the bot plays on.
constexpr double kWindowedEndScreenSeconds = 2.5;

// The whole text must be a number: from_chars skips no spaces, and stopping before the end fails,
// so "12x" is refused. Overflow shows up in `ec`. `out` is written only on success, so a caller's
// default survives a bad value.
bool ParseCount(const std::string& text, int& out, int min, int max) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

}  // namespace

std::string TypeName(SpiderType type) {
    return std::string(SpiderService::TypeName(type));
}

// `out.sim` is read but never set here, so the caller has to set it beforehand for the checks at
// the end to work. Unknown arguments gather in `rest` in their order, and `args` is replaced only
// on success; `out` may already hold some of the options when this returns false.
bool ParseAutoplayOptions(std::vector<std::string>& args, AutoplayOptions& out, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps the loop index past the value, so the next round starts after it. The pointer
        // leads into `args`, which stays unchanged until parsing is over. The next argument is
        // taken whatever it looks like: "--runs --jobs" reads "--jobs" as the count and fails.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--autoplay") {
            out.autoplay = true;
        } else if (arg == "--replay") {
            const std::string* v = value("a replay file");
            if (!v) return false;
            out.replayFile = *v;
        } else if (arg == "--runs") {
            const std::string* v = value("a number of runs");
            if (!v) return false;
            if (!ParseCount(*v, out.runs, 1, 1000000))
                return error = "--runs needs a number from 1, not \"" + *v + "\"", false;
        } else if (arg == "--spider") {
            const std::string* v = value("a spider type or all");
            if (!v) return false;
            if (*v == "all") {
                // "all" replaces the list while a single name adds to it, so King followed by all
                // leaves six entries, and Friendly followed by King leaves two.
                out.spiders = {SpiderType::Vanilla,   SpiderType::Friendly, SpiderType::Catchy,
                               SpiderType::Challenge, SpiderType::King,     SpiderType::Zombie};
            } else if (std::optional<SpiderType> type = SpiderTypeFromName(*v)) {
                out.spiders.push_back(*type);
            } else {
                error = "--spider needs Vanilla, Friendly, Catchy, Challenge, King, Zombie or all, not \"" +
                        *v + "\"";
                return false;
            }
        } else if (arg == "--level") {
            const std::string* v = value("an upgrade level or max");
            if (!v) return false;
            int level = 0;
            if (*v == "max") {
                level = PlayerDataService::maximumLevelOfUpgradeElement;
            } else if (!ParseCount(*v, level, 0, PlayerDataService::maximumLevelOfUpgradeElement)) {
                error = "--level needs a level from 0 to " +
                        std::to_string(PlayerDataService::maximumLevelOfUpgradeElement) + " or max, not \"" +
                        *v + "\"";
                return false;
            }
            out.level = level;
        } else if (arg == "--save-worst") {
            const std::string* k = value("a count and a folder");
            if (!k) return false;
            if (!ParseCount(*k, out.saveWorst, 1, 10000))
                return error = "--save-worst needs a count from 1, not \"" + *k + "\"", false;
            const std::string* dir = value("a folder after the count");
            if (!dir) return false;
            out.saveWorstFolder = *dir;
        } else if (arg == "--jobs") {
            const std::string* v = value("a number of runs at once");
            if (!v) return false;
            if (!ParseCount(*v, out.jobs, 1, 1024))
                return error = "--jobs needs a number from 1, not \"" + *v + "\"", false;
        } else if (arg == "--end-screen") {
            const std::string* v = value("seconds");
            if (!v) return false;
            char* end = nullptr;
            const double seconds = std::strtod(v->c_str(), &end);
            // strtod leaves `end` at the terminator for an empty string as well, hence the
            // separate check. Writing the range as a negation also turns away NaN, for which the
            // comparisons are false.
            if (v->empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600))
                return error = "--end-screen needs seconds from 0 to 600, not \"" + *v + "\"", false;
            out.endScreenSeconds = seconds;
        } else if (arg == "--save-runs") {
            const std::string* dir = value("a folder");
            if (!dir) return false;
            out.saveRunsFolder = *dir;
        } else {
            rest.push_back(arg);
        }
    }
    if (out.autoplay && !out.replayFile.empty())
        return error = "--autoplay and --replay exclude each other", false;
    if (out.sim && !out.replayFile.empty())
        return error = "sim plays with the bot; use --replay on its own", false;
    // The counts cannot be parsed as 0, so a non-zero one means the option was given. Level and
    // end-screen time may be 0 and are optionals, whose test asks for presence: "--level 0"
    // without a mode is refused too.
    if (!out.Active() && (out.runs || !out.spiders.empty() || out.level || out.saveWorst ||
                          !out.saveRunsFolder.empty() || out.endScreenSeconds))
        return error = "--runs, --spider, --level, --end-screen and --save-* go with --autoplay or sim",
               false;
    if (out.jobs && !out.sim) return error = "--jobs goes with sim", false;
    args = std::move(rest);
    return true;
}

std::string AutoplayOptionsHelp() {
    return "Autoplay (a bot plays through the player's own press path, on a throwaway record):\n"
           "  --autoplay          the bot plays runs (windowed: until closed; headless: 3 runs)\n"
           "  --runs N            runs per spider type\n"
           "  --spider TYPE       Vanilla, Friendly, Catchy, Challenge, King, Zombie (sim: or all)\n"
           "  --level L           every upgrade level set to L (0-10, or max)\n"
           "  --end-screen S      windowed: each run's end screen stays up S seconds (default 2.5)\n"
           "  --save-runs DIR     save every run as a replay file in DIR\n"
           "  --save-worst K DIR  keep the K shortest runs as replay files in DIR\n"
           "  --replay FILE       play a saved run back and check that it ends as recorded\n"
           "  sim --runs N --spider TYPE|all --seed S [--level L] [--save-worst K DIR] [--jobs J]\n"
           "                      headless runs as fast as the machine goes (J at once, default one\n"
           "                      per processor), then the spread of distances and flies per spider\n";
}

bool PrepareAutoplay(AutoplayOptions& options, Engine::AppOptions& app, std::string& error) {
    if (!options.Active()) return true;
    if (!options.replayFile.empty()) {
        // Read before the folder is made, so an unreadable replay ends here with nothing to clean
        // up.
        options.replay = ReadReplayFile(options.replayFile, error);
        if (!options.replay) return false;
        // The run's course depends on the screen's shape (the camera's view) and the frame time.
        app.windowWidth = options.replay->screenWidth;
        app.windowHeight = options.replay->screenHeight;
        app.frameTime = options.replay->frameTime;
        Engine::Screen::SetSize(options.replay->screenWidth, options.replay->screenHeight);
    }
    if (options.sim) {
        app.headless = true;
        app.fast = true;
        app.quiet = true;
    }
    // A throwaway record: the bot neither spends nor earns the player's progress.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("wispmarsh-autoplay-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(home / "data", ec);
    if (ec) return error = "cannot make the temporary folder " + home.string() + ": " + ec.message(), false;
    // Recorded only once the folder exists: an empty path tells RemoveThrowawayHome that there is
    // nothing to delete. A failure above also returns before the data folder, config folder and
    // preferences are switched.
    options.throwawayHome = home;
    Engine::Platform::SetDataFolder(home / "data");
    Engine::Platform::SetConfigFolder(home / "config");
    Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
    return true;
}

// ---- the session ----------------------------------------------------------------------------

namespace {

// Runs one after the other in the running game: the bot's, or one replayed run.
class PilotSession final : public AutoplaySession {
public:
    PilotSession(Engine::Application& app, const AutoplayOptions& options, RunPilot::Plan plan)
        : _app(app), _options(options), _pilot(std::move(plan)) {
        Hook();
    }
    PilotSession(Engine::Application& app, const AutoplayOptions& options, Replay replay)
        : _app(app), _options(options), _pilot(std::move(replay)) {
        Hook();
    }
    ~PilotSession() override { RemoveThrowawayHome(_options); }

    int ExitCode() const override {
        // No results at all give 1, in bot mode too. A replaying session is judged by its first
        // result alone.
        if (_pilot.Results().empty()) return 1;
        if (!_pilot.Replaying()) return 0;
        return _pilot.Results().front().matchesRecording ? 0 : 1;
    }

private:
    // Both callbacks hold `this`, so the session must stay alive for as long as the application
    // calls them. onRunEnded is set first, so it is in place before the first AfterFrame.
    void Hook() {
        _pilot.onRunEnded = [this](const RunResult& result, const Replay& replay) {
            RunEnded(result, replay);
        };
        _app.OnEndOfFrame([this] {
            _pilot.AfterFrame();
            // The flag lets saving and quitting happen once, even if further frames end after
            // Quit.
            if (_pilot.Done() && !_finished) {
                _finished = true;
                SaveWorst(_worst, _options);
                _app.Quit();
            }
        });
    }

    void RunEnded(const RunResult& r, const Replay& replay) {
        if (!_options.saveRunsFolder.empty())
            SaveReplay(replay, _options.saveRunsFolder, "run-" + std::to_string(r.index + 1));
        KeepIfWorst(_worst, replay, _options.saveWorst);
        std::printf("%s\n", DescribeRun(r).c_str());
        if (_pilot.Replaying()) {
            // The dereference relies on StartAutoplay, which passes a replay to the session only
            // when options.replay holds one.
            const Replay& recorded = *_options.replay;
            if (r.matchesRecording)
                std::printf("replay: ends as recorded, frame for frame (%u frames)\n", r.frames);
            else
                std::printf("replay: does NOT end as recorded: recorded %s, %u flies, %s at frame %u\n",
                            DistanceText(recorded.distance).c_str(), recorded.flies,
                            std::string(RunEndName(recorded.end)).c_str(), recorded.endFrame);
        }
        // stdout is usually fully buffered when it goes to a file or pipe; flushing makes each
        // result visible as soon as its run ends.
        std::fflush(stdout);
    }

    Engine::Application& _app;
    AutoplayOptions _options;
    RunPilot _pilot;
    bool _finished = false;
    std::vector<Replay> _worst;
};

}  // namespace

std::string DescribeRun(const RunResult& r) {
    char line[160];
    std::snprintf(line, sizeof line, "run %d (%s): %s, %d flies, %s after %.1f s", r.index + 1,
                  TypeName(r.spider).c_str(), DistanceText(r.distance).c_str(), r.flies,
                  std::string(RunEndName(r.end)).c_str(), r.seconds);
    return line;
}

// The error_code form keeps create_directories from throwing a filesystem_error; what gets logged
// is the outcome of the write. The stem "run-1" and a King replay give "run-1-King.wmr".
void SaveReplay(const Replay& replay, const std::string& folder, const std::string& stem) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file =
        std::filesystem::path(folder) / (stem + "-" + TypeName(replay.spider) + ".wmr");
    std::string error;
    if (!WriteReplayFile(replay, file, error)) Engine::Log::Error(error);
}

// The list is already sorted and grows by one a call, so dropping the last entry restores the
// limit. With keep 2 and distances 300 and 500, a run of 400 gives 300, 400, 500, and 500 goes.
// The stable sort puts a newcomer behind its equals, so on a tie for the last place the earlier
// run stays. A keep of 0 turns collecting off.
void KeepIfWorst(std::vector<Replay>& worst, const Replay& replay, int keep) {
    if (keep <= 0) return;
    worst.push_back(replay);
    std::stable_sort(worst.begin(), worst.end(),
                     [](const Replay& a, const Replay& b) { return a.distance < b.distance; });
    if (worst.size() > static_cast<std::size_t>(keep)) worst.pop_back();
}

// The rank in the name keeps runs of equal distance from colliding: a first entry of 312.4 gets
// the stem "worst-01-312". Without --save-worst the list is empty, and this neither writes nor
// prints.
void SaveWorst(const std::vector<Replay>& worst, const AutoplayOptions& options) {
    for (std::size_t i = 0; i < worst.size(); ++i) {
        char stem[48];
        std::snprintf(stem, sizeof stem, "worst-%02zu-%.0f", i + 1, static_cast<double>(worst[i].distance));
        SaveReplay(worst[i], options.saveWorstFolder, stem);
    }
    if (!worst.empty())
        std::printf("kept the %zu shortest runs as replays in %s\n", worst.size(),
                    options.saveWorstFolder.c_str());
}

// The error_code form of remove_all reports a failure without throwing a filesystem_error, which
// matters because a destructor calls this.
void RemoveThrowawayHome(const AutoplayOptions& options) {
    std::error_code ec;
    if (!options.throwawayHome.empty()) std::filesystem::remove_all(options.throwawayHome, ec);
}

RunPilot::Plan PlanFor(const Engine::AppOptions& app, const AutoplayOptions& options) {
    RunPilot::Plan plan;
    plan.runs = options.runs;
    // 0 means that no count was given. A sim then gets 10 runs and other headless play 3, while a
    // window keeps 0, which by the help text plays until closed.
    if (plan.runs == 0) plan.runs = options.sim ? kDefaultSimRuns : app.headless ? kDefaultHeadlessRuns : 0;
    plan.spiders = options.spiders;
    if (options.level) plan.levels = UpgradeLevels::All(static_cast<std::uint8_t>(*options.level));
    // An explicit seed wins. The sim falls back to 1, so repeated sims share a seed, whereas other
    // bot play takes one from the clock.
    plan.seed = app.seed.value_or(options.sim ? 1 : Engine::ClockSeed());
    // Headless play drops the end screen even when --end-screen is given.
    plan.endScreenSeconds = app.headless ? 0.0 : options.endScreenSeconds.value_or(kWindowedEndScreenSeconds);
    return plan;
}

// The replay branch looks at the replay read by PrepareAutoplay and not at the file name, so
// without that earlier call a --replay request would fall through to the bot.
std::shared_ptr<AutoplaySession> StartAutoplay(Engine::Application& app, const AutoplayOptions& options) {
    if (!options.Active()) return nullptr;
    if (options.sim) return StartSim(app, options);
    if (options.replay) return std::make_shared<PilotSession>(app, options, *options.replay);
    return std::make_shared<PilotSession>(app, options, PlanFor(app.Options(), options));
}

}  // namespace Wispmarsh
