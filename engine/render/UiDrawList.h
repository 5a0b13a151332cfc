// UiDrawList: what the interface looks like this frame, as coloured, textured quads in screen
// pixels (origin bottom-left), in drawing order, cut into batches wherever the clip rectangle,
// the font or a stand-alone texture changes. Built from the scene by BuildUiDrawList; drawn by a
// renderer backend. Kept apart from GL so what is drawn can be tested headless.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/ui/RectTransform.h"

namespace Engine {

class Scene;
class Font;
class UiAssets;
class ClipPlayback;

// How a vertex is coloured: the font atlas's coverage, a sprite's RGBA, or the colour alone.
enum class UiFill : int { Glyph = 0, Sprite = 1, Solid = 2 };

struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
    float fill;  // UiFill as a number, for the shader
};

struct UiBatch {
    std::size_t first = 0;  // vertex index
    std::size_t count = 0;  // vertices
    bool clipped = false;
    UiRect clip;                 // screen pixels, when clipped
    const Font* font = nullptr;  // atlas of the glyphs in this batch
    std::string texture;         // a stand-alone sprite's texture; empty: the sprite atlas
    bool hasGlyphs = false;
    bool hasSprites = false;
    // Set on a batch without vertices that stands for a playing clip scene, drawn into `clip`
    // at this point of the interface's order.
    ClipPlayback* video = nullptr;
};

struct UiDrawList {
    std::vector<UiVertex> vertices;  // six per quad (two triangles)
    std::vector<UiBatch> batches;

    std::size_t QuadCount() const { return vertices.size() / 6; }
    void Clear() {
        vertices.clear();
        batches.clear();
    }
    // Starts a new batch only when the state differs from the current one. A null font or
    // texture means "whatever the batch has": solid rectangles fit any batch, glyphs any texture.
    void SetState(bool clipped, const UiRect& clip, const Font* font, const std::string* texture);
    void AddQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color,
                 UiFill fill = UiFill::Glyph);
    // Marks where a clip scene is drawn (its rectangle in screen pixels).
    void AddVideo(ClipPlayback& playback, const UiRect& rect);
};

// Walks every root canvas (by sorting order, then tree order) and its shown nodes in tree order:
// images become rectangles (plain, sprite, nine-sliced, tiled or filled), texts become glyph
// quads (wrapped, aligned, best fit); Shadow and Outline draw first; Mask clips descendants.
// A playing VideoPlayer shows its clip in its rectangle (image sequences as pictures, clip scenes
// as video batches). Alpha of canvas groups applies.
void BuildUiDrawList(Scene& scene, UiAssets& assets, UiDrawList& out);

}  // namespace Engine
