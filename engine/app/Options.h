// Options: the command line every Wispmarsh program built on the engine understands.
//
//   --headless        no window and no sound (also chosen when there is no display)
//   --frames N        stop after N frames          --seconds S   stop after S seconds of real time
//   --scene PATH      boot scene (default Scenes/Boot)
//   --content DIR     content folder              --seed N      seed of the random source
//   --frame-time S    headless frame time (default 1/60 s)
//   --fast            headless: run frames back to back instead of at the target frame rate
//   --quiet           no information lines in the log
//   --screenshot FILE windowed: write the last frame as a PNG when the run stops
//   --size WxH        windowed: the window's size (default 540x960, portrait)
//   --stats           windowed: log what frames cost the GPU side every few seconds
//   --press-every S[@X,Y]  press the primary button every S seconds of game time at (X, Y),
//                     fractions of the screen from the bottom-left (default 0.7,0.6): demos, pictures
// Options the engine does not know are kept in `extra` for the game (e.g. --trace-navigation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

struct AppOptions {
    bool headless = false;
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    std::string scene = "Scenes/Boot";
    std::string content;
    std::optional<std::uint64_t> seed;
    float frameTime = 1.0f / 60.0f;
    bool fast = false;
    bool quiet = false;
    bool help = false;
    std::string screenshot;
    int windowWidth = 540;
    int windowHeight = 960;
    bool stats = false;
    float pressEvery = 0;  // seconds; 0: no made-up presses
    float pressX = 0.7f, pressY = 0.6f;
    std::vector<std::string> extra;
};

struct ParsedOptions {
    AppOptions options;
    std::string error;  // empty when the command line was understood
};

ParsedOptions ParseOptions(int argc, const char* const* argv);
std::string OptionsHelp(const std::string& program);

}  // namespace Engine
