// The game's part of start-up: which component and record types content files may name, and the
// game's own command-line options and services wired into the application.
#pragma once

#include <string>

#include "engine/app/Application.h"

namespace Wispmarsh {

void RegisterTypes();
// Applies the game's options (Application::Options().extra) and hooks; false on a bad option.
bool ConfigureGame(Engine::Application& app);
std::string GameOptionsHelp();

}  // namespace Wispmarsh
