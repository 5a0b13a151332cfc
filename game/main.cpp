// wispmarsh: the game program. Parses the command line, wires the platform services into the
// frame loop and runs the boot scene; "wispmarsh sim ..." and --autoplay / --replay let the bot or
// a saved run play (game/Autoplay.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/AudioRegistration.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SdlMixerBackend.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Random.h"
#include "engine/render/Window.h"
#include "engine/render/WindowRenderer.h"
#include "game/Autoplay.h"
#include "game/Registration.h"
#include "online/ads/AdsChoice.h"

namespace {

// The windowed backend: a real window when there is a display (or when SDL_VIDEODRIVER names one,
// e.g. "offscreen" for screenshots without a display). Falls back to headless with a warning.
bool OpenWindow(Engine::Application& app) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!Engine::Window::DisplayAvailable() && !(driver && *driver)) {
        Engine::Log::Info("No display found: running headless");
        return false;
    }
    auto& renderer = app.GetScene().System<Engine::WindowRenderer>();
    std::string error;
    if (!renderer.Open(app.GetScene(), "Wispmarsh", app.Options().windowWidth, app.Options().windowHeight,
                       false, error)) {
        Engine::Log::Warning("Cannot open the game window (" + error + "); running headless");
        return false;
    }
    app.SetMeasuredFrameTime(true);
    // Vertical sync where the driver offers it; the loop's own pacing stays on, since some drivers
    // (and the offscreen one) accept the setting without ever waiting.
    renderer.GetWindow().SetVSync(1);
    renderer.GetWindow().onQuit = [&app] { app.Quit(); };
    if (app.Options().stats) renderer.statsInterval = 2.0f;
    app.OnPlatformEvents([&renderer] { renderer.GetWindow().PumpEvents(); });
    if (!app.Options().screenshot.empty()) {
        app.OnStop([&renderer, path = app.Options().screenshot] {
            std::string why;
            if (renderer.SaveScreenshot(path, why))
                Engine::Log::Info("Screenshot written to " + path + " (" + renderer.LastStats().Describe() +
                                  ")");
            else
                Engine::Log::Error("Screenshot failed: " + why);
        });
    }
    return true;
}

// Sound comes with the window; without a sound device the game plays on in silence.
void OpenSound(Engine::Application& app) {
    auto mixer = std::make_unique<Engine::SdlMixerBackend>();
    std::string error;
    if (!mixer->Open(error)) {
        Engine::Log::Warning("No sound: " + error);
        return;
    }
    Engine::Log::Info(std::string("Sound through SDL_mixer, driver ") + mixer->DriverName());
    app.GetScene().System<Engine::AudioSystem>().UseBackend(std::move(mixer));
}

}  // namespace

int main(int argc, char** argv) {
    // "wispmarsh sim ..." is the game with the sim's options; the rest of the line is as usual.
    Wispmarsh::AutoplayOptions autoplay;
    autoplay.sim = argc > 1 && std::string(argv[1]) == "sim";
    if (autoplay.sim) {
        --argc;
        ++argv;
    }
    Engine::ParsedOptions parsed = Engine::ParseOptions(argc, argv);
    std::string error = parsed.error;
    if (error.empty()) Wispmarsh::ParseAutoplayOptions(parsed.options.extra, autoplay, error);
    if (!error.empty()) {
        std::fprintf(stderr, "wispmarsh: %s\n%s", error.c_str(), Engine::OptionsHelp("wispmarsh").c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::printf("%s%s%s", Engine::OptionsHelp("wispmarsh").c_str(), Wispmarsh::GameOptionsHelp().c_str(),
                    Wispmarsh::AutoplayOptionsHelp().c_str());
        return 0;
    }
    // The sim plays each run in a program of its own; this one only hands them out and sums up.
    if (autoplay.sim)
        if (std::optional<int> code = Wispmarsh::RunSim(autoplay, parsed.options)) return *code;
    if (!Wispmarsh::PrepareAutoplay(autoplay, parsed.options, error)) {
        std::fprintf(stderr, "wispmarsh: %s\n", error.c_str());
        return 2;
    }
    Wispmarsh::RegisterTypes();
    if (parsed.options.seed) Engine::Random::Seed(*parsed.options.seed);
    std::filesystem::path logFile = Engine::Platform::DataFolder() / "wispmarsh.log";
    if (!Engine::Log::SetFile(logFile.string()))
        Engine::Log::Warning("Cannot write the log file " + logFile.string() +
                             "; logging to the console only");

    Engine::Application app(parsed.options);
    // Preferences are written at most once per frame; a quit request from anywhere ends the loop.
    app.OnEndOfFrame([&app] {
        Engine::Platform::Flush();
        if (Engine::Platform::Lifecycle().QuitRequested()) app.Quit();
    });
    if (!Wispmarsh::ConfigureGame(app)) return 2;
    const bool windowed = !parsed.options.headless && OpenWindow(app);
    if (windowed) {
        OpenSound(app);
        // The bot's runs keep the fixed frame time, so that each can be replayed frame for frame.
        if (autoplay.Active()) app.SetMeasuredFrameTime(false);
    }
    Wispmarsh::InstallAdsLayer(windowed);
    // After the mixer is in place, so the global sounds are readied on it as they wake.
    Wispmarsh::AddAudioService(app.GetScene());
    std::shared_ptr<Wispmarsh::AutoplaySession> session = Wispmarsh::StartAutoplay(app, autoplay);
    int code = app.Run();
    if (code == 0 && session) code = Wispmarsh::AutoplayExitCode(*session);
    Engine::Platform::Shutdown();
    return code;
}
