// Font: a TrueType font baked once into a single-channel atlas, and the layout of text lines into
// glyph quads. Covers printable ASCII and Latin-1 (the game's languages need accented letters);
// other characters are drawn as '?'.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

struct GlyphQuad {
    glm::vec2 min, max;      // pixels, y up, relative to the line's baseline origin
    glm::vec2 uvMin, uvMax;  // atlas coordinates
};

class Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBakePixels = 48.0f;

    // Loads and bakes the file; false (with the reason in error) if it cannot.
    bool Load(const std::string& path, std::string& error);
    // The first of the usual system font files that exists (DejaVu Sans on Debian).
    static std::string DefaultFontPath();

    // Glyph quads of one line at `pixelSize`, starting at x = 0 on the baseline; advances in width.
    void Layout(std::string_view utf8, float pixelSize, std::vector<GlyphQuad>& out, float& width) const;
    float LineHeight(float pixelSize) const {
        return (_ascent - _descent + _lineGap) * pixelSize / kBakePixels;
    }
    float Ascent(float pixelSize) const { return _ascent * pixelSize / kBakePixels; }
    float Descent(float pixelSize) const { return _descent * pixelSize / kBakePixels; }

    const std::vector<std::uint8_t>& Atlas() const { return _atlas; }
    // A fully covered texel, used to draw plain rectangles with the same texture.
    glm::vec2 WhiteUv() const { return {0.5f / kAtlasSize, 0.5f / kAtlasSize}; }
    bool Loaded() const { return !_atlas.empty(); }

private:
    struct Glyph {
        float x0, y0, x1, y1;  // atlas pixels
        float xoff, yoff, xoff2, yoff2, advance;
    };
    const Glyph* Find(std::uint32_t codepoint) const;

    std::vector<std::uint8_t> _atlas;
    std::vector<Glyph> _ascii;   // 32..126
    std::vector<Glyph> _latin1;  // 160..255
    float _ascent = 0, _descent = 0, _lineGap = 0;
};

}  // namespace Engine
