// UiAssets: what drawing the interface needs besides the scene - the fonts by face name and the
// sprite atlas - loaded on first use. CPU only, so the draw list can be built and tested headless.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Font.h"
#include "engine/render/SpriteAtlas.h"

namespace Engine {

class UiAssets {
public:
    // Loads the display face (with its fallback); false with the reason if no face can be read.
    bool Init(std::string& error);
    // The font of a Text's face name; the default font when that face cannot be loaded.
    const Font& FontFor(std::string_view name);
    const Font& DefaultFont() const { return *_default; }
    SpriteAtlas& Atlas() { return _atlas; }
    // Every font loaded so far (the renderer uploads each one's atlas once).
    const std::map<std::string, std::unique_ptr<Font>, std::less<>>& Fonts() const { return _fonts; }

private:
    std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
    const Font* _default = nullptr;
    SpriteAtlas _atlas;
};

}  // namespace Engine
