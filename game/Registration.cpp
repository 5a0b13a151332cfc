#include "game/Registration.h"

#include <cstdio>

namespace Wispmarsh {

void RegisterTypes() {
    // Each module registers its own types here as it joins the game.
}

bool ConfigureGame(Engine::Application& app) {
    for (const std::string& arg : app.Options().extra) {
        std::fprintf(stderr, "wispmarsh: unknown option %s (see --help)\n", arg.c_str());
        return false;
    }
    return true;
}

std::string GameOptionsHelp() { return ""; }

}  // namespace Wispmarsh
