// SpriteAtlas: the interface's pictures packed into one RGBA page, so images of every kind share
// a draw call with each other and with text. Sprites are loaded on first use by name (content PNG
// path or built-in texture, as GpuResources resolves them) and never evicted; one that does not
// fit (larger than kMaxPackedSide, or a full page) is kept apart and drawn from its own texture.
//
// A sprite may have nine-slice borders in a file beside it, "<path>.json":
//   {"border": [left, bottom, right, top]}   // sprite pixels
// CPU only: the renderer uploads Pixels() whenever TakeDirty() says they changed.
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Image.h"

struct stbrp_context;
struct stbrp_node;

namespace Engine {

struct AtlasSprite {
    glm::vec2 uvMin{0.0f}, uvMax{1.0f};  // uvMin at the picture's bottom-left corner
    glm::ivec2 size{0};                  // pixels
    glm::vec4 border{0.0f};              // left, bottom, right, top, in pixels
    bool packed = true;                  // false: drawn from its own texture (uv 0-1)
};

class SpriteAtlas {
public:
    static constexpr int kSize = 2048;
    static constexpr int kPadding = 2;
    static constexpr int kMaxPackedSide = 512;

    SpriteAtlas();
    ~SpriteAtlas();
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // The sprite, loading it the first time; nullptr (logged once) if there is no such picture.
    const AtlasSprite* Find(std::string_view name);
    // Adds a picture under a name (generated images, tests); replaces nothing already there.
    const AtlasSprite* Add(std::string_view name, const ImageRgba& picture,
                           glm::vec4 border = glm::vec4(0.0f));

    const ImageRgba& Pixels() const { return _pixels; }
    // True once after the pixels changed.
    bool TakeDirty();

private:
    std::map<std::string, std::unique_ptr<AtlasSprite>, std::less<>> _sprites;
    ImageRgba _pixels;
    std::unique_ptr<stbrp_context> _packer;
    std::unique_ptr<stbrp_node[]> _nodes;
    bool _dirty = false;
};

}  // namespace Engine
