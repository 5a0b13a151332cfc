// wispmarsh: the game program. Parses the command line, wires the platform services into the
// frame loop and runs the boot scene.
#include <cstdio>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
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
    Engine::Application app(parsed.options);
    if (!Wispmarsh::ConfigureGame(app)) return 2;
    if (!parsed.options.headless) Engine::Log::Info("No window backend in this build yet: running headless");
    return app.Run();
}
