/*
 * Generates the named shapes and keeps each one after its first request. A lookup goes from the
 * cache to a table of builder functions, and the result is stored for the rest of the program. The
 * builders share a few helpers: flat quads, a surface of revolution with caps, and a fan filled
 * from a centre. They set vertex normals first and let Orient settle the winding afterwards, so
 * correct normals are what makes a face point outwards.
 */
#include "engine/render/MeshLibrary.h"

#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <memory>
#include <string>

namespace Engine {
namespace {

// Single precision, so sines and cosines at full or half turns come out as tiny values rather than
// exact zeros.
constexpr float kPi = glm::pi<float>();

// Generators place triangles in any order; this turns each one to face the way its vertex normals
// point, so every mesh ends up wound counter-clockwise seen from outside.
void Orient(MeshData& m) {
    // A trailing group of fewer than three indices is left alone.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const auto& a = m.vertices[m.indices[t]];
        const auto& b = m.vertices[m.indices[t + 1]];
        const auto& c = m.vertices[m.indices[t + 2]];
        // The cross product points to the side from which a, b, c run counter-clockwise. If it
        // opposes the summed normals, swapping two corners turns the triangle over. A triangle
        // with no area gives zero and keeps its order, and running this again on an oriented mesh
        // changes nothing.
        glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f)
            std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

// The corners must go round the edge in order, either way, because the quad is split along the
// diagonal a-c. Each call adds its own four vertices, so neighbouring faces share none and their
// edges stay hard. The winding is left to Orient.
void FlatQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({a, normal, {0, 0}});
    m.vertices.push_back({b, normal, {1, 0}});
    m.vertices.push_back({c, normal, {1, 1}});
    m.vertices.push_back({d, normal, {0, 1}});
    m.AddTriangle(base, base + 1, base + 2);
    m.AddTriangle(base, base + 2, base + 3);
}

// Six faces of four vertices each, 24 in all, so every face keeps its own flat normal.
MeshData Box() {
    MeshData m;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            glm::vec3 n(0.0f);
            n[axis] = static_cast<float>(sign);
            glm::vec3 u(0.0f), v(0.0f);
            // u and v are half edges along the other two axes. For axis 1 (y), u lies along z and
            // v along x. Since u x v points along the positive axis, the faces with sign -1 come
            // out reversed and Orient turns them.
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            glm::vec3 c = n * 0.5f;
            FlatQuad(m, c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
    Orient(m);
    return m;
}

// A cube whose faces are grids pushed onto a box with rounded edges of the given radius.
MeshData RoundedBox(float radius, int grid) {
    MeshData m;
    // Half size of the inner box that the rounding grows from: a radius of 0.12 gives 0.38. The
    // radius must be above zero, or the normal below would be the normalised zero vector.
    const glm::vec3 inner(0.5f - radius);
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            // Each face starts its own block of (grid + 1) * (grid + 1) vertices, 49 for a grid of
            // 6.
            auto base = static_cast<std::uint32_t>(m.vertices.size());
            for (int i = 0; i <= grid; ++i)
                for (int j = 0; j <= grid; ++j) {
                    glm::vec3 p(0.0f);
                    p[axis] = 0.5f * static_cast<float>(sign);
                    p[(axis + 1) % 3] = -0.5f + static_cast<float>(i) / grid;
                    p[(axis + 2) % 3] = -0.5f + static_cast<float>(j) / grid;
                    // The nearest point of the inner box. A face centre (0.5, 0, 0) has core
                    // (0.38, 0, 0) and stays at 0.5. The corner (0.5, 0.5, 0.5) has core 0.38 on
                    // each axis and a normal of 0.577 on each, so it is pulled in to about 0.449.
                    glm::vec3 core = glm::clamp(p, -inner, inner);
                    glm::vec3 n = glm::normalize(p - core);
                    m.vertices.push_back(
                        {core + n * radius, n, {static_cast<float>(i) / grid, static_cast<float>(j) / grid}});
                }
            for (int i = 0; i < grid; ++i)
                for (int j = 0; j < grid; ++j) {
                    // Grid point (i, j) is i * (grid + 1) + j from the face's base, and b is the
                    // same j one row on. For a grid of 6, cell (1, 2) has a = base + 9 and b =
                    // base + 16.
                    std::uint32_t a = base + static_cast<std::uint32_t>(i * (grid + 1) + j);
                    std::uint32_t b = a + static_cast<std::uint32_t>(grid + 1);
                    m.AddTriangle(a, b, b + 1);
                    m.AddTriangle(a, b + 1, a + 1);
                }
        }
    Orient(m);
    return m;
}

// Surface of revolution about y: profile points (radius, height) from bottom to top, with the
// outward normals of the profile. Closed ends where the radius is zero need no cap.
MeshData Revolve(const std::vector<glm::vec2>& profile, const std::vector<glm::vec2>& normals, int segments) {
    // The profile needs at least two points, because v divides by rows - 1, and normals must hold
    // one entry for each of them.
    MeshData m;
    const int rows = static_cast<int>(profile.size());
    // Each row has segments + 1 vertices. The last one repeats the position of the first with u =
    // 1 instead of 0, so a texture does not run backwards across the closing cell.
    for (int i = 0; i < rows; ++i)
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * kPi * static_cast<float>(s) / segments;
            float ca = std::cos(a), sa = std::sin(a);
            glm::vec3 p(profile[i].x * ca, profile[i].y, profile[i].x * sa);
            glm::vec3 n = glm::normalize(glm::vec3(normals[i].x * ca, normals[i].y, normals[i].x * sa));
            m.vertices.push_back(
                {p, n, {static_cast<float>(s) / segments, static_cast<float>(i) / (rows - 1)}});
        }
    // Cells join row i to row i + 1. Where a row has radius zero its vertices coincide, so one
    // triangle of each cell there has no area and draws nothing.
    for (int i = 0; i + 1 < rows; ++i)
        for (int s = 0; s < segments; ++s) {
            auto a = static_cast<std::uint32_t>(i * (segments + 1) + s);
            auto b = static_cast<std::uint32_t>((i + 1) * (segments + 1) + s);
            m.AddTriangle(a, b, b + 1);
            m.AddTriangle(a, b + 1, a + 1);
        }
    Orient(m);
    return m;
}

// Closes an open end with a disc at height y, added to a mesh that already has its wall. The rim
// gets its own vertices with a vertical normal, so the edge between wall and cap stays sharp
// instead of being shaded round.
void Cap(MeshData& m, float y, float radius, bool up, int segments) {
    glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
    auto centre = m.AddVertex({{0, y, 0}, n, {0.5f, 0.5f}});
    // The rim runs one step past the full turn, so the fan below needs no wrap from the last
    // vertex to the first.
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / segments;
        m.AddVertex({{radius * std::cos(a), y, radius * std::sin(a)},
                     n,
                     {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (int s = 0; s < segments; ++s)
        m.AddTriangle(centre, centre + 1 + static_cast<std::uint32_t>(s),
                      centre + 2 + static_cast<std::uint32_t>(s));
    // Angles run from x towards z, which winds an upward cap the wrong way round, and this turns
    // it. The wall's triangles are checked again and stay as they are.
    Orient(m);
}

// Builds the arc from fromAngle up to the top pole and spins it. 0 gives the whole sphere; pi / 2
// starts at the equator and leaves the bottom open.
MeshData Sphere(float fromAngle, int rings, int segments) {
    std::vector<glm::vec2> profile, normals;
    for (int i = 0; i <= rings; ++i) {
        // Polar angle from the bottom pole (0) to the top pole (pi).
        float t = fromAngle + (kPi - fromAngle) * static_cast<float>(i) / rings;
        // At t = 0 this is (0, -1), the bottom pole; at pi / 2 it is (1, 0); at pi it is (0, 1).
        // On a sphere about the origin the normal is the direction of the point, so halving it
        // gives a position on a diameter of 1.
        glm::vec2 n(std::sin(t), -std::cos(t));
        profile.push_back(n * 0.5f);
        normals.push_back(n);
    }
    return Revolve(profile, normals, segments);
}

// The arc starts at the equator, so the dome's rim lies at y = 0 with radius 0.5. The cap must use
// the same radius and 24 segments for its rim to meet the dome's.
MeshData Hemisphere() {
    MeshData m = Sphere(kPi * 0.5f, 8, 24);
    Cap(m, 0.0f, 0.5f, false, 24);
    return m;
}

MeshData Capsule() {
    std::vector<glm::vec2> profile, normals;
    // Half the straight part plus the radius is 0.25 + 0.25 = 0.5, which puts the ends at y = -0.5
    // and 0.5.
    const float r = 0.25f, half = 0.25f;
    for (int i = 0; i <= 8; ++i) {  // bottom cap
        float a = -0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / 8;
        glm::vec2 n(std::cos(a), std::sin(a));
        profile.push_back({r * n.x, -half + r * n.y});
        normals.push_back(n);
    }
    // The first arc ends at (0.25, -0.25) and this one starts at (0.25, 0.25), both with a
    // horizontal normal. The strip that Revolve spans between these two rows is the straight wall,
    // so it needs no points of its own.
    for (int i = 0; i <= 8; ++i) {  // top cap
        float a = 0.5f * kPi * static_cast<float>(i) / 8;
        glm::vec2 n(std::cos(a), std::sin(a));
        profile.push_back({r * n.x, half + r * n.y});
        normals.push_back(n);
    }
    return Revolve(profile, normals, 20);
}

// Two rows with the same horizontal normal give a wall that shades smoothly round but has no
// vertical gradient. The caps must use the same segment count for their rims to meet it.
MeshData Cylinder(int segments) {
    MeshData m = Revolve({{0.5f, -0.5f}, {0.5f, 0.5f}}, {{1, 0}, {1, 0}}, segments);
    Cap(m, 0.5f, 0.5f, true, segments);
    Cap(m, -0.5f, 0.5f, false, segments);
    return m;
}

MeshData Cone() {
    // The side goes in by 0.5 over a height of 1, direction (-0.5, 1), and (1, 0.5) is
    // perpendicular to it. A change to the cone's proportions must change this too.
    glm::vec2 n = glm::normalize(glm::vec2(1.0f, 0.5f));
    // The tip row keeps one vertex per segment, each with the normal of its own side, so shading
    // does not collapse to a single direction there. The base is left to the cap.
    MeshData m = Revolve({{0.5f, 0.0f}, {0.25f, 0.5f}, {0.0f, 1.0f}}, {n, n, n}, 24);
    Cap(m, 0.0f, 0.5f, false, 24);
    return m;
}

MeshData Torus() {
    MeshData m;
    const int major = 32, minor = 12;
    // The outer edge lies at R + r = 0.5, which makes the ring 1 across.
    const float R = 0.4f, r = 0.1f;
    // Both loops include their end value, so the seam is doubled round the ring and round the
    // tube: 33 * 13 = 429 vertices.
    for (int i = 0; i <= major; ++i)
        for (int j = 0; j <= minor; ++j) {
            float u = 2.0f * kPi * static_cast<float>(i) / major,
                  v = 2.0f * kPi * static_cast<float>(j) / minor;
            glm::vec3 centre(R * std::cos(u), 0, R * std::sin(u));
            glm::vec3 n(std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u));
            m.vertices.push_back(
                {centre + r * n, n, {static_cast<float>(i) / major, static_cast<float>(j) / minor}});
        }
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            auto a = static_cast<std::uint32_t>(i * (minor + 1) + j);
            auto b = static_cast<std::uint32_t>((i + 1) * (minor + 1) + j);
            m.AddTriangle(a, b, b + 1);
            m.AddTriangle(a, b + 1, a + 1);
        }
    Orient(m);
    return m;
}

MeshData Prism() {
    MeshData m;
    glm::vec3 l(-0.5f, -0.5f, 0), r(0.5f, -0.5f, 0), t(0, 0.5f, 0), dz(0, 0, 0.5f);
    // The left slope runs along (0.5, 1), to which (-1, 0.5) is perpendicular; the right one
    // mirrors it.
    glm::vec3 nl = glm::normalize(glm::vec3(-1, 0.5f, 0)), nr = glm::normalize(glm::vec3(1, 0.5f, 0));
    FlatQuad(m, l - dz, t - dz, t + dz, l + dz, nl);
    FlatQuad(m, r - dz, r + dz, t + dz, t - dz, nr);
    FlatQuad(m, l - dz, l + dz, r + dz, r - dz, {0, -1, 0});
    // The two triangular ends at z = -0.5 and 0.5. They use fresh vertices because their normals
    // differ from those of the slopes and the floor.
    for (float s : {-1.0f, 1.0f}) {
        glm::vec3 n(0, 0, s);
        auto a = m.AddVertex({l + dz * s, n, {0, 0}});
        auto b = m.AddVertex({r + dz * s, n, {1, 0}});
        auto c = m.AddVertex({t + dz * s, n, {0.5f, 1}});
        m.AddTriangle(a, b, c);
    }
    Orient(m);
    return m;
}

MeshData Quad() {
    MeshData m;
    // Listed counter-clockwise as seen from +z while the normal points to -z, so Orient reverses
    // both triangles.
    FlatQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    Orient(m);
    return m;
}

// Like Quad, but with its origin in the middle of the left edge, so scaling x lengthens it away
// from that point.
MeshData Ribbon() {
    MeshData m;
    FlatQuad(m, {0, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {0, 0.5f, 0}, {0, 0, -1});
    Orient(m);
    return m;
}

// A flat outline in x/y facing -z, filled as a fan from `centre`; uv maps the outline's bounds.
MeshData Fan(const std::vector<glm::vec2>& outline, glm::vec2 centre, float bulge) {
    MeshData m;
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (auto p : outline) lo = glm::min(lo, p), hi = glm::max(hi, p);
    // The lower limit on the extent avoids dividing by zero for an outline with no width or
    // height.
    auto uvOf = [&](glm::vec2 p) { return (p - lo) / glm::max(hi - lo, glm::vec2(1e-4f)); };
    // A slight bulge towards the camera at the centre gives flat shapes some shading.
    glm::vec3 cn(0, 0, -1);
    auto c = m.AddVertex({{centre, -bulge}, cn, uvOf(centre)});
    for (auto p : outline) {
        // An outline point that falls on the centre has no outward direction; zero makes its
        // normal point straight to -z.
        glm::vec2 out = glm::length(p - centre) > 1e-5f ? glm::normalize(p - centre) : glm::vec2(0);
        // Rim normals lean outwards in step with the bulge. With 0.05 the sideways part is 0.2
        // against 1, about 11 degrees; with 0 the normal is plain -z.
        glm::vec3 n = glm::normalize(glm::vec3(out * (bulge * 4.0f), -1.0f));
        m.AddVertex({{p, 0}, n, uvOf(p)});
    }
    const auto count = static_cast<std::uint32_t>(outline.size());
    // The modulo joins the last outline point to the first, so the outline must not repeat its
    // start. Every point must also be in plain sight of the centre, or the triangles would
    // overlap.
    for (std::uint32_t i = 0; i < count; ++i) m.AddTriangle(c, c + 1 + i, c + 1 + (i + 1) % count);
    Orient(m);
    return m;
}

// 32 points with the closing one left out, since Fan closes the outline itself.
MeshData Disc() {
    std::vector<glm::vec2> ring;
    for (int i = 0; i < 32; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / 32;
        ring.push_back(0.5f * glm::vec2(std::cos(a), std::sin(a)));
    }
    return Fan(ring, {0, 0}, 0.0f);
}

MeshData Leaf() {
    std::vector<glm::vec2> outline;
    for (int i = 0; i <= 12; ++i) {  // right edge bottom to tip, then the left edge back
        float t = static_cast<float>(i) / 12;
        // The sine brings the width to zero at base and tip, and the second factor narrows the
        // upper half. At t = 0.5 the half width is 0.22 * 0.85 = 0.187.
        outline.push_back({0.22f * std::sin(kPi * t) * (1.0f - 0.3f * t), t});
    }
    // Runs from 11 down to 1, because the tip and the base are already in the outline from the
    // right edge.
    for (int i = 11; i >= 1; --i) {
        float t = static_cast<float>(i) / 12;
        outline.push_back({-0.22f * std::sin(kPi * t) * (1.0f - 0.3f * t), t});
    }
    return Fan(outline, {0, 0.4f}, 0.05f);
}

MeshData Wing() {
    std::vector<glm::vec2> outline;
    for (int i = 0; i < 24; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / 24;
        float x = 0.5f + 0.5f * std::cos(a);
        // The half width is 0.22 at x = 1 and 0.077 at x = 0, but the sine below still closes both
        // ends to a point on the axis.
        float w = 0.22f * (0.35f + 0.65f * x);  // wider towards the tip
        outline.push_back({x, w * std::sin(a)});
    }
    return Fan(outline, {0.5f, 0}, 0.0f);
}

MeshData Flower() {
    MeshData m;
    MeshData petal = Leaf();
    for (int i = 0; i < 5; ++i) {
        glm::mat4 t =
            glm::rotate(glm::mat4(1.0f), 2.0f * kPi * static_cast<float>(i) / 5, glm::vec3(0, 0, 1));
        // The scale is multiplied on the right, so it acts first: the petal is made half as long
        // and wider, then turned in steps of 72 degrees. Its base is at the origin and stays
        // there. No Orient is needed, as the leaf is already wound and turning or positive scaling
        // keeps that.
        t = glm::scale(t, glm::vec3(1.6f, 0.5f, 1.0f));
        m.Append(petal, t);
    }
    return m;
}

MeshData Crown() {
    MeshData m;
    const int points = 5, steps = points * 2;
    for (int i = 0; i <= steps; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / steps;
        glm::vec3 n(std::cos(a), 0.15f, std::sin(a));
        // Even steps are the points and odd ones the dips, ten steps for five points. Step 10 is
        // even like step 0, so the seam closes at the same height.
        float top = (i % 2 == 0) ? 1.0f : 0.45f;
        m.vertices.push_back({{0.5f * std::cos(a), 0.0f, 0.5f * std::sin(a)},
                              glm::normalize(n),
                              {static_cast<float>(i) / steps, 0}});
        m.vertices.push_back({{0.5f * std::cos(a), top, 0.5f * std::sin(a)},
                              glm::normalize(n),
                              {static_cast<float>(i) / steps, 1}});
    }
    // Each step added a bottom and a top vertex, so a is the bottom, a + 1 the top, and a + 2 and
    // a + 3 the next pair. The band has outward faces alone; its inside shows when culling is off.
    for (int i = 0; i < steps; ++i) {
        auto a = static_cast<std::uint32_t>(i * 2);
        m.AddTriangle(a, a + 1, a + 3);
        m.AddTriangle(a, a + 3, a + 2);
    }
    Orient(m);
    return m;
}

// A blade seen mostly from the front (-z): a tapered strip folded along its middle so that its
// halves catch the light differently. Darker at the root, lighter and warmer at the tip.
MeshData Blade(float width, float bend, float sCurve, int rows) {
    MeshData m;
    for (int i = 0; i <= rows; ++i) {
        float t = static_cast<float>(i) / rows;
        // The width falls to zero at t = 1, so the three vertices of the last row meet in the tip.
        // At the root a width of 0.12 gives a half width of 0.06 + 0.004 = 0.064.
        float w = width * std::pow(1.0f - t, 0.7f) * 0.5f + 0.004f * (1.0f - t);
        // Both terms are zero at the root, which keeps the blade on its origin. The bend grows to
        // its full value at the tip, while the sine peaks half way. For bend -0.06 and sCurve
        // 0.10, x is 0.035 at the middle and -0.06 at the tip.
        float x = bend * t * t + sCurve * std::sin(t * kPi) * 0.5f;
        // The same 0.6 appears in the side normals below: a half that runs w across and 0.6 w
        // forward is perpendicular to (-0.6, 0, -1). Change them together.
        float fold = w * 0.6f;
        float shade = 0.55f + 0.45f * t;
        glm::vec4 col(shade, shade + 0.03f * t, shade * (1.0f - 0.12f * t), 1.0f);
        m.vertices.push_back({{x - w, t, 0}, glm::normalize(glm::vec3(-0.6f, 0, -1)), {0, t}, col});
        m.vertices.push_back({{x, t, -fold}, {0, 0, -1}, {0.5f, t}, col});
        m.vertices.push_back({{x + w, t, 0}, glm::normalize(glm::vec3(0.6f, 0, -1)), {1, t}, col});
    }
    for (int i = 0; i < rows; ++i) {
        // Each row holds left, middle and right; k picks the left or the right half of the strip.
        auto a = static_cast<std::uint32_t>(i * 3);
        for (std::uint32_t k = 0; k < 2; ++k) {
            m.AddTriangle(a + k, a + 3 + k, a + 4 + k);
            m.AddTriangle(a + k, a + 4 + k, a + 1 + k);
        }
    }
    Orient(m);
    return m;
}

using Builder = std::function<MeshData()>;

// The table is made on the first call and not changed afterwards, so references into it and views
// of its keys stay valid. The transparent comparator allows lookup by string_view without building
// a string.
const std::map<std::string, Builder, std::less<>>& Builders() {
    static const std::map<std::string, Builder, std::less<>> builders = {
        {"Box", Box},
        {"RoundedBox", [] { return RoundedBox(0.12f, 6); }},
        {"Sphere", [] { return Sphere(0.0f, 16, 24); }},
        {"Hemisphere", Hemisphere},
        {"Capsule", Capsule},
        {"Cylinder", [] { return Cylinder(24); }},
        {"Cone", Cone},
        {"Torus", Torus},
        {"Prism", Prism},
        {"Quad", Quad},
        {"Disc", Disc},
        {"Ribbon", Ribbon},
        {"GrassBlade", [] { return Blade(0.12f, 0.10f, 0.0f, 8); }},
        {"GrassBlade2", [] { return Blade(0.16f, 0.22f, 0.0f, 8); }},
        {"GrassBlade3", [] { return Blade(0.09f, -0.06f, 0.10f, 8); }},
        {"Leaf", Leaf},
        {"Wing", Wing},
        {"Flower", Flower},
        {"Crown", Crown},
    };
    return builders;
}

}  // namespace

// Gives the mesh of that name, building it on the first request, or nullptr for a name without a
// builder. Failed lookups are not stored. The meshes are held by pointer in a static map that
// drops none, so callers may keep the result. The map is filled without a lock, so calls must not
// overlap between threads.
const MeshData* MeshLibrary::Find(std::string_view name) {
    static std::map<std::string, std::unique_ptr<MeshData>, std::less<>> built;
    if (auto it = built.find(name); it != built.end()) return it->second.get();
    auto b = Builders().find(name);
    if (b == Builders().end()) return nullptr;
    auto mesh = std::make_unique<MeshData>(b->second());
    // Taken before the move, which leaves mesh empty.
    const MeshData* raw = mesh.get();
    built.emplace(std::string(name), std::move(mesh));
    return raw;
}

// The views point at the static table's own keys, so they outlive the returned vector. They come
// in the map's sorted order.
std::vector<std::string_view> MeshLibrary::Names() {
    std::vector<std::string_view> out;
    for (const auto& [name, fn] : Builders()) out.push_back(name);
    return out;
}

}  // namespace Engine
