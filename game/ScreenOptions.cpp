/*
 * Lets the command line open a screen, or quit some time after one has appeared.
 * ParseScreenOptions only validates and registers end-of-frame callbacks; these poll SceneService
 * until the wanted screen is up. Each callback keeps its progress in a small shared state, so
 * waiting, opening and pausing can spread over many frames. Five of the openers press main menu
 * buttons, so they depend on that menu being up.
 */
#include "game/ScreenOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <memory>

#include "engine/core/Lookup.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "shell/SceneService.h"

namespace Wispmarsh {
namespace {

// Screens count as up once the loading screen over them has gone.
bool LoadingShown() {
    Engine::Node* loading = SceneService::Loading();
    return loading && loading->IsShownInHierarchy();
}

// A button pressed the way the player would: the screen's own slide-outs and camera moves run.
bool PressButton(Engine::Node* root, std::string_view name) {
    // A null root, a missing node or a node without a Button gives false, and nothing is pressed.
    Engine::Node* node = root ? Engine::FindNode(*root, name) : nullptr;
    auto* button = node ? node->GetComponent<Engine::Button>() : nullptr;
    if (button) button->Press();
    return button != nullptr;
}

struct Opener {
    const char* name;
    std::function<void()> open;
};

const std::array<Opener, 8>& Openers() {
    auto menuButton = [](const char* name) {
        // Only the name is captured; the menu is looked up when the opener runs, since it need not
        // exist when the table is built.
        return [name] { PressButton(SceneService::MainMenuUI(), name); };
    };
    static const std::array<Opener, 8> openers{{
        {"upgrades", menuButton("Upgrades")},
        {"spiders", menuButton("Spiders")},
        {"accessories", menuButton("Accessories")},
        {"leaderboards", menuButton("Leaderboards")},
        {"settings", menuButton("Settings")},
        {"tutorial", [] { SceneService::ShowWebTutorial(1); }},
        {"unlocked",
         [] {
             if (SceneService* s = SceneService::Instance()) s->SpiderUnlocked();
         }},
        {"pause", [] {}},
    }};
    return openers;
}

bool MainMenuUp() {
    Engine::Node* menu = SceneService::MainMenuUI();
    // The menu can be shown beneath the loading screen, so that has to be gone as well.
    return SceneService::Ready() && menu && menu->IsShownInHierarchy() && !LoadingShown();
}

// Works in two steps: the first frame with the main menu up runs the opener. For "pause", whose
// opener is empty, later frames wait for a run that something else starts and then press its menu
// button.
void HookOpen(Engine::Application& app, const Opener& opener) {
    const bool pause = std::string_view(opener.name) == "pause";
    // A run wants a moment under way before it is paused, so that the menu covers a live lawn.
    constexpr double kRunBeforePause = 1.5;
    struct State {
        bool opened = false, paused = false;
        double openedAt = 0;
    };
    auto state = std::make_shared<State>();
    app.OnEndOfFrame([state, pause, open = opener.open] {
        if (!state->opened) {
            if (!MainMenuUp()) return;
            state->opened = true;
            state->openedAt = Engine::Time::RealTime();
            open();
            return;
        }
        if (!pause || state->paused) return;
        Engine::Node* run = SceneService::InGameUI();
        if (!run || !run->IsShownInHierarchy()) {
            // While no run is visible the clock is set anew each frame, so the wait counts from
            // the moment the run appears: one first seen at 12.0 s is paused at about 13.5 s.
            state->openedAt = Engine::Time::RealTime();
            return;
        }
        if (Engine::Time::RealTime() - state->openedAt < kRunBeforePause) return;
        state->paused = true;
        PressButton(SceneService::InGameUI(), "IngameMenuButton");
    });
}

void HookStop(Engine::Application& app, std::string screen, double seconds) {
    // -1 stands for not seen yet. After the first sighting the countdown goes on even if the
    // screen is hidden again, and 0 seconds quits in that same frame.
    auto shownAt = std::make_shared<double>(-1);
    app.OnEndOfFrame([&app, screen = std::move(screen), seconds, shownAt] {
        if (*shownAt < 0) {
            if (LoadingShown()) return;
            const auto shown = SceneService::ShownScreens();
            if (std::find(shown.begin(), shown.end(), screen) == shown.end()) return;
            *shownAt = Engine::Time::RealTime();
        }
        if (Engine::Time::RealTime() - *shownAt >= seconds) app.Quit();
    });
}

}  // namespace

bool ParseScreenOptions(Engine::Application& app, std::vector<std::string>& extra, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < extra.size(); ++i) {
        const std::string& arg = extra[i];
        if (arg == "--open-screen") {
            if (i + 1 >= extra.size()) return error = "--open-screen needs a screen name", false;
            const std::string& name = extra[++i];
            const auto& openers = Openers();
            auto it =
                std::find_if(openers.begin(), openers.end(), [&](const Opener& o) { return name == o.name; });
            if (it == openers.end()) {
                error = "--open-screen knows";
                for (const Opener& o : openers) error += std::string(" ") + o.name;
                error += ", not \"" + name + "\"";
                return false;
            }
            HookOpen(app, *it);
        } else if (arg == "--stop-on-screen") {
            // Both values must be there: with the option at index 0 the list needs at least 3
            // entries.
            if (i + 2 >= extra.size())
                return error = "--stop-on-screen needs a screen name and seconds", false;
            const std::string& screen = extra[i + 1];
            const std::string& text = extra[i + 2];
            double seconds = -1;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            // Requiring `end` at the end of the text refuses "5s", and the negated comparison also
            // refuses NaN.
            if (ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > 3600)
                return error = "--stop-on-screen needs seconds from 0 to 3600, not \"" + text + "\"", false;
            HookStop(app, screen, seconds);
            i += 2;
        } else {
            rest.push_back(arg);
        }
    }
    extra = std::move(rest);
    return true;
}

// These names are written out by hand, while the error message for a bad name reads them from
// Openers(), so a new opener has to be added here too.
std::string ScreenOptionsHelp() {
    return "  --open-screen NAME  open a screen once the main menu is up: upgrades, spiders, accessories,\n"
           "                      leaderboards, settings, tutorial, unlocked, pause\n"
           "  --stop-on-screen NAME S  quit S seconds after the screen NAME (e.g. EndScreen_UI) shows\n";
}

}  // namespace Wispmarsh
