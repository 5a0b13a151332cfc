// ImageRgba: an 8-bit RGBA picture on the CPU (rows top to bottom), and reading one from a PNG.
// Sizes are bounded so a broken or hostile file cannot ask for gigabytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

struct ImageRgba {
    static constexpr int kMaxSide = 4096;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* At(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    static ImageRgba Blank(int width, int height);
};

// Reads a PNG (or any format stb_image knows) as RGBA; false with the reason in error.
bool LoadImageFile(const std::string& path, ImageRgba& out, std::string& error);
// Writes RGBA as PNG; rows top to bottom.
bool SavePng(const std::string& path, const ImageRgba& image, std::string& error);

}  // namespace Engine
