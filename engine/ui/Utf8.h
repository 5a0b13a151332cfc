// Utf8: the few code-point operations the text widgets need (lengths and caret positions count
// characters, not bytes).
//
// Every function treats its input as untrusted: Utf8Sanitize drops anything that is not valid
// UTF-8 (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, cut-off
// sequences), and the others expect sanitized text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

std::string Utf8Sanitize(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// Byte offset of code point number `index` (the byte length when index is at or past the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index);
// The first `maxCodePoints` code points of valid UTF-8 text.
std::string Utf8Truncate(std::string_view text, std::size_t maxCodePoints);

}  // namespace Engine
