/*
 * Start-up wiring: it registers the modules' types and turns the game's command-line options into
 * settings and hooks. ConfigureGame passes one working list through the online parser, then the
 * screen parser, and handles what is left itself, so an option reaches its loop only after both
 * have had their turn. --start-run takes effect later, from an end-of-frame callback.
 */
#include "game/Registration.h"

#include <cstdio>

#include "audio/AudioRegistration.h"
#include "engine/scene/SceneTypes.h"
#include "game/ScreenOptions.h"
#include "gameplay/GameplayRegistration.h"
#include "localisation/LocalisationRegistration.h"
#include "online/OnlineRegistration.h"
#include "online/PlayerServerSettings.h"
#include "player/PlayerRegistration.h"
#include "screens/ScreensRegistration.h"
#include "shell/SceneService.h"
#include "shell/ShellRegistration.h"

namespace Wispmarsh {

void RegisterTypes() {
    // Each module registers its own types here as it joins the game, one line each.
    Engine::RegisterSceneTypes();
    RegisterShellTypes();
    RegisterPlayerTypes();
    RegisterGameplayTypes();
    RegisterScreensTypes();
    RegisterLocalisationTypes();
    RegisterAudioTypes();
    RegisterOnlineTypes();
}

bool ConfigureGame(Engine::Application& app) {
    std::vector<std::string> extra = app.Options().extra;
    // The order matters through ||: a failing online parser keeps the screen parser from
    // installing its hooks, and `error` carries the message of whichever failed. `extra` is a
    // copy, so the application's own options stay as they were.
    if (std::string error; !ParseOnlineOptions(extra, error) || !ParseScreenOptions(app, extra, error)) {
        std::fprintf(stderr, "wispmarsh: %s\n", error.c_str());
        return false;
    }
    for (const std::string& arg : extra) {
        if (arg == "--trace-navigation") {
            SceneService::traceNavigation = true;
            continue;
        }
        if (arg == "--start-run") {
            // As the play button would, once the main menu is up.
            app.OnEndOfFrame([started = false]() mutable {
                Engine::Node* menu = SceneService::MainMenuUI();
                // Checked at the end of each frame until the menu is visible; `started` then
                // prevents a second run when the menu is shown again.
                if (started || !SceneService::Ready() || !menu || !menu->IsShownInHierarchy()) return;
                started = true;
                SceneService::CallInGameAndStart();
            });
            continue;
        }
        std::fprintf(stderr, "wispmarsh: unknown option %s (see --help)\n", arg.c_str());
        return false;
    }
    return true;
}

std::string GameOptionsHelp() {
    return "Game options:\n"
           "  --trace-navigation  log every screen navigation call and the screens shown after it\n"
           "  --start-run         start a run as soon as the main menu is shown\n" +
           ScreenOptionsHelp() + OnlineOptionsHelp();
}

}  // namespace Wispmarsh
