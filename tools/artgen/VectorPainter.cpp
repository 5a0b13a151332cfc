/*
 * Builds shapes as closures that give a signed distance for a point, and paints them pixel by
 * pixel into a picture. The combinators wrap other closures, so one sample of a nested shape runs
 * down the whole tree. Each paint call visits the full canvas, turns distance into coverage and
 * hands it to Blend, which keeps a float canvas and the 8-bit picture in step. Later calls
 * composite over earlier ones, so call order is layer order.
 */
#include "tools/artgen/VectorPainter.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace ArtGen {

Shape Circle(glm::vec2 c, float r) {
    return [=](glm::vec2 p) { return glm::length(p - c) - r; };
}

// The outline is exact but distances off it are scaled by the smaller radius: with radii 20 and
// 10, a point 2 pixels beyond the long end gives 0.1 * 10 = 1.
Shape Ellipse(glm::vec2 c, glm::vec2 radii) {
    // A cheap approximation: exact enough at the scale of icons.
    return [=](glm::vec2 p) {
        glm::vec2 q = (p - c) / radii;
        float k = glm::length(q);
        return (k - 1.0f) * std::min(radii.x, radii.y);
    };
}

Shape RoundedBox(glm::vec2 c, glm::vec2 half, float r) {
    return [=](glm::vec2 p) {
        // The half size includes the rounding, so q is measured from a box shrunk by r. With half
        // 50 x 40 and r 16, the right edge's middle gives q = (16, -24), hence 16 + 0 - 16 = 0.
        glm::vec2 q = glm::abs(p - c) - half + glm::vec2(r);
        return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
    };
}

Shape Segment(glm::vec2 a, glm::vec2 b, float hw) {
    return [=](glm::vec2 p) {
        glm::vec2 pa = p - a, ba = b - a;
        // The lower bound lets a equal b: h becomes 0 and the shape is a disc of radius hw.
        float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-6f), 0.0f, 1.0f);
        return glm::length(pa - ba * h) - hw;
    };
}

// The list must not be empty, since v[0] seeds the squared distance.
Shape Polygon(std::vector<glm::vec2> v) {
    return [v = std::move(v)](glm::vec2 p) {
        float d = glm::dot(p - v[0], p - v[0]);
        float s = 1.0f;
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            glm::vec2 e = v[j] - v[i], w = p - v[i];
            glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
            d = std::min(d, glm::dot(b, b));
            // The sign flips at each edge the point's horizontal line crosses on one side. Pairing
            // >= with < counts a vertex shared by two edges once.
            bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Shape Ring(glm::vec2 c, float r, float hw) {
    return [=](glm::vec2 p) { return std::abs(glm::length(p - c) - r) - hw; };
}

Shape Arc(glm::vec2 c, float r, float hw, float from, float to) {
    const float a0 = glm::radians(from), a1 = glm::radians(to);
    glm::vec2 e0 = c + r * glm::vec2(std::cos(a0), -std::sin(a0));
    glm::vec2 e1 = c + r * glm::vec2(std::cos(a1), -std::sin(a1));
    return [=](glm::vec2 p) {
        glm::vec2 d = p - c;
        float a = std::atan2(-d.y, d.x);
        float span = a1 - a0;
        // Adding four turns keeps fmod's argument positive for ordinary angles. From 300 to 420
        // degrees, a point at 30 gives rel 90, within the span of 120; written as 300 to 60, the
        // span would be negative and only the end caps would remain.
        float rel = std::fmod(a - a0 + 8.0f * glm::pi<float>(), 2.0f * glm::pi<float>());
        if (rel <= span) return std::abs(glm::length(d) - r) - hw;
        return std::min(glm::length(p - e0), glm::length(p - e1)) - hw;
    };
}

Shape Union(Shape a, Shape b) {
    return [=](glm::vec2 p) { return std::min(a(p), b(p)); };
}

Shape Union(std::vector<Shape> shapes) {
    return [s = std::move(shapes)](glm::vec2 p) {
        // An empty list stays this far outside everywhere, so it paints nothing.
        float d = 1e9f;
        for (const auto& f : s) d = std::min(d, f(p));
        return d;
    };
}

Shape Subtract(Shape a, Shape b) {
    return [=](glm::vec2 p) { return std::max(a(p), -b(p)); };
}

Shape Intersect(Shape a, Shape b) {
    return [=](glm::vec2 p) { return std::max(a(p), b(p)); };
}

Shape Grow(Shape a, float by) {
    return [=](glm::vec2 p) { return a(p) - by; };
}

Shape Move(Shape a, glm::vec2 by) {
    return [=](glm::vec2 p) { return a(p - by); };
}

VectorPainter::VectorPainter(int width, int height)
    : _image(Engine::ImageRgba::Blank(width, height)),
      _pixels(static_cast<std::size_t>(width) * height, glm::vec4(0)) {}

void VectorPainter::Blend(int x, int y, glm::vec4 c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0.0f) return;
    glm::vec4& dst = _pixels[static_cast<std::size_t>(y) * _image.width + x];
    // "Over" in straight alpha.
    float outA = a + dst.a * (1.0f - a);
    // Colours are weighted by alpha and divided by outA because they are stored unpremultiplied.
    // White at 0.5 over opaque black gives 0.5 grey with alpha 1, stored as byte 128.
    glm::vec3 rgb = outA > 0 ? (glm::vec3(c) * a + glm::vec3(dst) * dst.a * (1.0f - a)) / outA : glm::vec3(0);
    dst = glm::vec4(rgb, outA);
    std::uint8_t* px = _image.At(x, y);
    for (int k = 0; k < 4; ++k)
        px[k] = static_cast<std::uint8_t>(std::lround(std::clamp(dst[k], 0.0f, 1.0f) * 255.0f));
}

void VectorPainter::Fill(const Shape& shape, glm::vec4 color) {
    for (int y = 0; y < _image.height; ++y)
        for (int x = 0; x < _image.width; ++x) {
            float d = shape({x + 0.5f, y + 0.5f});
            // Distance is sampled at the pixel's centre: -0.5 or less covers fully, 0 covers half,
            // 0.5 or more not at all.
            Blend(x, y, color, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

void VectorPainter::FillGradient(const Shape& shape, glm::vec4 top, glm::vec4 bottom, float y0, float y1) {
    for (int y = 0; y < _image.height; ++y) {
        // The minimum height of 1 avoids dividing by zero when y0 equals y1; rows outside the
        // range keep the end colours.
        float t = std::clamp((y + 0.5f - y0) / std::max(y1 - y0, 1.0f), 0.0f, 1.0f);
        glm::vec4 c = glm::mix(top, bottom, t);
        for (int x = 0; x < _image.width; ++x) {
            float d = shape({x + 0.5f, y + 0.5f});
            Blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void VectorPainter::Shadow(const Shape& shape, float blur, glm::vec4 color) {
    for (int y = 0; y < _image.height; ++y)
        for (int x = 0; x < _image.width; ++x) {
            float d = shape({x + 0.5f, y + 0.5f});
            // The fade is centred on the outline: with blur 8 it runs from full at -4 through half
            // at 0 to none at 4, and the smoothstep below eases both ends.
            float t = std::clamp(0.5f - d / std::max(blur, 1.0f), 0.0f, 1.0f);
            Blend(x, y, color, t * t * (3.0f - 2.0f * t));
        }
}

}  // namespace ArtGen
