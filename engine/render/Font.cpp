#include "engine/render/Font.h"

#include <stb/stb_truetype.h>

#include <filesystem>
#include <fstream>

namespace Engine {
namespace {

std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return '?';
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

std::string Font::DefaultFontPath() {
    const char* candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    };
    for (const char* c : candidates)
        if (std::filesystem::exists(c)) return c;
    return candidates[0];
}

bool Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the font file " + path;
        return false;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ttf.size() < 64 || ttf.size() > (64u << 20)) {
        error = "the font file " + path + " has an implausible size";
        return false;
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = "the font file " + path + " is not a TrueType font";
        return false;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    float scale = stbtt_ScaleForPixelHeight(&info, kBakePixels);
    _ascent = ascent * scale;
    _descent = descent * scale;
    _lineGap = gap * scale;

    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, atlas.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) {
        error = "cannot start packing the font atlas";
        return false;
    }
    stbtt_PackSetOversampling(&pack, 2, 2);
    std::vector<stbtt_packedchar> ascii(95), latin(96);
    stbtt_pack_range ranges[2] = {};
    ranges[0].font_size = kBakePixels;
    ranges[0].first_unicode_codepoint_in_range = 32;
    ranges[0].num_chars = 95;
    ranges[0].chardata_for_range = ascii.data();
    ranges[1].font_size = kBakePixels;
    ranges[1].first_unicode_codepoint_in_range = 160;
    ranges[1].num_chars = 96;
    ranges[1].chardata_for_range = latin.data();
    // Keep the top-left texels free for the white patch used by plain rectangles.
    stbtt_PackFontRanges(&pack, ttf.data(), 0, ranges, 2);
    stbtt_PackEnd(&pack);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) atlas[static_cast<std::size_t>(y * kAtlasSize + x)] = 255;

    auto convert = [](const std::vector<stbtt_packedchar>& in, std::vector<Glyph>& out) {
        out.clear();
        for (const auto& p : in)
            out.push_back({float(p.x0), float(p.y0), float(p.x1), float(p.y1), p.xoff, p.yoff, p.xoff2,
                           p.yoff2, p.xadvance});
    };
    convert(ascii, _ascii);
    convert(latin, _latin1);
    _atlas = std::move(atlas);
    return true;
}

const Font::Glyph* Font::Find(std::uint32_t cp) const {
    if (cp >= 32 && cp <= 126) return &_ascii[cp - 32];
    if (cp >= 160 && cp <= 255) return &_latin1[cp - 160];
    return &_ascii['?' - 32];
}

void Font::Layout(std::string_view utf8, float pixelSize, std::vector<GlyphQuad>& out, float& width) const {
    width = 0;
    if (!Loaded()) return;
    const float k = pixelSize / kBakePixels;
    const float inv = 1.0f / kAtlasSize;
    float x = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = NextCodepoint(utf8, i);
        if (cp == '\t') cp = ' ';
        const Glyph* g = Find(cp);
        GlyphQuad q;
        // stb's offsets grow downwards; the interface's y grows upwards.
        q.min = {x + g->xoff * k, -g->yoff2 * k};
        q.max = {x + g->xoff2 * k, -g->yoff * k};
        q.uvMin = {g->x0 * inv, g->y1 * inv};
        q.uvMax = {g->x1 * inv, g->y0 * inv};
        if (cp != ' ') out.push_back(q);
        x += g->advance * k;
    }
    width = x;
}

}  // namespace Engine
