// UTF-8 helpers: counting UTF-16 code units (the unit in which text lengths are limited) and
// replacing malformed sequences received from outside with U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vantorel::Serialization::Utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValid(std::string_view bytes);

// The bytes with each malformed sequence replaced by U+FFFD.
std::string Sanitize(std::string_view bytes);

// Number of UTF-16 code units of well-formed text (4-byte sequences count 2).
size_t Utf16Length(std::string_view text);

// Byte length of the longest prefix of whole code points that fits into maxUnits UTF-16 units.
size_t PrefixBytesForUtf16Units(std::string_view text, size_t maxUnits);

}  // namespace Vantorel::Serialization::Utf8
