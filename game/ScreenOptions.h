// Screen options of the game program, for pictures and reviews of each screen:
//
//   --open-screen NAME         open a screen once the main menu is up: upgrades, spiders,
//                              accessories, leaderboards, settings (each by its main menu
//                              button), tutorial, unlocked, pause (the run of --autoplay
//                              or --start-run, paused after a moment)
//   --stop-on-screen NAME S    quit S seconds after the screen NAME (a "*_UI" node, e.g.
//                              EndScreen_UI) is first shown; with --screenshot the picture is
//                              that moment, e.g. the end of the bot's first run:
//
//   wispmarsh --autoplay --end-screen 30 --stop-on-screen EndScreen_UI 5 --screenshot end.png
#pragma once

#include <string>
#include <vector>

#include "engine/app/Application.h"

namespace Wispmarsh {

// Takes the screen options out of `extra` and hooks them into the app; false with `error` set
// when one is malformed.
bool ParseScreenOptions(Engine::Application& app, std::vector<std::string>& extra, std::string& error);
std::string ScreenOptionsHelp();

}  // namespace Wispmarsh
