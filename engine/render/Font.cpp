/*
 * Turns TrueType files into one 8-bit coverage atlas and a table of glyph metrics, then lays out
 * and measures text from them. Load does the costly work: it reads the faces, assigns the wanted
 * characters to faces, packs their bitmaps and keeps the font bytes in memory, because kerning
 * still reads them later. Layout and Measure walk UTF-8 text through NextCodepoint, Find and
 * Kerning and scale the baked metrics by pixelSize / kBakePixels. Load stores the atlas as its
 * last step and Loaded tests that atlas, so a failed Load leaves the font reporting unloaded.
 */
#include "engine/render/Font.h"

#include <stb/stb_truetype.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Utf8.h"

namespace Engine {
namespace {

// What the game's texts need: Latin with Extended-A (Hungarian ő ű, Polish, Czech ...),
// Cyrillic, typographic punctuation, the euro and a few arrows and symbols.
std::vector<std::uint32_t> WantedCodepoints() {
    std::vector<std::uint32_t> cps;
    // Both ends are included: range(0x2013, 0x2014) adds two characters.
    auto range = [&](std::uint32_t a, std::uint32_t b) {
        for (std::uint32_t c = a; c <= b; ++c) cps.push_back(c);
    };
    range(32, 126);
    range(160, 383);
    range(0x400, 0x45F);
    range(0x490, 0x491);
    range(0x2013, 0x2014);
    range(0x2018, 0x201E);
    for (std::uint32_t c : {0x2022u, 0x2026u, 0x20ACu, 0x2116u, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u,
                            0x2606u, 0x2713u, 0x2715u, 0x2764u, 0x266Au})
        cps.push_back(c);
    return cps;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the font file " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Accepts 64 bytes up to 64 << 20 = 67,108,864 bytes, both included. The test runs after the
    // whole file has been read into out.
    if (out.size() < 64 || out.size() > (64u << 20)) {
        error = "the font file " + path + " has an implausible size";
        return false;
    }
    return true;
}

}  // namespace

struct Font::Face {
    // info keeps a pointer into these bytes, so they must stay in place and unchanged for as long
    // as the face is used.
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;  // font units to kBakePixels
};

// These are defined here because Face is complete only in this file, and unique_ptr needs the full
// type to destroy one.
Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

// Moves i forward even on a malformed byte, which is what lets the loops in Layout and Measure
// end. Both test i against the text's size before calling.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    // A malformed byte is drawn as '?' and skipped alone, so the text after it still shows.
    const Utf8CodePoint cp = Utf8Decode(s, i);
    if (cp.length == 0) {
        ++i;
        return '?';
    }
    i += cp.length;
    return cp.value;
}

std::string Font::DefaultFontPath() {
    const char* candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    };
    for (const char* c : candidates)
        if (std::filesystem::exists(c)) return c;
    // With none of them installed a path is still returned, so a Load that uses it as the primary
    // can name the file it could not open.
    return candidates[0];
}

// "DejaVuSans" and unknown names match no branch and get the fallback face alone. "Light" gives
// Comfortaa-Light.ttf, if installed, followed by the fallback.
std::vector<std::string> Font::FacePathsFor(std::string_view name) {
    const std::string comfortaa = "/usr/share/fonts/truetype/comfortaa/Comfortaa-";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    std::vector<std::string> paths;
    if (name.empty() || name == "Comfortaa" || name == "Bold")
        paths.push_back(comfortaa + "Bold.ttf");
    else if (name == "Regular" || name == "Light")
        paths.push_back(comfortaa + std::string(name) + ".ttf");
    else if (name == "DejaVuSans-Bold")
        paths.push_back(dejavu + "DejaVuSans-Bold.ttf");
    // Without the display face installed the fallback face draws everything.
    std::erase_if(paths, [](const std::string& p) { return !std::filesystem::exists(p); });
    // Added after the filter, so the list is never empty, even when this file is missing too.
    paths.push_back(DefaultFontPath());
    return paths;
}

std::vector<std::string> Font::DefaultFacePaths() {
    return FacePathsFor("");
}

// Discards the previous faces and glyphs first, so pointers obtained from Find before this call
// are no longer valid, whether or not it succeeds.
bool Font::Load(const std::vector<std::string>& paths, std::string& error) {
    _faces.clear();
    _glyphs.clear();
    _atlas.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto face = std::make_unique<Face>();
        std::string why;
        if (!ReadFile(paths[i], face->ttf, why) ||
            !stbtt_InitFont(&face->info, face->ttf.data(),
                            stbtt_GetFontOffsetForIndex(face->ttf.data(), 0))) {
            if (i == 0) {
                // An empty why means the file was read but stb rejected its contents.
                error = why.empty() ? "the font file " + paths[i] + " is not a TrueType font" : why;
                return false;
            }
            continue;  // a missing fallback only costs its characters
        }
        // Fits ascent minus descent into kBakePixels: a face spanning 2560 units gets 64 / 2560 =
        // 0.025.
        face->scale = stbtt_ScaleForPixelHeight(&face->info, kBakePixels);
        // Glyph::face indexes this vector, not paths: if paths[1] is skipped, paths[2] becomes
        // face 1. The primary stays at 0 because its failure ends the load.
        _faces.push_back(std::move(face));
    }
    if (_faces.empty()) {
        error = "no font face given";
        return false;
    }
    int ascent = 0, descent = 0, gap = 0;
    // Line metrics come from the primary face alone, so the line height does not depend on which
    // fallbacks a text uses. Descent is normally negative, hence the subtraction in LineHeight.
    stbtt_GetFontVMetrics(&_faces[0]->info, &ascent, &descent, &gap);
    _ascent = ascent * _faces[0]->scale;
    _descent = descent * _faces[0]->scale;
    _lineGap = gap * _faces[0]->scale;

    // Each character comes from the first face that has it.
    std::vector<std::vector<int>> perFace(_faces.size());
    // Glyph index 0 means the face lacks the character. The space is taken from the first face
    // regardless, and a character no face has enters no list, so Find later answers with '?'.
    for (std::uint32_t cp : WantedCodepoints())
        for (std::size_t f = 0; f < _faces.size(); ++f)
            if (stbtt_FindGlyphIndex(&_faces[f]->info, static_cast<int>(cp)) != 0 || cp == ' ') {
                perFace[f].push_back(static_cast<int>(cp));
                break;
            }

    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    stbtt_pack_context pack;
    // Stride 0 means tightly packed rows; padding 1 leaves a texel between glyphs for linear
    // filtering.
    if (!stbtt_PackBegin(&pack, atlas.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) {
        error = "cannot start packing the font atlas";
        return false;
    }
    // Two pixels of horizontal oversampling keep small sizes crisp.
    stbtt_PackSetOversampling(&pack, 2, 1);
    // The faces share one packing context, so the primary gets its space first and the fallbacks
    // use what remains.
    for (std::size_t f = 0; f < _faces.size(); ++f) {
        if (perFace[f].empty()) continue;
        std::vector<stbtt_packedchar> packed(perFace[f].size());
        stbtt_pack_range range{};
        range.font_size = kBakePixels;
        range.array_of_unicode_codepoints = perFace[f].data();
        range.num_chars = static_cast<int>(perFace[f].size());
        range.chardata_for_range = packed.data();
        stbtt_PackFontRanges(&pack, _faces[f]->ttf.data(), 0, &range, 1);
        for (std::size_t k = 0; k < packed.size(); ++k) {
            const auto& p = packed[k];
            // The result of the packing call is not tested; a glyph without room is recognised by
            // its zeroed box. The space is kept whatever its box, for its advance.
            if (p.x1 == 0 && p.y1 == 0 && perFace[f][k] != ' ') continue;  // did not fit
            Glyph g{float(p.x0),
                    float(p.y0),
                    float(p.x1),
                    float(p.y1),
                    p.xoff,
                    p.yoff,
                    p.xoff2,
                    p.yoff2,
                    p.xadvance,
                    static_cast<std::uint16_t>(f),
                    stbtt_FindGlyphIndex(&_faces[f]->info, perFace[f][k])};
            _glyphs.emplace(static_cast<std::uint32_t>(perFace[f][k]), g);
        }
    }
    stbtt_PackEnd(&pack);
    // Packing fills the atlas from the top, so its last texels are free for the white patch.
    for (int y = kAtlasSize - 4; y < kAtlasSize; ++y)
        for (int x = kAtlasSize - 4; x < kAtlasSize; ++x)
            atlas[static_cast<std::size_t>(y * kAtlasSize + x)] = 255;
    // The patch covers texels 2044 to 2047 and WhiteUv points at its centre, 2046 / 2048, so
    // linear filtering there reads nothing but 255, at full and at half size.
    _atlas = std::move(atlas);
    return true;
}

const Font::Glyph* Font::Find(std::uint32_t cp) const {
    // Tab and no-break space take the space's glyph and advance. Has does no such substitution, so
    // it is false for a tab that Find can answer.
    if (cp == '\t' || cp == 0xA0) cp = ' ';
    if (auto it = _glyphs.find(cp); it != _glyphs.end()) return &it->second;
    if (auto it = _glyphs.find('?'); it != _glyphs.end()) return &it->second;
    return nullptr;
}

float Font::Kerning(std::uint32_t left, std::uint32_t right, float pixelSize) const {
    const Glyph* a = Find(left);
    const Glyph* b = Find(right);
    // Kerning pairs are glyph indices within one face, so a pair that involves a fallback face
    // gets none.
    if (!a || !b || a->face != 0 || b->face != 0 || _faces.empty()) return 0.0f;
    int k = stbtt_GetGlyphKernAdvance(&_faces[0]->info, a->glyphIndex, b->glyphIndex);
    // Font units go to bake pixels, then to the wanted size: -50 units at scale 0.025 and
    // pixelSize 32 give -50 * 0.025 * 32 / 64 = -0.625.
    return static_cast<float>(k) * _faces[0]->scale * pixelSize / kBakePixels;
}

GlyphQuad Font::QuadOf(const Glyph& g, float x, float pixelSize) const {
    const float k = pixelSize / kBakePixels;
    const float inv = 1.0f / kAtlasSize;
    GlyphQuad q;
    // stb's offsets grow downwards; the interface's y grows upwards.
    q.min = {x + g.xoff * k, -g.yoff2 * k};
    q.max = {x + g.xoff2 * k, -g.yoff * k};
    // The lower edge of the quad takes the larger atlas row, y1, so uvMin.y is above uvMax.y. At
    // pixelSize 32, yoff = -48 and yoff2 = 0 give a quad from y = 0 to y = 24.
    q.uvMin = {g.x0 * inv, g.y1 * inv};
    q.uvMax = {g.x1 * inv, g.y0 * inv};
    return q;
}

// Appends to out without clearing it, so several runs can share one vector.
void Font::Layout(std::string_view utf8, float pixelSize, std::vector<GlyphQuad>& out, float& width) const {
    width = 0;
    if (!Loaded()) return;
    const float k = pixelSize / kBakePixels;
    float x = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = NextCodepoint(utf8, i);
        const Glyph* g = Find(cp);
        if (!g) continue;
        // Applied before the quad is placed, so kerning shifts this glyph and all that follow. A
        // previous of 0 marks the start of the line.
        if (previous) x += Kerning(previous, cp, pixelSize);
        if (cp != ' ' && cp != '\t' && g->x1 > g->x0) out.push_back(QuadOf(*g, x, pixelSize));
        x += g->advance * k;
        previous = cp;
    }
    width = x;
}

// Repeats Layout's pen movement step by step; the two must change together, or measured widths
// stop matching the drawn text.
float Font::Measure(std::string_view utf8, float pixelSize) const {
    if (!Loaded()) return 0;
    const float k = pixelSize / kBakePixels;
    float x = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = NextCodepoint(utf8, i);
        const Glyph* g = Find(cp);
        if (!g) continue;
        if (previous) x += Kerning(previous, cp, pixelSize);
        x += g->advance * k;
        previous = cp;
    }
    return x;
}

}  // namespace Engine
