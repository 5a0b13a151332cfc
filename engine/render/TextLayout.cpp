/*
 * Turns a string into measured lines at some pixel size, and those lines into positioned glyph
 * quads. SettingsFor gathers the inputs from a Text and its box; LayoutText settles the size,
 * trying several for best fit, and has LayoutAt split the string at newlines and BreakParagraph
 * wrap each piece. PlaceText then aligns the finished result in a rectangle, using the size and
 * line height stored in it, so both steps must use the same font.
 */
#include "engine/render/TextLayout.h"

#include <cmath>

namespace Engine {
namespace {

bool IsBreakSpace(std::uint32_t cp) {
    return cp == ' ' || cp == '\t';
}

// Walks the paragraph once, tracking the width so far and the latest place the line may end. It
// emits at least one line, an empty one for an empty paragraph, so blank lines keep their height.
// wordCut is only ever set, never cleared, so it gathers over all paragraphs.
void BreakParagraph(const Font& font, std::string_view p, float size, float maxWidth, bool wrap,
                    std::vector<TextLine>& out, bool& wordCut) {
    const float k = size / Font::kBakePixels;
    std::size_t start = 0;
    // Where the line may end: at a space, or after a hyphen inside a word (which stays on it).
    std::size_t lastBreak = std::string_view::npos;
    bool breakAfterHyphen = false;
    float widthAtBreak = 0;
    float x = 0;
    std::uint32_t previous = 0;
    bool afterSpace = false;
    auto widthOf = [&](std::string_view s) { return font.Measure(s, size); };
    for (std::size_t i = 0; i < p.size();) {
        std::size_t at = i;
        std::uint32_t cp = NextCodepoint(p, i);
        const Font::Glyph* g = font.Find(cp);
        // A codepoint without a glyph counts as zero width and gets no kerning.
        float advance = g ? g->advance * k : 0.0f;
        if (previous && g) advance += font.Kerning(previous, cp, size);
        previous = cp;
        if (IsBreakSpace(cp)) {
            // A run of spaces breaks before its first one, and the next line starts after its last.
            if (!afterSpace) {
                lastBreak = at;
                breakAfterHyphen = false;
                widthAtBreak = x;
            }
            afterSpace = true;
            // Spaces widen the line but never trigger a break themselves; they may hang past the
            // edge, and widthAtBreak leaves them out.
            x += advance;
            continue;
        }
        const bool inWord = !afterSpace && at > start;
        afterSpace = false;
        // Requiring at > start gives each line at least one codepoint, so a box narrower than a
        // glyph still makes progress.
        if (wrap && maxWidth > 0 && x + advance > maxWidth && at > start) {
            if (lastBreak != std::string_view::npos && lastBreak > start) {
                out.push_back({p.substr(start, lastBreak - start), widthAtBreak});
                start = breakAfterHyphen ? lastBreak : lastBreak + 1;
                while (start < p.size() && IsBreakSpace(static_cast<unsigned char>(p[start]))) ++start;
            } else {
                out.push_back({p.substr(start, at - start), x});  // one long word: break between letters
                start = at;
                wordCut = true;
            }
            lastBreak = std::string_view::npos;
            // The carried-over part is measured afresh, including the current codepoint. With
            // 10-pixel glyphs and spaces, no kerning and maxWidth 45, "ab cd" overflows at d (50):
            // "ab" goes out with width 20 and x restarts at 20 for "cd".
            x = widthOf(p.substr(start, i - start));
            previous = cp;
            continue;
        }
        x += advance;
        // A hyphen that starts a line or follows a space, as in "-5", is no break point, so it
        // stays with what it precedes.
        if (cp == '-' && inWord) {
            lastBreak = i;
            breakAfterHyphen = true;
            widthAtBreak = x;
        }
    }
    std::string_view rest = p.substr(start);
    while (!rest.empty() && IsBreakSpace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
    out.push_back({rest, widthOf(rest)});
}

TextLayoutResult LayoutAt(const Font& font, std::string_view text, const TextLayoutSettings& s, float size) {
    TextLayoutResult r;
    r.pixelSize = size;
    r.lineHeight = font.LineHeight(size) * s.lineSpacing;
    for (std::size_t start = 0;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view p =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
        BreakParagraph(font, p, size, s.boxWidth, s.wrap, r.lines, r.wordCut);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // Line spacing applies between lines only. With a font line height of 20 and spacing 1.5,
    // three lines take 2 * 30 + 20 = 80.
    auto blockHeight = [&](std::size_t n) {
        return n == 0 ? 0.0f : r.lineHeight * static_cast<float>(n - 1) + font.LineHeight(size);
    };
    // The first line is kept even when it is taller than the box; half a pixel of slack absorbs
    // rounding.
    if (s.truncate && s.boxHeight > 0)
        while (r.lines.size() > 1 && blockHeight(r.lines.size()) > s.boxHeight + 0.5f) r.lines.pop_back();
    r.height = blockHeight(r.lines.size());
    for (const auto& l : r.lines) r.width = std::max(r.width, l.width);
    return r;
}

}  // namespace

TextLayoutResult LayoutText(const Font& font, std::string_view text, const TextLayoutSettings& s) {
    if (!s.bestFit || s.boxHeight <= 0) return LayoutAt(font, text, s, s.pixelSize);
    // Sizes are tried from the largest down in whole pixels (as fonts are specified); a size at
    // which a word would be cut between letters does not fit while a smaller one may.
    const float hi = std::max(s.minSize, s.maxSize), lo = std::max(1.0f, s.minSize);
    TextLayoutSettings plain = s;
    // Truncated lines would drop out of the measured height and make too large a size seem to fit.
    plain.truncate = false;
    for (float size = std::floor(hi); size > lo; size -= 1.0f) {
        TextLayoutResult r = LayoutAt(font, text, plain, size);
        bool fitsWidth = s.boxWidth <= 0 || r.width <= s.boxWidth + 0.5f;
        if (r.height <= s.boxHeight + 0.5f && fitsWidth && !r.wordCut)
            return s.truncate ? LayoutAt(font, text, s, size) : r;
    }
    // The smallest size is used without a fit test: for sizes 10 to 14 the loop tries 14, 13, 12
    // and 11, then 10 is taken regardless.
    return LayoutAt(font, text, s, lo);
}

// Only the font sizes are scaled, so the box must already be in the scaled pixels.
TextLayoutSettings SettingsFor(const Text& text, const UiRect& box, float scale) {
    TextLayoutSettings s;
    s.pixelSize = static_cast<float>(text.fontSize) * scale;
    s.boxWidth = box.Width();
    s.boxHeight = box.Height();
    s.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap;
    s.truncate = text.verticalOverflow == VerticalWrapMode::Truncate;
    s.lineSpacing = text.lineSpacing;
    s.bestFit = text.resizeTextForBestFit;
    s.minSize = static_cast<float>(text.resizeTextMinSize) * scale;
    s.maxSize = static_cast<float>(text.resizeTextMaxSize) * scale;
    return s;
}

void PlaceText(const Font& font, const TextLayoutResult& layout, const UiRect& rect, TextAnchor alignment,
               std::vector<GlyphQuad>& out) {
    const int a = static_cast<int>(alignment);
    // Relies on TextAnchor counting row by row, three columns each: value 5 gives column 2, row 1,
    // which is middle right.
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const float size = layout.pixelSize;
    float top = row == 0   ? rect.max.y
                : row == 1 ? rect.Center().y + layout.height * 0.5f
                           : rect.min.y + layout.height;
    std::vector<GlyphQuad> line;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& l = layout.lines[i];
        float x = column == 0   ? rect.min.x
                  : column == 1 ? rect.Center().x - l.width * 0.5f
                                : rect.max.x - l.width;
        // Y grows upwards, so later lines subtract more: with top 100, ascent 16 and line height
        // 30 the baselines are 84 and 54. Rounding puts each line's origin on whole pixels.
        float baseline = std::round(top - font.Ascent(size) - layout.lineHeight * static_cast<float>(i));
        x = std::round(x);
        line.clear();
        float w = 0;
        font.Layout(l.text, size, line, w);
        for (GlyphQuad q : line) {
            q.min += glm::vec2(x, baseline);
            q.max += glm::vec2(x, baseline);
            out.push_back(q);
        }
    }
}

}  // namespace Engine
