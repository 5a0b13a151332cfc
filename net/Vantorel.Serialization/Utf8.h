// UTF-8 helpers for everything built on the networking libraries: the one decoder, counting
// UTF-16 code units (the unit in which text lengths are limited) and replacing malformed
// sequences received from outside with U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vantorel::Serialization::Utf8 {

struct CodePoint {
    char32_t value = 0;
    // Bytes the code point takes; 0 when the bytes at the position are malformed.
    size_t length = 0;
};

// The code point starting at bytes[position] (position < bytes.size()). Malformed: a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, or a sequence cut off
// by the end or by a byte that does not continue it.
CodePoint Decode(std::string_view bytes, size_t position);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValid(std::string_view bytes);

// The bytes with each malformed sequence replaced by U+FFFD.
std::string Sanitize(std::string_view bytes);

// Number of UTF-16 code units of well-formed text (4-byte sequences count 2).
size_t Utf16Length(std::string_view text);

// Byte length of the longest prefix of whole code points that fits into maxUnits UTF-16 units.
size_t PrefixBytesForUtf16Units(std::string_view text, size_t maxUnits);

}  // namespace Vantorel::Serialization::Utf8
