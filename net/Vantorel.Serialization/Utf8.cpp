#include "net/Vantorel.Serialization/Utf8.h"

namespace Vantorel::Serialization::Utf8 {

CodePoint Decode(std::string_view s, size_t i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    size_t n = 0;
    char32_t cp = 0;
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
    if (n > s.size() - i) {
        return {};
    }
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return {};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) {
        return {};  // overlong or surrogate
    }
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) {
        return {};  // overlong or past the last plane
    }
    return {cp, n};
}

bool IsValid(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Plain ASCII runs are the common case for names and codes.
        while (i < s.size() && static_cast<uint8_t>(s[i]) < 0x80) {
            ++i;
        }
        if (i == s.size()) {
            break;
        }
        const size_t n = Decode(s, i).length;
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string Sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = Decode(s, i).length;
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            // Skip the continuation bytes of the broken sequence so it yields one replacement.
            while (i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) {
                ++i;
            }
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

size_t Utf16Length(std::string_view s) {
    size_t units = 0;
    for (char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if ((b & 0xC0) != 0x80) {
            units += b >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

size_t PrefixBytesForUtf16Units(std::string_view s, size_t maxUnits) {
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t n = 1;
        size_t u = 1;
        if (b >= 0xF0) {
            n = 4;
            u = 2;
        } else if (b >= 0xE0) {
            n = 3;
        } else if (b >= 0xC0) {
            n = 2;
        }
        // A truncated sequence at the end counts as what is there.
        size_t end = i + 1;
        while (end < s.size() && end < i + n && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80) {
            ++end;
        }
        if (units + u > maxUnits) {
            break;
        }
        units += u;
        i = end;
    }
    return i;
}

}  // namespace Vantorel::Serialization::Utf8
