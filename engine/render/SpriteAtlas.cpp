/*
 * Keeps named pictures in one CPU-side page, with stb_rect_pack choosing their places and a map
 * remembering the outcome for each name. Find answers from the map, or loads the picture and
 * passes it to Add, which reserves a cell, copies the pixels and marks the page dirty. Entries sit
 * behind unique_ptr and are not erased, so a returned sprite pointer stays valid as long as the
 * atlas.
 */
#include "engine/render/SpriteAtlas.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstring>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/render/GpuResources.h"

namespace Engine {

SpriteAtlas::SpriteAtlas()
    : _pixels(ImageRgba::Blank(kSize, kSize)),
      _packer(std::make_unique<stbrp_context>()),
      _nodes(std::make_unique<stbrp_node[]>(kSize)) {
    // The packer keeps a pointer to the node array, so _nodes must live as long as _packer. One
    // node per pixel of page width spares stb_rect_pack from rounding cell widths up.
    stbrp_init_target(_packer.get(), kSize, kSize, _nodes.get(), kSize);
}

SpriteAtlas::~SpriteAtlas() = default;

// Reading clears the flag, so a caller that gets true must use the pixels then; several additions
// between two calls give a single true.
bool SpriteAtlas::TakeDirty() {
    bool d = _dirty;
    _dirty = false;
    return d;
}

const AtlasSprite* SpriteAtlas::Find(std::string_view name) {
    if (auto it = _sprites.find(name); it != _sprites.end()) return it->second.get();
    ImageRgba picture;
    std::string error;
    if (!GpuResources::LoadPicture(name, picture, error)) {
        Log::Warning("Interface sprite \"" + std::string(name) + "\" is missing: " + error);
        // The null entry makes later lookups return at once instead of trying the load and logging
        // again.
        _sprites.emplace(std::string(name), nullptr);
        return nullptr;
    }
    glm::vec4 border(0.0f);
    const std::string meta(name);
    if (Content::Exists(meta)) {
        try {
            Json j = Content::ReadJson(meta);
            if (j.contains("border") && j["border"].is_array() && j["border"].size() == 4)
                for (int i = 0; i < 4; ++i)
                    border[i] =
                        std::clamp(j["border"][static_cast<std::size_t>(i)].get<float>(), 0.0f, 4096.0f);
        } catch (const std::exception& e) {
            Log::Warning("Sprite borders of \"" + meta + "\" ignored: " + e.what());
        }
    }
    return Add(name, picture, border);
}

const AtlasSprite* SpriteAtlas::Add(std::string_view name, const ImageRgba& picture, glm::vec4 border) {
    if (auto it = _sprites.find(name); it != _sprites.end()) return it->second.get();
    auto sprite = std::make_unique<AtlasSprite>();
    sprite->size = {picture.width, picture.height};
    sprite->border = border;
    bool packed = false;
    if (picture.width <= kMaxPackedSide && picture.height <= kMaxPackedSide) {
        stbrp_rect r{};
        r.w = picture.width + 2 * kPadding;
        r.h = picture.height + 2 * kPadding;
        if (stbrp_pack_rects(_packer.get(), &r, 1) && r.was_packed) {
            // Copy with the edge pixels repeated into the padding, so filtering never reads a
            // neighbour's colour.
            const int x0 = r.x + kPadding, y0 = r.y + kPadding;
            for (int y = -kPadding; y < picture.height + kPadding; ++y)
                for (int x = -kPadding; x < picture.width + kPadding; ++x) {
                    const std::uint8_t* src =
                        picture.At(std::clamp(x, 0, picture.width - 1), std::clamp(y, 0, picture.height - 1));
                    std::memcpy(_pixels.At(x0 + x, y0 + y), src, 4);
                }
            const float inv = 1.0f / kSize;
            // Page rows run downwards, so the bottom edge has the larger v. A 64x32 picture whose
            // cell starts at 0,0 has x0 = y0 = 2, giving uvMin (2, 34)/2048 and uvMax (66,
            // 2)/2048.
            sprite->uvMin = {x0 * inv, (y0 + picture.height) * inv};
            sprite->uvMax = {(x0 + picture.width) * inv, y0 * inv};
            packed = true;
            _dirty = true;
        }
    }
    sprite->packed = packed;
    if (!packed) {
        sprite->uvMin = {0.0f, 0.0f};
        sprite->uvMax = {1.0f, 1.0f};
    }
    return _sprites.emplace(std::string(name), std::move(sprite)).first->second.get();
}

}  // namespace Engine
