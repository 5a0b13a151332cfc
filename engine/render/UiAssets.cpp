/*
 * Loads fonts on first request and remembers each outcome by face name, so a face that failed is
 * neither tried nor logged again; Init must succeed before FontFor, whose fallback dereferences
 * _default.
 */
#include "engine/render/UiAssets.h"

#include "engine/core/Log.h"

namespace Engine {

bool UiAssets::Init(std::string& error) {
    auto font = std::make_unique<Font>();
    if (!font->Load(Font::DefaultFacePaths(), error)) return false;
    _default = font.get();
    // Moving the unique_ptr leaves the Font at its address, so _default stays valid.
    _fonts.emplace("", std::move(font));
    return true;
}

const Font& UiAssets::FontFor(std::string_view name) {
    if (auto it = _fonts.find(name); it != _fonts.end()) return it->second ? *it->second : *_default;
    auto font = std::make_unique<Font>();
    std::string error;
    if (!font->Load(Font::FacePathsFor(name), error)) {
        Log::Warning("Font \"" + std::string(name) + "\" cannot be loaded (" + error +
                     "); using the default");
        _fonts.emplace(std::string(name), nullptr);
        return *_default;
    }
    return *_fonts.emplace(std::string(name), std::move(font)).first->second;
}

}  // namespace Engine
