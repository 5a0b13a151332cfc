// UiDrawList: what the interface looks like this frame, as coloured, textured quads in screen
// pixels (origin bottom-left), in drawing order. Built from the scene by BuildUiDrawList; drawn by
// a renderer backend. Kept separate from GL so the layout of what is drawn can be tested headless.
#pragma once

#include <glm/glm.hpp>
#include <vector>

namespace Engine {

class Scene;
class Font;

struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
};

struct UiDrawList {
    std::vector<UiVertex> vertices;  // six per quad (two triangles)
    std::size_t QuadCount() const { return vertices.size() / 6; }
    void Clear() { vertices.clear(); }
    void AddQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color);
};

// Walks every root canvas (by sorting order, then tree order) and its shown nodes in tree order:
// images become rectangles of their colour, texts become glyph quads. Alpha of canvas groups applies.
void BuildUiDrawList(Scene& scene, const Font& font, UiDrawList& out);

}  // namespace Engine
