/*
 * Turns the command line into AppOptions in one left-to-right pass. Each known option is matched
 * by its exact text, takes its value from the next argument if it needs one, and is range-checked
 * where limits apply. The first bad option ends the pass with a message in the result's error, so
 * later arguments are not looked at and the options hold only what was read until then. Arguments
 * that match nothing are collected for the game.
 */
#include "engine/app/Options.h"

#include <charconv>
#include <cmath>

namespace Engine {
namespace {

// Succeeds only if the whole text is a number, so "12x" fails for every type. Floating types go
// through stod, whose exceptions for non-numbers and out-of-range values become false, and "inf"
// and "nan" are refused. Integers use from_chars, which takes no leading space or plus sign, and
// no minus sign for unsigned types.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        try {
            std::size_t used = 0;
            double v = std::stod(text, &used);
            if (used != text.size() || !std::isfinite(v)) return false;
            out = static_cast<T>(v);
            return true;
        } catch (...) {
            return false;
        }
    } else {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }
}

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
    ParsedOptions result;
    AppOptions& o = result.options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Steps i onto the value, so the loop's own increment then passes over it: for "--seed 7"
        // at i = 1 it returns argv[2] and leaves i at 2. The next argument is taken whatever it
        // looks like, even with leading dashes. With none left, it sets the error and the caller
        // must return.
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                result.error = arg + " needs " + what;
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--fast") {
            o.fast = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--size") {
            auto v = value("a window size such as 720x1280");
            if (!v) return result;
            auto x = v->find('x');
            int w = 0, h = 0;
            // The missing "x" has to be tested first, since x + 1 would wrap to 0 for npos.
            // "720x1280" splits into w = 720 and h = 1280, and both ends of 64 to 8192 are
            // allowed. The comma expression stores the message and then returns result.
            if (x == std::string::npos || !ParseNumber(v->substr(0, x), w) ||
                !ParseNumber(v->substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192)
                return result.error = "--size needs WIDTHxHEIGHT between 64 and 8192, not \"" + *v + "\"",
                       result;
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (arg == "--press-every") {
            auto v = value("seconds, optionally @X,Y");
            if (!v) return result;
            std::string seconds = v->substr(0, v->find('@'));
            bool ok = ParseNumber(seconds, o.pressEvery) && o.pressEvery > 0;
            if (ok && v->find('@') != std::string::npos) {
                std::string at = v->substr(v->find('@') + 1);
                auto comma = at.find(',');
                ok = comma != std::string::npos && ParseNumber(at.substr(0, comma), o.pressX) &&
                     ParseNumber(at.substr(comma + 1), o.pressY) && o.pressX >= 0 && o.pressX <= 1 &&
                     o.pressY >= 0 && o.pressY <= 1;
            }
            if (!ok)
                return result.error =
                           "--press-every needs seconds > 0 and optionally @X,Y in 0..1, not \"" + *v + "\"",
                       result;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--frames") {
            auto v = value("a number of frames");
            std::uint64_t n = 0;
            if (!v) return result;
            if (!ParseNumber(*v, n))
                return result.error = "--frames needs a whole number, not \"" + *v + "\"", result;
            // Stored as an optional, so an explicit 0 differs from no limit at all.
            o.frames = n;
        } else if (arg == "--seconds") {
            auto v = value("a number of seconds");
            double s = 0;
            if (!v) return result;
            if (!ParseNumber(*v, s) || s < 0)
                return result.error = "--seconds needs a number >= 0, not \"" + *v + "\"", result;
            o.seconds = s;
        } else if (arg == "--frame-time") {
            auto v = value("seconds per frame");
            float s = 0;
            if (!v) return result;
            if (!ParseNumber(*v, s) || s <= 0 || s > 1)
                return result.error = "--frame-time needs a number in (0, 1]", result;
            o.frameTime = s;
        } else if (arg == "--seed") {
            auto v = value("a number");
            std::uint64_t n = 0;
            if (!v) return result;
            if (!ParseNumber(*v, n))
                return result.error = "--seed needs a whole number, not \"" + *v + "\"", result;
            o.seed = n;
        } else if (arg == "--scene") {
            auto v = value("a scene path such as Scenes/Boot");
            if (!v) return result;
            o.scene = *v;
        } else if (arg == "--screenshot") {
            auto v = value("a PNG file name");
            if (!v) return result;
            o.screenshot = *v;
        } else if (arg == "--content") {
            auto v = value("a folder");
            if (!v) return result;
            o.content = *v;
        } else {
            // Not an error. The value of an unknown option also lands here, as a separate entry
            // after it, unless it matches a known option itself.
            o.extra.push_back(arg);
        }
    }
    return result;
}

// The defaults in this text are written by hand, so a changed default in AppOptions has to be
// changed here too.
std::string OptionsHelp(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "  --headless        no window and no sound (chosen anyway without a display)\n"
           "  --frames N        stop after N frames\n"
           "  --seconds S       stop after S seconds (headless: of simulated time)\n"
           "  --scene PATH      boot scene (default Scenes/Boot)\n"
           "  --content DIR     content folder (default ./content or WISPMARSH_CONTENT)\n"
           "  --seed N          seed of the random source, for repeatable runs\n"
           "  --frame-time S    headless frame time in seconds (default 1/60)\n"
           "  --fast            headless: run frames back to back\n"
           "  --quiet           no information lines in the log\n"
           "  --screenshot FILE write the last frame as a PNG when the run stops (windowed)\n"
           "  --size WxH        window size in pixels (default 540x960, portrait 9:16)\n"
           "  --stats           log draw calls, triangles and frame time every few seconds (windowed)\n"
           "  --press-every S[@X,Y]  press every S seconds at screen fractions X,Y (default 0.7,0.6)\n";
}

}  // namespace Engine
