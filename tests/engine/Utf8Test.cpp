// The engine's UTF-8 decoder on the edges of well-formedness, and its two policies: Utf8IsValid
// refuses (preferences), Utf8Sanitize drops the broken bytes (typed and assigned text).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Utf8.h"

namespace {

TEST(EngineUtf8, DecodesEachFormAndRefusesEachMalformedOne) {
    struct Case {
        const char* name;
        std::string bytes;
        char32_t value;      // when well-formed
        std::size_t length;  // 0: malformed at the first byte
        std::string sanitized;
    };
    const Case cases[] = {
        {"ascii", "A", U'A', 1, "A"},
        {"smallest two-byte", "\xC2\x80", 0x80, 2, "\xC2\x80"},
        {"largest two-byte", "\xDF\xBF", 0x7FF, 2, "\xDF\xBF"},
        {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, "\xE0\xA0\x80"},
        {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, "\xED\x9F\xBF"},
        {"just above the surrogates", "\xEE\x80\x80", 0xE000, 3, "\xEE\x80\x80"},
        {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, "\xF0\x90\x80\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
        {"overlong two-byte C0", "\xC0\x80", 0, 0, ""},
        {"overlong two-byte C1", "\xC1\xBF", 0, 0, ""},
        {"overlong three-byte", "\xE0\x9F\xBF", 0, 0, ""},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0, ""},
        {"first surrogate", "\xED\xA0\x80", 0, 0, ""},
        {"last surrogate", "\xED\xBF\xBF", 0, 0, ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, ""},
        {"F5 lead", "\xF5\x80\x80\x80", 0, 0, ""},
        {"FF", "\xFF", 0, 0, ""},
        {"stray continuation", "\x80", 0, 0, ""},
        {"two-byte cut off", "\xC3", 0, 0, ""},
        {"three-byte cut off", "\xE2\x82", 0, 0, ""},
        {"four-byte cut off", "\xF0\x9F\x98", 0, 0, ""},
        {"broken by ascii", "\xE2(\xA1", 0, 0, "("},
        {"broken by a new lead", "\xC3\xC3\xA9", 0, 0, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Engine::Utf8CodePoint decoded = Engine::Utf8Decode(c.bytes, 0);
        EXPECT_EQ(decoded.length, c.length);
        if (c.length != 0) {
            EXPECT_EQ(decoded.value, c.value);
        }
        // Behind other text too: a sequence cut off by the end is refused at any position.
        EXPECT_EQ(Engine::Utf8Decode("x" + c.bytes, 1).length, c.length);
        const bool valid = c.length == c.bytes.size();
        EXPECT_EQ(Engine::Utf8IsValid(c.bytes), valid);
        EXPECT_EQ(Engine::Utf8IsValid("abc" + c.bytes), valid);
        EXPECT_EQ(Engine::Utf8Sanitize("a" + c.bytes + "b"), "a" + c.sanitized + "b");
    }
}

}  // namespace
