#include "net/Vantorel.Serialization/Utf8.h"

namespace Vantorel::Serialization::Utf8 {

namespace {

// Length of the well-formed sequence starting at i, or 0 when it is malformed.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        return 1;
    }
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        const auto b1 = static_cast<uint8_t>(s[i + 1]);
        if (b0 == 0xE0 && b1 < 0xA0) {
            return 0;  // overlong
        }
        if (b0 == 0xED && b1 >= 0xA0) {
            return 0;  // surrogate
        }
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        const auto b1 = static_cast<uint8_t>(s[i + 1]);
        if (b0 == 0xF0 && b1 < 0x90) {
            return 0;
        }
        if (b0 == 0xF4 && b1 >= 0x90) {
            return 0;
        }
        return 4;
    }
    return 0;
}

}  // namespace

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
        const size_t n = SequenceLength(s, i);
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
        const size_t n = SequenceLength(s, i);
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
