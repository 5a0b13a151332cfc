// The networking libraries' UTF-8 decoder on the edges of well-formedness, and the two policies
// built on it: IsValid refuses, Sanitize replaces each broken sequence with one U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "net/Vantorel.Serialization/Utf8.h"

namespace {

namespace Utf8 = Vantorel::Serialization::Utf8;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(SerializationUtf8, DecodesEachFormAndRefusesEachMalformedOne) {
    struct Case {
        const char* name;
        std::string bytes;
        char32_t value;  // when well-formed
        size_t length;   // 0: malformed at the first byte
        // What Sanitize makes of these bytes alone; the check below puts ordinary letters around
        // them.
        std::string sanitized;
    };
    // The valid rows sit on the borders of each length and of the surrogate range. The malformed
    // rows show how far one replacement reaches: continuation bytes that follow a broken start are
    // swallowed with it, so "\x80\xBF" gives a single mark. An ASCII byte or a new lead byte ends
    // the broken part and is kept, which is why "\xC3\xC3\xA9" becomes one mark followed by é.
    const Case cases[] = {
        {"ascii", "A", U'A', 1, "A"},
        {"nul", std::string(1, '\0'), 0, 1, std::string(1, '\0')},
        {"smallest two-byte", "\xC2\x80", 0x80, 2, "\xC2\x80"},
        {"largest two-byte", "\xDF\xBF", 0x7FF, 2, "\xDF\xBF"},
        {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, "\xE0\xA0\x80"},
        {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, "\xED\x9F\xBF"},
        {"just above the surrogates", "\xEE\x80\x80", 0xE000, 3, "\xEE\x80\x80"},
        {"largest three-byte", "\xEF\xBF\xBF", 0xFFFF, 3, "\xEF\xBF\xBF"},
        {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, "\xF0\x90\x80\x80"},
        {"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, "\xF0\x9F\x98\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
        {"overlong two-byte C0", "\xC0\x80", 0, 0, R},
        {"overlong two-byte C1", "\xC1\xBF", 0, 0, R},
        {"overlong three-byte", "\xE0\x9F\xBF", 0, 0, R},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0, R},
        {"first surrogate", "\xED\xA0\x80", 0, 0, R},
        {"last surrogate", "\xED\xBF\xBF", 0, 0, R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, R},
        {"F5 lead", "\xF5\x80\x80\x80", 0, 0, R},
        {"five-byte form", "\xF8\x88\x80\x80\x80", 0, 0, R},
        {"FF", "\xFF", 0, 0, R},
        {"stray continuation", "\x80", 0, 0, R},
        {"two stray continuations", "\x80\xBF", 0, 0, R},
        {"two-byte cut off", "\xC3", 0, 0, R},
        {"three-byte cut off", "\xE2\x82", 0, 0, R},
        {"four-byte cut off", "\xF0\x9F\x98", 0, 0, R},
        {"broken by ascii", "\xE2(\xA1", 0, 0, R + "(" + R},
        {"broken by a new lead", "\xC3\xC3\xA9", 0, 0, R + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8::CodePoint decoded = Utf8::Decode(c.bytes, 0);
        EXPECT_EQ(decoded.length, c.length);
        // A length of 0 signals malformed input, so the value is compared for well-formed rows
        // only.
        if (c.length != 0) {
            EXPECT_EQ(decoded.value, c.value);
        }
        // Behind other text too: a sequence cut off by the end is refused at any position.
        const Utf8::CodePoint behind = Utf8::Decode("x" + c.bytes, 1);
        EXPECT_EQ(behind.length, c.length);
        // Each well-formed row is exactly one code point, so its length equals the size of the
        // string. Malformed rows have length 0 and never match.
        const bool valid = c.length == c.bytes.size();
        EXPECT_EQ(Utf8::IsValid(c.bytes), valid);
        // Checks that the scan goes on past a good beginning and still finds the broken bytes.
        EXPECT_EQ(Utf8::IsValid("abc" + c.bytes), valid);
        // The trailing 'b' must survive even after a cut-off sequence such as "\xC3", because it
        // is not a continuation byte.
        EXPECT_EQ(Utf8::Sanitize("a" + c.bytes + "b"), "a" + c.sanitized + "b");
    }
}

TEST(SerializationUtf8, WalksMixedTextCodePointByCodePoint) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const char32_t values[] = {U'a', 0xE9, 0x20AC, 0x1F600};
    size_t i = 0;
    for (char32_t expected : values) {
        const Utf8::CodePoint c = Utf8::Decode(text, i);
        // Code that walks a text by adding the length must handle 0 first, since the index would
        // otherwise stop moving.
        ASSERT_NE(c.length, 0u) << "at byte " << i;
        EXPECT_EQ(c.value, expected);
        i += c.length;
    }
    // The four characters take 1 + 2 + 3 + 4 = 10 bytes.
    EXPECT_EQ(i, text.size());
    EXPECT_TRUE(Utf8::IsValid(text));
    EXPECT_EQ(Utf8::Sanitize(text), text);
}

}  // namespace
