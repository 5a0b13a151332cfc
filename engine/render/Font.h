// Font: TrueType faces baked once into one single-channel atlas - a primary face and fallbacks
// for the characters it lacks - with metrics for laying out text. Covers Latin (with the accents
// of Hungarian and the other game languages), Cyrillic, common punctuation and a few symbols; a
// character no face has is drawn as '?'.
//
//   Engine::Font font;
//   font.Load(Engine::Font::DefaultFacePaths(), error);   // Comfortaa Bold, then DejaVu Sans
//   const Engine::Font::Glyph* g = font.Find(U'Ж');
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Engine {

struct GlyphQuad {
    glm::vec2 min, max;      // pixels, y up, relative to the line's baseline origin
    glm::vec2 uvMin, uvMax;  // atlas coordinates
};

class Font {
public:
    static constexpr int kAtlasSize = 2048;
    static constexpr float kBakePixels = 64.0f;

    struct Glyph {
        float x0, y0, x1, y1;                     // atlas pixels
        float xoff, yoff, xoff2, yoff2, advance;  // at kBakePixels, y down
        std::uint16_t face;                       // which face it came from (0 = primary)
        int glyphIndex;                           // in that face, for kerning
    };

    Font();
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    // Loads and bakes the faces (the first is primary); false (with the reason) if the primary
    // cannot be read. Fallbacks that are missing are skipped.
    bool Load(const std::vector<std::string>& paths, std::string& error);
    bool Load(const std::string& path, std::string& error) {
        return Load(std::vector<std::string>{path}, error);
    }

    // DejaVu Sans on Debian (the fallback face).
    static std::string DefaultFontPath();
    // The game's display face then its fallback: Comfortaa Bold, DejaVu Sans.
    static std::vector<std::string> DefaultFacePaths();
    // The face files of a Text's font name ("" or "Comfortaa": bold display face; "Regular",
    // "Light": the other Comfortaa weights; "DejaVuSans", "DejaVuSans-Bold").
    static std::vector<std::string> FacePathsFor(std::string_view fontName);

    // The glyph of a character; '?' when no face has it; nullptr only before Load.
    const Glyph* Find(std::uint32_t codepoint) const;
    bool Has(std::uint32_t codepoint) const { return _glyphs.count(codepoint) != 0; }
    // Extra advance between two characters of the primary face, in pixels at pixelSize.
    float Kerning(std::uint32_t left, std::uint32_t right, float pixelSize) const;

    // Glyph quads of one line at `pixelSize`, starting at x = 0 on the baseline; advances in width.
    void Layout(std::string_view utf8, float pixelSize, std::vector<GlyphQuad>& out, float& width) const;
    // Width of one line without producing quads.
    float Measure(std::string_view utf8, float pixelSize) const;
    float LineHeight(float pixelSize) const {
        return (_ascent - _descent + _lineGap) * pixelSize / kBakePixels;
    }
    float Ascent(float pixelSize) const { return _ascent * pixelSize / kBakePixels; }
    float Descent(float pixelSize) const { return _descent * pixelSize / kBakePixels; }

    const std::vector<std::uint8_t>& Atlas() const { return _atlas; }
    // A fully covered texel, used to draw plain rectangles with the same texture.
    glm::vec2 WhiteUv() const { return glm::vec2(kAtlasSize - 2.0f) / static_cast<float>(kAtlasSize); }
    bool Loaded() const { return !_atlas.empty(); }
    std::size_t GlyphCount() const { return _glyphs.size(); }

    GlyphQuad QuadOf(const Glyph& g, float x, float pixelSize) const;

private:
    struct Face;
    std::vector<std::unique_ptr<Face>> _faces;
    std::vector<std::uint8_t> _atlas;
    std::unordered_map<std::uint32_t, Glyph> _glyphs;
    float _ascent = 0, _descent = 0, _lineGap = 0;
};

// Decodes one UTF-8 character at s[i] and moves i past it; malformed bytes give '?'.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i);

}  // namespace Engine
