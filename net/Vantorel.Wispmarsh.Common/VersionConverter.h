// VersionConverter: packs "major.minor.patch" into one int, minor and patch padded to three
// digits ("1.2.30" -> 1002030), so that ordinary versions compare as numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace Vantorel::Wispmarsh::Common::Utils {

class VersionConverter {
public:
    // Throws std::invalid_argument for fewer than three parts or a non-digit, and
    // std::out_of_range when the packed number exceeds an int32.
    static int32_t GetVersionNumber(std::string_view versionString);
};

}  // namespace Vantorel::Wispmarsh::Common::Utils
