// What the autoplay modes of the game program share (game/Autoplay.cpp, game/Sim.cpp): the run
// plan the options make, how a run is told, and where replays are kept.
#pragma once

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "game/Autoplay.h"
#include "gameplay/RunMeters.h"  // DistanceText
#include "gameplay/autoplay/RunPilot.h"

namespace Wispmarsh {

RunPilot::Plan PlanFor(const Engine::AppOptions& app, const AutoplayOptions& options);

std::string TypeName(SpiderType type);
// "run 3 (King): 812'', 23 flies, mowed after 64.2 s"
std::string DescribeRun(const RunResult& result);

// A replay written as <folder>/<stem>-<spider>.wmr; a failure is logged.
void SaveReplay(const Replay& replay, const std::string& folder, const std::string& stem);
// Keeps the `keep` shortest runs in `worst`, shortest first.
void KeepIfWorst(std::vector<Replay>& worst, const Replay& replay, int keep);
void SaveWorst(const std::vector<Replay>& worst, const AutoplayOptions& options);
void RemoveThrowawayHome(const AutoplayOptions& options);

}  // namespace Wispmarsh
