// Autoplay: the game program's bot, replay and sim modes - the options that choose them, and the
// RunPilot wired into the frame loop that plays the runs and prints what became of each.
//
//   wispmarsh --autoplay [--runs N] [--spider TYPE] [--level L]     the bot plays (windowed too)
//   wispmarsh --replay FILE                                         plays a saved run back
//   wispmarsh sim --runs N --spider TYPE|all --seed S [--level L] [--save-worst K DIR] [--jobs J]
//
// main() reads the options (ParseAutoplayOptions takes its own out of the engine's leftovers),
// lets the sim hand its runs out to child programs (RunSim), prepares the program for the mode
// (PrepareAutoplay: screen size of a replay, fast frames for the sim, a throwaway record), and
// after the boot scene is configured hands the loop to StartAutoplay. The bot and replays play on a throwaway
// player record in a temporary folder, so they never spend or earn the player's own progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Options.h"
#include "gameplay/autoplay/Replay.h"

namespace Wispmarsh {

struct AutoplayOptions {
    bool sim = false;       // the "sim" sub-mode: fast headless runs and a summary
    bool autoplay = false;  // the bot plays
    std::string replayFile;
    std::optional<Replay> replay;  // read by PrepareAutoplay
    int runs = 0;                  // per spider type; 0: the mode's default
    std::vector<SpiderType> spiders;
    std::optional<int> level;
    int saveWorst = 0;
    std::string saveWorstFolder;
    std::string saveRunsFolder;              // every run's replay goes here when set
    int jobs = 0;                            // sim: runs played at once; 0: one per processor
    std::optional<double> endScreenSeconds;  // windowed: how long each run's end screen stays up
    int simRunIndex = -1;                    // a sim's child program: the run it plays ...
    int simResultFd = -1;                    // ... and where its replay goes
    std::filesystem::path throwawayHome;     // the temporary folder PrepareAutoplay made

    bool Active() const { return sim || autoplay || !replayFile.empty(); }
};

// Takes the options it knows (with their values) out of `args`; false with a message on a bad one.
bool ParseAutoplayOptions(std::vector<std::string>& args, AutoplayOptions& out, std::string& error);
std::string AutoplayOptionsHelp();

// Before the application exists: reads the replay, fixes the screen size and the frame pacing the
// mode needs, and moves the player's files to a temporary folder. False with a message on failure.
bool PrepareAutoplay(AutoplayOptions& options, Engine::AppOptions& app, std::string& error);

// Plays the runs from the next frames on and quits the application when they are done.
class AutoplaySession {
public:
    virtual ~AutoplaySession() = default;
    // 0 when the runs were played (and a replay ended as recorded), else 1.
    virtual int ExitCode() const = 0;
};
std::shared_ptr<AutoplaySession> StartAutoplay(Engine::Application& app, const AutoplayOptions& options);
// The sim (game/Sim.cpp), before anything of the game exists: plays every run in a child program
// and returns the exit code; in a child it returns nullopt, and main goes on to play that one run.
std::optional<int> RunSim(AutoplayOptions& options, const Engine::AppOptions& app);
// A sim child's session.
std::shared_ptr<AutoplaySession> StartSim(Engine::Application& app, const AutoplayOptions& options);
inline int AutoplayExitCode(const AutoplaySession& session) {
    return session.ExitCode();
}

}  // namespace Wispmarsh
