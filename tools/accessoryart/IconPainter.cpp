/*
 * Renders a node tree to an icon on the CPU in passes that feed one another. Collect flattens the
 * tree into view-space triangles, whose bounds set a single scale. The triangles are then filled
 * into oversampled depth and colour buffers, with Shade lighting each sample that wins the depth
 * test. Averaging the samples gives colour and alpha per pixel, and the shadow is blurred from
 * that finished alpha, so it has to come last.
 */
#include "tools/accessoryart/IconPainter.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <vector>

#include "engine/render/MeshLibrary.h"
#include "engine/scene/MeshRenderer.h"

namespace AccessoryArt {

namespace {

constexpr int kSamples = 4;            // per pixel and axis
constexpr float kFill = 0.84f;         // share of the picture the model spans
constexpr float kYawDegrees = -22.0f;  // turns the model's left side a little towards the viewer
// Negative pitch brings the top of the model towards the viewer, which shows it a little from
// above.
constexpr float kPitchDegrees = -18.0f;

struct Vertex {
    glm::vec3 position;  // view space: x right, y up, z away from the viewer
    glm::vec3 normal;
};

struct Triangle {
    Vertex v[3];
    glm::vec3 color;
    float gloss = 0;
    bool unlit = false;
};

// Recurses with an unchanged view, because WorldMatrix already includes the parents. A renderer
// whose mesh is unknown is skipped, but the node's other renderers and its children are still
// visited.
void Collect(const Engine::Node& node, const glm::mat4& view, std::vector<Triangle>& out) {
    for (const Engine::MeshRenderer* renderer : node.GetComponents<Engine::MeshRenderer>()) {
        const Engine::MeshData* mesh = Engine::MeshLibrary::Find(renderer->mesh);
        if (!mesh) continue;
        const glm::mat4 toView = view * node.WorldMatrix();
        // Parts are scaled unevenly, such as discs with a y scale of 0.06, and the plain matrix
        // would tilt their normals off the surface. The inverse transpose keeps them
        // perpendicular, but needs a scale that is not zero on any axis.
        const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(toView)));
        glm::vec4 color = renderer->color;
        float gloss = 0;
        bool unlit = false;
        if (renderer->material) {
            color *= renderer->material->color;
            gloss = renderer->material->gloss;
            unlit = renderer->material->unlit;
        }
        // Testing i + 2 drops an incomplete last triple and copes with an empty list, where size()
        // - 2 would wrap round.
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const Engine::MeshVertex& mv = mesh->vertices[mesh->indices[i + static_cast<std::size_t>(k)]];
                t.v[k].position = glm::vec3(toView * glm::vec4(mv.position, 1.0f));
                t.v[k].normal = glm::normalize(normals * mv.normal);
            }
            t.color = glm::vec3(color);
            t.gloss = gloss;
            t.unlit = unlit;
            out.push_back(t);
        }
    }
    for (const auto& child : node.Children()) Collect(*child, view, out);
}

glm::vec3 Shade(const Triangle& t, glm::vec3 normal) {
    if (t.unlit) return t.color;
    // Flat shapes seen from behind face the viewer all the same.
    if (normal.z > 0) normal = -normal;
    const glm::vec3 light = glm::normalize(glm::vec3(-0.5f, 0.75f, -0.45f));
    // The viewer's direction is the same for every point because the projection has no
    // perspective, so one half vector serves the whole picture.
    const glm::vec3 half = glm::normalize(light + glm::vec3(0, 0, -1));
    const float diffuse = std::max(0.0f, glm::dot(normal, light));
    const float specular = t.gloss * std::pow(std::max(0.0f, glm::dot(normal, half)), 40.0f);
    const float rim = 0.22f * std::pow(1.0f - std::abs(normal.z), 3.0f);
    return t.color * (0.5f + 0.6f * diffuse) + glm::vec3(specular) + rim * glm::vec3(1.0f, 0.9f, 0.7f);
}

// Twice the signed area of a, b, p; the sign tells on which side of the line from a to b the point
// lies. For (0,0), (4,0), (0,2) it is 8.
float EdgeFunction(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

Engine::ImageRgba PaintIcon(const Engine::Node& model, int size) {
    // The rightmost matrix acts first: the model is turned about its own vertical axis, then
    // tipped about the picture's horizontal one.
    const glm::mat4 view = glm::rotate(glm::mat4(1.0f), glm::radians(kPitchDegrees), glm::vec3(1, 0, 0)) *
                           glm::rotate(glm::mat4(1.0f), glm::radians(kYawDegrees), glm::vec3(0, 1, 0));
    std::vector<Triangle> triangles;
    Collect(model, view, triangles);

    Engine::ImageRgba icon = Engine::ImageRgba::Blank(size, size);
    if (triangles.empty()) return icon;
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Triangle& t : triangles)
        for (const Vertex& v : t.v) {
            lo = glm::min(lo, glm::vec2(v.position));
            hi = glm::max(hi, glm::vec2(v.position));
        }
    const int n = size * kSamples;
    const glm::vec2 extent = glm::max(hi - lo, glm::vec2(1e-4f));
    // The longer side decides for both axes, which keeps the proportions. At size 128 there are
    // 512 samples across, so a model 2 units wide spans 430 of them at a scale of 215.
    const float scale = static_cast<float>(n) * kFill / std::max(extent.x, extent.y);
    const glm::vec2 centre = (lo + hi) * 0.5f;
    auto toSamples = [&](glm::vec3 p) {
        // Picture rows run downwards.
        return glm::vec2((p.x - centre.x) * scale + static_cast<float>(n) * 0.5f,
                         static_cast<float>(n) * 0.5f - (p.y - centre.y) * scale);
    };

    // The largest float also marks a sample that no triangle has covered, and the averaging below
    // tests for exactly that value.
    std::vector<float> depth(static_cast<std::size_t>(n) * static_cast<std::size_t>(n),
                             std::numeric_limits<float>::max());
    std::vector<glm::vec3> color(depth.size(), glm::vec3(0.0f));
    for (const Triangle& t : triangles) {
        const glm::vec2 a = toSamples(t.v[0].position), b = toSamples(t.v[1].position),
                        c = toSamples(t.v[2].position);
        const float area = EdgeFunction(a, b, c);
        if (std::abs(area) < 1e-6f) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                // Dividing by the signed area makes all three weights positive inside the triangle
                // whichever way it winds. They add up to 1, so they can blend depth and normals
                // directly.
                const float w0 = EdgeFunction(b, c, p) / area, w1 = EdgeFunction(c, a, p) / area,
                            w2 = EdgeFunction(a, b, p) / area;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const float z = w0 * t.v[0].position.z + w1 * t.v[1].position.z + w2 * t.v[2].position.z;
                const std::size_t at =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
                if (z >= depth[at]) continue;
                depth[at] = z;
                const glm::vec3 normal =
                    glm::normalize(w0 * t.v[0].normal + w1 * t.v[1].normal + w2 * t.v[2].normal);
                // Clamped before averaging, so one very bright highlight sample counts no more
                // than white in its pixel.
                color[at] = glm::clamp(Shade(t, normal), glm::vec3(0.0f), glm::vec3(1.0f));
            }
    }

    // Down to pixels: the share of covered samples is the alpha.
    std::vector<float> alpha(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0.0f);
    std::vector<glm::vec3> rgb(alpha.size(), glm::vec3(0.0f));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            glm::vec3 sum(0.0f);
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const std::size_t at =
                        static_cast<std::size_t>(y * kSamples + sy) * static_cast<std::size_t>(n) +
                        static_cast<std::size_t>(x * kSamples + sx);
                    if (depth[at] == std::numeric_limits<float>::max()) continue;
                    sum += color[at];
                    ++covered;
                }
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
            alpha[at] = static_cast<float>(covered) / (kSamples * kSamples);
            // Divides by the covered samples and not by all 16, otherwise edges would darken
            // towards black. With 4 of 16 covered the pixel keeps its full colour at alpha 0.25.
            if (covered > 0) rgb[at] = sum / static_cast<float>(covered);
        }

    // A soft shadow a little below the shape, under it.
    const int radius = std::max(1, size / 40), drop = std::max(1, size / 32);
    const glm::vec3 shadowColor(0.1f, 0.12f, 0.06f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float shadow = 0;
            int count = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Reading from drop rows higher up moves the shadow down. Neighbours outside
                    // the picture still count as empty, so the shadow fades at the border.
                    const int sx = x + dx, sy = y + dy - drop;
                    ++count;
                    if (sx < 0 || sy < 0 || sx >= size || sy >= size) continue;
                    shadow += alpha[static_cast<std::size_t>(sy) * static_cast<std::size_t>(size) +
                                    static_cast<std::size_t>(sx)];
                }
            shadow = 0.35f * shadow / static_cast<float>(count);
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
            const float a = alpha[at];
            const float outA = a + shadow * (1.0f - a);
            glm::vec3 out(0.0f);
            // The model lies over the shadow, and dividing by the joint alpha gives a colour that
            // is not premultiplied. With a = 0.5 and shadow = 0.2, outA is 0.6 and the model's
            // share of the colour is 0.5 / 0.6. The test avoids dividing by zero on empty pixels.
            if (outA > 0) out = (rgb[at] * a + shadowColor * shadow * (1.0f - a)) / outA;
            std::uint8_t* px = icon.At(x, y);
            for (int k = 0; k < 3; ++k)
                px[k] = static_cast<std::uint8_t>(std::lround(glm::clamp(out[k], 0.0f, 1.0f) * 255.0f));
            px[3] = static_cast<std::uint8_t>(std::lround(glm::clamp(outA, 0.0f, 1.0f) * 255.0f));
        }
    return icon;
}

}  // namespace AccessoryArt
