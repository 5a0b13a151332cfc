// TextLayout: breaks a text into lines for a box - at explicit newlines and, when wrapping, at the
// last space or in-word hyphen that still fits (a word longer than the box is broken between
// letters) - chooses the size when best fit is on, and places the glyphs for an alignment.
//
//   Engine::TextLayoutSettings s{.pixelSize = 40, .boxWidth = 300, .boxHeight = 120};
//   Engine::TextLayoutResult r = Engine::LayoutText(font, "Привет, мир", s);
//   Engine::PlaceText(font, r, rect, Engine::TextAnchor::MiddleCenter, quads);
#pragma once

#include <string_view>
#include <vector>

#include "engine/render/Font.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

struct TextLayoutSettings {
    float pixelSize = 14;
    float boxWidth = 0;   // pixels; wrapping and best fit need it
    float boxHeight = 0;  // pixels; best fit and truncation need it
    bool wrap = true;
    bool truncate = false;  // drop the lines that do not fit the box's height
    float lineSpacing = 1.0f;
    bool bestFit = false;  // the largest size from minSize to maxSize whose lines fit the box, no word cut
    float minSize = 10;
    float maxSize = 40;
};

struct TextLine {
    std::string_view text;  // without the space or newline that ended it
    float width = 0;        // pixels, trailing spaces not counted
};

struct TextLayoutResult {
    float pixelSize = 0;
    float lineHeight = 0;  // baseline to baseline, spacing applied
    float height = 0;      // of the block of lines
    float width = 0;       // of the widest line
    std::vector<TextLine> lines;
    bool wordCut = false;  // a word wider than the box was broken between letters
};

TextLayoutResult LayoutText(const Font& font, std::string_view text, const TextLayoutSettings& settings);

// What a Text component asks of the layout in `box` (screen pixels), its sizes given in canvas
// units scaled by `scale` (pixels per unit): the interface draws with these, and tools that check
// whether texts fit measure with them.
TextLayoutSettings SettingsFor(const Text& text, const UiRect& box, float scale);

// Glyph quads of the laid-out lines in screen pixels, aligned in rect, baselines on whole pixels.
void PlaceText(const Font& font, const TextLayoutResult& layout, const UiRect& rect, TextAnchor alignment,
               std::vector<GlyphQuad>& out);

}  // namespace Engine
