// Text layout without a window: which characters the faces cover, where lines break, how best fit
// and truncation choose, and where alignment puts the glyphs.
#include <gtest/gtest.h>

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"

namespace {

// One Font is loaded for the whole suite and shared by its tests, which pass it to LayoutText with
// different settings and inspect the resulting lines, sizes and heights. Box widths are mostly
// derived from the font's own measurements, so the expected breaks do not depend on one face's
// exact metrics. Only the alignment test goes on to PlaceText, which turns a layout into glyph
// quads inside a box. The decoding test at the end needs no font and stands outside the fixture.
class TextLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        font = new Engine::Font();
        std::string error;
        ASSERT_TRUE(font->Load(Engine::Font::DefaultFacePaths(), error)) << error;
    }
    static void TearDownTestSuite() { delete font; }
    static std::vector<std::string> Lines(const Engine::TextLayoutResult& r) {
        std::vector<std::string> out;
        for (const auto& l : r.lines) out.emplace_back(l.text);
        return out;
    }
    static Engine::Font* font;
};

Engine::Font* TextLayoutTest::font = nullptr;

TEST_F(TextLayoutTest, FacesCoverTheGameLanguagesAndFallBackForSymbols) {
    for (char32_t c : {U'A', U'é', U'ő', U'Ű', U'ß', U'ñ', U'Ж', U'я', U'Ё', U'€', U'…', U'★'}) {
        SCOPED_TRACE(static_cast<int>(c));
        ASSERT_TRUE(font->Has(c));
        // Find falls back to the glyph of '?', so a result equal to that one would mean the
        // character is not really covered.
        EXPECT_NE(font->Find(c), font->Find('?'));
    }
    EXPECT_EQ(font->Find(U'\u4e2d'), font->Find('?')) << "a character no face has is drawn as '?'";
    EXPECT_GT(font->Measure("Привет", 40), font->Measure("При", 40));
}

TEST_F(TextLayoutTest, WrapsAtTheLastSpaceThatFits) {
    const float size = 40;
    const float word = font->Measure("swing", size);
    // Two and a half words hold two words with the spaces between them, but never three.
    Engine::TextLayoutSettings s{.pixelSize = size, .boxWidth = word * 2.5f};
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Spaces at a break are dropped while those inside a line are kept, a newline always breaks,
    // and an empty text still yields one empty line.
    const Case cases[] = {
        {"swing swing swing swing", {"swing swing", "swing swing"}},
        {"swing\nswing", {"swing", "swing"}},
        {"swing   swing   swing", {"swing   swing", "swing"}},
        {"", {""}},
        {"Паук ловит мух", {"Паук ловит", "мух"}},
        {"swing-swing-swing", {"swing-", "swing-swing"}},
        {"swing -swing", {"swing", "-swing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The width set here stays in force for the cases listed after it, so the breaks expected
        // of the two hyphen texts belong to this box and not to the one of 2.5 words. Moving a
        // case across this one changes its result.
        if (std::string(c.text) == "Паук ловит мух") s.boxWidth = font->Measure("Паук ловит", size) + 1;
        Engine::TextLayoutResult r = Engine::LayoutText(*font, c.text, s);
        EXPECT_EQ(Lines(r), c.lines);
        // The small allowance absorbs rounding when widths are summed.
        for (const auto& l : r.lines) EXPECT_LE(l.width, s.boxWidth + 0.01f);
    }
}

TEST_F(TextLayoutTest, AWordLongerThanTheBoxBreaksBetweenLetters) {
    Engine::TextLayoutSettings s{.pixelSize = 30, .boxWidth = font->Measure("Spin", 30) + 0.5f};
    Engine::TextLayoutResult r = Engine::LayoutText(*font, "Spinneret", s);
    ASSERT_GE(r.lines.size(), 2u);
    std::string joined;
    for (const auto& l : Lines(r)) {
        EXPECT_FALSE(l.empty());
        joined += l;
    }
    // Joining the pieces shows that no letter is lost or repeated at a cut.
    EXPECT_EQ(joined, "Spinneret");
    s.wrap = false;
    EXPECT_EQ(Engine::LayoutText(*font, "Spinneret", s).lines.size(), 1u) << "overflow keeps the line whole";
}

TEST_F(TextLayoutTest, BestFitPicksTheLargestSizeThatFitsAndTruncateDropsLines) {
    Engine::TextLayoutSettings s{
        .pixelSize = 60, .boxWidth = 300, .boxHeight = 80, .bestFit = true, .minSize = 10, .maxSize = 60};
    const char* text = "Unlock the king spider by reaching two thousand inches";
    Engine::TextLayoutResult r = Engine::LayoutText(*font, text, s);
    EXPECT_LT(r.pixelSize, 60);
    EXPECT_LE(r.height, 80.5f);
    // Equal limits leave best fit a single size to choose, one pixel above its earlier answer.
    // That this overflows the box proves the earlier size was the largest that fits.
    s.maxSize = r.pixelSize + 1;
    s.minSize = r.pixelSize + 1;
    Engine::TextLayoutResult bigger = Engine::LayoutText(*font, text, s);
    EXPECT_GT(bigger.height, 80.5f) << "one pixel larger would not have fitted";

    Engine::TextLayoutSettings t{
        .pixelSize = 30, .boxWidth = 120, .boxHeight = font->LineHeight(30) * 2, .truncate = true};
    // The box is exactly two lines high and the seven words need more, so the remaining lines are
    // dropped.
    Engine::TextLayoutResult cut = Engine::LayoutText(*font, "one two three four five six seven", t);
    EXPECT_EQ(cut.lines.size(), 2u);
}

TEST_F(TextLayoutTest, BestFitShrinksALongWordRatherThanCutIt) {
    const char* word = "Weihnachtsinsel";
    // The word fits whole at 30 pixels, which is why best fit must reach at least that size. At 60
    // it needs roughly twice this width.
    const float fits = font->Measure(word, 30) + 1;
    // At 60 pixels the word cut in two would fit the box's height; it is shrunk instead.
    Engine::TextLayoutSettings s{.pixelSize = 60,
                                 .boxWidth = fits,
                                 .boxHeight = font->LineHeight(60) * 2 + 1,
                                 .bestFit = true,
                                 .minSize = 10,
                                 .maxSize = 60};
    Engine::TextLayoutResult r = Engine::LayoutText(*font, word, s);
    EXPECT_FALSE(r.wordCut);
    EXPECT_EQ(Lines(r), std::vector<std::string>{word});
    EXPECT_GE(r.pixelSize, 30);
    // The smallest size cannot avoid it; the layout says so.
    s.minSize = s.maxSize = 60;
    EXPECT_TRUE(Engine::LayoutText(*font, word, s).wordCut);
    s.bestFit = false;
    s.boxWidth = fits * 3;
    // Three times the width at 30 pixels is enough for the whole word at 60, so nothing is cut.
    EXPECT_FALSE(Engine::LayoutText(*font, word, s).wordCut);
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInItsBox) {
    Engine::TextLayoutSettings s{.pixelSize = 32};
    Engine::TextLayoutResult r = Engine::LayoutText(*font, "Web", s);
    const Engine::UiRect box{{100, 100}, {500, 300}};
    // Returns the rectangle around all placed glyphs. It starts from the first quad, so the text
    // must produce at least one.
    auto bounds = [&](Engine::TextAnchor a) {
        std::vector<Engine::GlyphQuad> q;
        Engine::PlaceText(*font, r, box, a, q);
        Engine::UiRect b{q[0].min, q[0].max};
        for (const auto& g : q) b.min = glm::min(b.min, g.min), b.max = glm::max(b.max, g.max);
        return b;
    };
    Engine::UiRect ul = bounds(Engine::TextAnchor::UpperLeft);
    Engine::UiRect mc = bounds(Engine::TextAnchor::MiddleCenter);
    Engine::UiRect lr = bounds(Engine::TextAnchor::LowerRight);
    EXPECT_NEAR(ul.min.x, 100, 4);
    EXPECT_LE(ul.max.y, 300);
    // y grows upwards, so the upper edge of the box is 300 and the glyphs' top must lie within one
    // line height below it.
    EXPECT_GT(ul.max.y, 300 - font->LineHeight(32));
    EXPECT_NEAR(mc.Center().x, 300, 3);
    // The tolerance is wide because the line is centred as a whole, while the bounds cover only
    // the glyphs themselves.
    EXPECT_NEAR(mc.Center().y, 200, font->LineHeight(32) * 0.35f);
    EXPECT_NEAR(lr.max.x, 500, 4);
    // No letter of "Web" reaches below the baseline, so the space for descenders stays free above
    // the box's lower edge.
    EXPECT_GE(lr.min.y, 100 + font->Descent(32) - 1);
}

}  // namespace

TEST(TextDecoding, MalformedBytesDrawAsOneQuestionMarkEachAndTheRestStillShows) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string expected;
    };
    // A hex escape in C++ takes in every hex digit that follows, so the texts continue with 'z' or
    // '!', which cannot be mistaken for part of the byte. As a valid example, D0 96 decodes to
    // 0x10 · 64 + 0x16 = U+0416.
    const Case cases[] = {
        {"Cyrillic and accents", "\xD0\x96\xC3\xA9!", U"\u0416\u00E9!"},
        {"stray continuation", "a\x80z", U"a?z"},
        {"overlong slash", "\xC0\xAFz", U"??z"},
        {"surrogate", "\xED\xA0\x80z", U"???z"},
        {"cut off at the end", "ok\xE2\x82", U"ok??"},
    };
    for (const Case& c : cases) {
        std::u32string decoded;
        // The loop has no step of its own: NextCodepoint moves i forward, by one byte for a
        // malformed one, so "a\x80z" gives three characters.
        for (std::size_t i = 0; i < c.bytes.size();)
            decoded += static_cast<char32_t>(Engine::NextCodepoint(c.bytes, i));
        EXPECT_EQ(decoded, c.expected) << c.what;
    }
}
