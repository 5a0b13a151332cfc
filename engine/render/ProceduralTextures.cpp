/*
 * Draws the small built-in pictures in code. Each one is a function from a point in the square
 * -1..1 to a colour, listed in a table with its name and size. Make finds the entry and has Paint
 * call the function once per pixel. Nothing is cached here, so each call to Make paints the
 * picture again.
 */
#include "engine/render/ProceduralTextures.h"

#include <stb/stb_perlin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

namespace Engine {
namespace {

using Shader = std::function<glm::vec4(glm::vec2 p)>;  // p in -1..1, y up; returns straight RGBA

// Samples at pixel centres: for a size of 64 the first pixel of the top row is at (-0.984, 0.984).
// The clamp keeps the rounded value within 0..255, so a shade function may overshoot.
ImageRgba Paint(int size, const Shader& shade) {
    ImageRgba img = ImageRgba::Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            glm::vec2 p((x + 0.5f) / size * 2.0f - 1.0f, 1.0f - (y + 0.5f) / size * 2.0f);
            glm::vec4 c = glm::clamp(shade(p), 0.0f, 1.0f);
            std::uint8_t* px = img.At(x, y);
            for (int k = 0; k < 4; ++k) px[k] = static_cast<std::uint8_t>(std::lround(c[k] * 255.0f));
        }
    return img;
}

// Smooth step from 0 at e0 to 1 at e1, flat at both ends. The two edges must differ.
float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

glm::vec4 Glow(glm::vec2 p) {
    float r = glm::length(p);
    // The exponential alone would still be about 0.007 at r = 1; the second factor takes it to
    // zero there, so no square edge shows.
    float a = std::exp(-r * r * 5.0f) * (1.0f - Smooth(0.85f, 1.0f, r));
    return {1, 1, 1, a};
}

glm::vec4 SoftDot(glm::vec2 p) {
    float r = glm::length(p);
    return {1, 1, 1, 1.0f - Smooth(0.8f, 1.0f, r)};
}

// A fluffy fringe: many short tufts at the rim (radius wobbling at several frequencies) and fine
// strands running outwards. The middle is clear, so the shaded body the fur dresses shows through
// and whatever sits on it (eyes) is never covered.
glm::vec4 Fur(glm::vec2 p) {
    float r = glm::length(p);
    float a = std::atan2(p.y, p.x);
    // The wave counts are whole numbers, so the pattern meets itself where atan2 jumps from pi to
    // -pi. The noise is sampled on a circle for the same reason.
    float tufts = 0.022f * std::sin(a * 31.0f) + 0.018f * std::sin(a * 47.0f + 1.3f) +
                  0.014f * std::sin(a * 73.0f + 0.4f) +
                  0.02f * stb_perlin_noise3(std::cos(a) * 3.0f, std::sin(a) * 3.0f, 0.2f, 0, 0, 0);
    float edge = 0.84f + tufts;
    // Fades out at the rim and in from the middle. With no tuft the fur is opaque from 0.68 to
    // 0.75 and gone at 0.87.
    float alpha = (1.0f - Smooth(edge - 0.09f, edge + 0.03f, r)) * Smooth(0.50f, 0.68f, r);
    float fine = stb_perlin_noise3(std::cos(a) * 40.0f, std::sin(a) * 40.0f, r * 3.0f, 0, 0, 0);
    float strands = glm::mix(1.0f, 0.86f + 0.14f * fine, Smooth(0.45f, edge, r));
    // Brighter towards the upper left and darker towards the rim.
    float light = 0.86f + 0.22f * glm::dot(glm::normalize(glm::vec2(-1, 1)), p) - 0.18f * r * r;
    float shade = std::clamp(light * strands, 0.0f, 1.0f);
    return {shade, shade, shade, alpha};
}

glm::vec4 Shadow(glm::vec2 p) {
    float r = glm::length(p);
    return {0, 0, 0, 0.55f * (1.0f - Smooth(0.2f, 1.0f, r))};
}

glm::vec4 Sparkle(glm::vec2 p) {
    float ax = std::abs(p.x), ay = std::abs(p.y);
    // Each arm is thin across its axis and fades linearly to zero at the border.
    float star = std::max(std::exp(-ax * 14.0f) * (1.0f - ay), std::exp(-ay * 14.0f) * (1.0f - ax));
    float core = std::exp(-glm::dot(p, p) * 18.0f);
    // Star and core are both 1 at the centre, so the sum needs the clamp.
    return {1, 1, 1, std::clamp(star + core, 0.0f, 1.0f)};
}

glm::vec4 Puff(glm::vec2 p) {
    float n = stb_perlin_fbm_noise3(p.x * 2.2f, p.y * 2.2f, 0.3f, 2.0f, 0.5f, 4);
    // Noise shifts the radius before the fade, which makes the rim lumpy instead of round.
    float r = glm::length(p) + n * 0.25f;
    float a = 1.0f - Smooth(0.45f, 0.9f, r);
    float shade = 0.85f + 0.15f * p.y;
    return {shade, shade, shade, a};
}

glm::vec4 Sheen(glm::vec2 p) {
    // Depends on y alone, so it is uniform along x and can be stretched to any length.
    float across = std::abs(p.y);
    float core = std::exp(-across * across * 30.0f);
    float body = 1.0f - Smooth(0.55f, 1.0f, across);
    float v = 0.78f + 0.22f * core;
    return {v, v, v, std::max(body * 0.85f, core)};
}

glm::vec4 Stripes(glm::vec2 p) {
    // Four full waves across the width, so the left and right borders match when the picture
    // repeats.
    float s = 0.5f + 0.5f * std::sin(p.x * glm::pi<float>() * 4.0f);
    float v = 0.9f + 0.1f * Smooth(0.3f, 0.7f, s);
    return {v, v, v, 1};
}

glm::vec4 Noise(glm::vec2 p) {
    float n = stb_perlin_fbm_noise3(p.x * 4.0f, p.y * 4.0f, 0.7f, 2.0f, 0.5f, 5);
    float v = 0.85f + 0.15f * n;
    return {v, v, v, 1};
}

struct Entry {
    std::string_view name;
    int size;
    glm::vec4 (*shade)(glm::vec2);
};

// The count must match the rows: one row short would leave a blank entry with a null function.
constexpr std::array<Entry, 10> kEntries = {{
    {"Glow", 128, Glow},
    {"SoftDot", 64, SoftDot},
    {"Fur", 256, Fur},
    {"Shadow", 64, Shadow},
    {"Sparkle", 64, Sparkle},
    {"Puff", 128, Puff},
    {"Sheen", 32, Sheen},
    {"Stripes", 128, Stripes},
    {"Noise", 128, Noise},
    {"White", 1, [](glm::vec2) { return glm::vec4(1.0f); }},
}};

}  // namespace

// An unknown name gives a picture for which Empty() is true.
ImageRgba ProceduralTextures::Make(std::string_view name) {
    for (const auto& e : kEntries)
        if (e.name == name) return Paint(e.size, e.shade);
    return {};
}

bool ProceduralTextures::Has(std::string_view name) {
    return std::any_of(kEntries.begin(), kEntries.end(), [&](const Entry& e) { return e.name == name; });
}

}  // namespace Engine
