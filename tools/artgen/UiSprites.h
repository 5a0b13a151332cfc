// UiSprites: the interface's pictures - nine-sliced panels and buttons, bars, and icons drawn as
// simple vector shapes - all in white and greys so an Image's colour tints them (leaf green for
// primary buttons, orange for rewards). Written to <content>/UI/Sprites/<Name>.png, with the
// nine-slice borders of the sliced ones in <Name>.json.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace ArtGen {

struct SpriteArt {
    std::string name;
    Engine::ImageRgba picture;
    glm::vec4 border{0.0f};  // left, bottom, right, top; zero when not sliced
};

std::vector<SpriteArt> MakeUiSprites();

}  // namespace ArtGen
