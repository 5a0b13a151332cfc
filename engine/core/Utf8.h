// Utf8: the engine's UTF-8 decoder and the few code-point operations built on it (text widgets
// count characters, not bytes; preferences refuse malformed text).
//
// Well-formed means: no stray continuation bytes, no overlong forms, no surrogates, nothing past
// U+10FFFF and no sequence cut off by the end. Utf8Decode, Utf8IsValid and Utf8Sanitize accept
// untrusted input; the others expect sanitized text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

struct Utf8CodePoint {
    char32_t value = 0;
    // Bytes the code point takes; 0 when the bytes at the position are malformed.
    std::size_t length = 0;
};

// The code point starting at text[i] (i < text.size()).
Utf8CodePoint Utf8Decode(std::string_view text, std::size_t i);
bool Utf8IsValid(std::string_view text);
// The text without the bytes that do not belong to a well-formed sequence.
std::string Utf8Sanitize(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// Byte offset of code point number `index` (the byte length when index is at or past the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index);
// The first `maxCodePoints` code points of valid UTF-8 text.
std::string Utf8Truncate(std::string_view text, std::size_t maxCodePoints);

}  // namespace Engine
