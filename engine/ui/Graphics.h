// Graphic, Image and Text: what an interface node shows, as plain state a renderer reads.
//
// Colours are [r, g, b, a] (0-1) so animation tracks can drive "Image.color" or "Text.color".
// raycastTarget decides whether the element catches presses (see UIRaycast); hidden nodes never do.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

// Shared part of everything drawn; combined with Behaviour<T> by the concrete widgets.
class Graphic {
public:
    virtual ~Graphic() = default;
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };

class Image : public Behaviour<Image>, public Graphic {
public:
    std::string sprite;  // asset name of the picture; empty draws a plain rectangle of the colour
    ImageType imageType = ImageType::Simple;  // not "type": content files use that key for the component type
    float fillAmount = 1.0f;                  // share drawn when Filled (left to right)
    bool preserveAspect = false;
    // Sliced: the sprite's borders are drawn this many times larger (canvas units per sprite pixel).
    float pixelsPerUnitMultiplier = 1.0f;

    static void Describe(TypeBuilder<Image>& t);
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Behaviour<Text>, public Graphic {
public:
    std::string text;
    std::string font;  // face name (see Font::FacePathsFor); empty is the display face
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Wrap breaks lines at the box's width; Overflow keeps each line whole.
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    // Truncate drops the lines below the box; Overflow draws them anyway.
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    float lineSpacing = 1.0f;
    // Best fit: the largest size from min to max at which the whole text fits its box.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    void SetText(std::string value) { text = std::move(value); }

    static void Describe(TypeBuilder<Text>& t);
};

}  // namespace Engine
