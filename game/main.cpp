// wispmarsh: the game program. Parses the command line, wires the platform services into the
// frame loop and runs the boot scene.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Random.h"
#include "game/Registration.h"

int main(int argc, char** argv) {
    Engine::ParsedOptions parsed = Engine::ParseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "wispmarsh: %s\n%s", parsed.error.c_str(), Engine::OptionsHelp("wispmarsh").c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::printf("%s%s", Engine::OptionsHelp("wispmarsh").c_str(), Wispmarsh::GameOptionsHelp().c_str());
        return 0;
    }
    Wispmarsh::RegisterTypes();
    if (parsed.options.seed) Engine::Random::Seed(*parsed.options.seed);
    std::filesystem::path logFile = Engine::Platform::DataFolder() / "wispmarsh.log";
    if (!Engine::Log::SetFile(logFile.string()))
        Engine::Log::Warning("Cannot write the log file " + logFile.string() + "; logging to the console only");

    Engine::Application app(parsed.options);
    // Preferences are written at most once per frame; a quit request from anywhere ends the loop.
    app.OnEndOfFrame([&app] {
        Engine::Platform::Flush();
        if (Engine::Platform::Lifecycle().QuitRequested()) app.Quit();
    });
    if (!Wispmarsh::ConfigureGame(app)) return 2;
    if (!parsed.options.headless) Engine::Log::Info("No window backend in this build yet: running headless");
    int code = app.Run();
    Engine::Platform::Shutdown();
    return code;
}
