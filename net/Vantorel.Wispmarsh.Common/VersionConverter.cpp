/*
 * Turns a three-part version text into one int by joining its digits and parsing the result. Minor
 * and patch are padded to three digits first, so that 1.10.0 (1010000) ranks above 1.9.0
 * (1009000).
 */
#include "net/Vantorel.Wispmarsh.Common/VersionConverter.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace Vantorel::Wispmarsh::Common::Utils {

int32_t VersionConverter::GetVersionNumber(std::string_view versionString) {
    const size_t first = versionString.find('.');
    if (first == std::string_view::npos) {
        throw std::invalid_argument("version has no '.': " + std::string(versionString));
    }
    const size_t second = versionString.find('.', first + 1);
    if (second == std::string_view::npos) {
        throw std::invalid_argument("version has only two parts: " + std::string(versionString));
    }
    auto padded = [](std::string_view part) {
        std::string text(part);
        // Only short parts are padded; one of three or more digits is kept whole.
        if (text.size() < 3) {
            text.insert(0, 3 - text.size(), '0');
        }
        return text;
    };
    const std::string joined = std::string(versionString.substr(0, first)) +
                               padded(versionString.substr(first + 1, second - first - 1)) +
                               padded(versionString.substr(second + 1));
    for (const char c : joined) {
        if (c < '0' || c > '9') {
            throw std::invalid_argument("version part is not a number: " + std::string(versionString));
        }
    }
    int32_t number = 0;
    const auto [end, error] = std::from_chars(joined.data(), joined.data() + joined.size(), number);
    // The largest version that fits is 2147.483.647; 2147.483.648 throws.
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("version number too large: " + std::string(versionString));
    }
    if (error != std::errc() || end != joined.data() + joined.size()) {
        throw std::invalid_argument("version is not a number: " + std::string(versionString));
    }
    return number;
}

}  // namespace Vantorel::Wispmarsh::Common::Utils
