// HexaConverter: the text form in which a player id is shown ("#" then hexadecimal digits, least
// significant first: 255 -> "#FF", 26 -> "#A1", 4096 -> "#0001").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Wispmarsh {

class HexaConverter {
public:
    static constexpr std::string_view hexaString = "0123456789ABCDEF";

    // Negative ids (never assigned by the server) are shown as their unsigned 32-bit value
    // rather than indexing outside the digit alphabet.
    static std::string ToHexa(int32_t id);
    // Inverse of the digits (without "#"): the first character is the least significant; a
    // character outside the alphabet counts as -1. Arithmetic wraps at 32 bits.
    static int32_t ToInt(std::string_view text);
};

}  // namespace Wispmarsh
