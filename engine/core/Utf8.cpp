/*
 * Decodes one sequence at a time and builds validation and cleaning on that, so both share a
 * single idea of what is well-formed. Utf8Length and Utf8Offset decode nothing: they count the
 * bytes that are not continuation bytes, which is right only for valid text. Utf8Truncate cuts
 * where Utf8Offset points, at the start of a code point.
 */
#include "engine/core/Utf8.h"

namespace Engine {

Utf8CodePoint Utf8Decode(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n;
    char32_t cp;
    // C0 and C1 could only start overlong forms; F5 and above only values past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return {};
    }
    // Written as a subtraction because i < text.size(), so nothing can wrap; it also keeps the
    // loop below inside the text.
    if (n > text.size() - i) return {};
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return {};
        // Each continuation byte adds six bits: E2 82 AC goes 2, 130, 8364, which is U+20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return {};
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return {};
    return {cp, n};
}

bool Utf8IsValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8Decode(text, i).length;
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Utf8Sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8Decode(text, i).length;
        if (n == 0) {
            // Skips one byte, not the whole attempted sequence, so E2 82 41 loses two bytes but
            // keeps the "A".
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::size_t Utf8Offset(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == index) return i;
        ++seen;
    }
    return text.size();
}

std::string Utf8Truncate(std::string_view text, std::size_t maxCodePoints) {
    return std::string(text.substr(0, Utf8Offset(text, maxCodePoints)));
}

}  // namespace Engine
