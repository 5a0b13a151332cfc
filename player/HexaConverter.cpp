/*
 * Writes a 32-bit id as hexadecimal digits starting from the lowest and reads such digits back,
 * both working on unsigned values.
 */
#include "player/HexaConverter.h"

namespace Wispmarsh {

std::string HexaConverter::ToHexa(int32_t id) {
    auto value = static_cast<uint32_t>(id);
    std::string text = "#";
    while (value / 16 > 0) {
        text += hexaString[value % 16];
        value /= 16;
    }
    // The last digit is appended outside the loop, so 0 still gives "#0".
    text += hexaString[value];
    return text;
}

int32_t HexaConverter::ToInt(std::string_view text) {
    uint32_t value = 0;
    uint32_t weight = 1;
    for (char c : text) {
        const size_t digit = hexaString.find(c);
        const uint32_t d = digit == std::string_view::npos ? 0xFFFFFFFFu : static_cast<uint32_t>(digit);
        value += d * weight;
        weight *= 16;
    }
    return static_cast<int32_t>(value);
}

}  // namespace Wispmarsh
