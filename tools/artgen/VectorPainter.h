// VectorPainter: paints anti-aliased vector shapes into an RGBA picture. Shapes are signed
// distance functions in pixels (negative inside), so edges, outlines and soft shadows all come
// from the same description:
//
//   VectorPainter p(128, 128);
//   p.Fill(RoundedBox({64, 64}, {50, 40}, 16), {1, 1, 1, 1});
//   p.Fill(Subtract(Circle({64, 64}, 30), Circle({64, 64}, 18)), {1, 1, 1, 1});
//   SavePng("Icon.png", p.Picture(), error);
//
// Pixel coordinates run right and down from the top-left corner, as in the saved file.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "engine/render/Image.h"

namespace ArtGen {

using Shape = std::function<float(glm::vec2)>;

Shape Circle(glm::vec2 centre, float radius);
Shape Ellipse(glm::vec2 centre, glm::vec2 radii);
Shape RoundedBox(glm::vec2 centre, glm::vec2 halfSize, float radius);
Shape Segment(glm::vec2 a, glm::vec2 b, float halfWidth);
Shape Polygon(std::vector<glm::vec2> points);  // any simple polygon
Shape Ring(glm::vec2 centre, float radius, float halfWidth);
// The ring's part between two angles (degrees, 0 = right, counter-clockwise on screen).
Shape Arc(glm::vec2 centre, float radius, float halfWidth, float fromDegrees, float toDegrees);
Shape Union(Shape a, Shape b);
Shape Union(std::vector<Shape> shapes);
Shape Subtract(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
Shape Grow(Shape a, float by);
Shape Move(Shape a, glm::vec2 by);

class VectorPainter {
public:
    VectorPainter(int width, int height);

    // Paints the shape over what is there, the edge smoothed over about one pixel.
    void Fill(const Shape& shape, glm::vec4 color);
    // A vertical gradient from top to bottom colour across the shape's rows [y0, y1].
    void FillGradient(const Shape& shape, glm::vec4 top, glm::vec4 bottom, float y0, float y1);
    // A soft shadow: the shape blurred over `blur` pixels (drawn before the shape itself).
    void Shadow(const Shape& shape, float blur, glm::vec4 color);

    const Engine::ImageRgba& Picture() const { return _image; }

private:
    void Blend(int x, int y, glm::vec4 color, float coverage);
    Engine::ImageRgba _image;
    std::vector<glm::vec4> _pixels;  // straight alpha, composited in floats
};

}  // namespace ArtGen
