#include <gtest/gtest.h>

#include "shell/Format.h"

using Wispmarsh::Format;

TEST(Format, ItemsAndSpecifiers) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {Format("{0} {1}", {"Level", 3}), "Level 3"},
        {Format("{1}-{0}-{1}", {1, "x"}), "x-1-x"},
        {Format("{0:f0}", {100.0f}), "100"},
        {Format("{0:f0}", {149.5f}), "150"},  // half away from zero, not to even
        {Format("{0:f0}", {2.5}), "3"},
        {Format("{0:f0}", {-2.5}), "-3"},
        {Format("{0:f0}", {-0.4}), "0"},      // no "-0"
        {Format("{0:f2}", {0.125}), "0.13"},  // exact binary value is a tie
        {Format("{0:f1}", {0.05}), "0.1"},    // 0.05 is stored a little above .05
        {Format("{0:F0}", {1e20}), "100000000000000000000"},
        {Format("{0:f0}", {42}), "42"},
        {Format("{0:f2}", {42}), "42.00"},
        {Format("{0:n0}", {1234567}), "1,234,567"},
        {Format("{0:n0}", {-1234}), "-1,234"},
        {Format("{0:n0}", {999.5f}), "1,000"},
        {Format("{0:N2}", {1234.5}), "1,234.50"},
        {Format("{0:n0}", {12}), "12"},
        {Format("{0:d3}", {7}), "007"},
        {Format("{0}", {1.5f}), "1.5"},
        {Format("{0}", {0.1f}), "0.1"},  // shortest for a float, not 0.100000001
        {Format("{0}", {100.0}), "100"},
        {Format("{0}", {1e20}), "1E+20"},
        {Format("{0}", {true}), "True"},
        {Format("{0,5}|{1,-4}|", {12, "ab"}), "   12|ab  |"},
        {Format("{{{0}}}", {5}), "{5}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, BrokenItemsAreCopiedNotThrown) {
    EXPECT_EQ(Format("{1} of {0}", {3}), "{1} of 3");  // missing argument
    EXPECT_EQ(Format("{x} {0", {3}), "{x} {0");        // not an index, unclosed
    EXPECT_EQ(Format("{0:q4}", {3}), "{0:q4}");        // unknown specifier
    EXPECT_EQ(Format("{0:d2}", {1.5}), "{0:d2}");      // d needs an integer
    EXPECT_EQ(Format("{0:f999}", {1.5}), "{0:f999}");  // precision out of range
    EXPECT_EQ(Format("a}b", {}), "a}b");
}

TEST(Format, ArbitraryFormatTextsNeverBreakOrBlowUp) {
    // Translation files are untrusted: random texts full of braces, commas and colons.
    const char alphabet[] = "{}0123,:-fFnNdD9 x";
    std::uint32_t seed = 12345;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        int len = static_cast<int>(seed % 24);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        seed = seed * 1664525u + 1013904223u;
        std::string out = Format(text, {-1234.5678, 42, "abc"});
        // Each item yields at most its alignment (capped at 1000) plus a short number.
        EXPECT_LE(out.size(), text.size() * 1030 + 64) << text;
    }
}
