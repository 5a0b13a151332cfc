/*
 * Reads a picture file into 8-bit RGBA, writes one out as PNG and makes zero-filled pictures;
 * loading and saving report failure as false plus a text.
 */
#include "engine/render/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace Engine {

ImageRgba ImageRgba::Blank(int width, int height) {
    ImageRgba img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return img;
}

bool LoadImageFile(const std::string& path, ImageRgba& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // stbi_info reads just the header, so the size limit is checked before stbi_load allocates and
    // decodes the pixels.
    if (!stbi_info(path.c_str(), &w, &h, &channels)) {
        error = "cannot read the picture " + path;
        return false;
    }
    if (w <= 0 || h <= 0 || w > ImageRgba::kMaxSide || h > ImageRgba::kMaxSide) {
        error = "the picture " + path + " is larger than " + std::to_string(ImageRgba::kMaxSide) + " pixels";
        return false;
    }
    // Asking for 4 channels makes stb expand grey or RGB files, so the buffer holds w * h * 4
    // bytes, the size Blank allocates.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        error = "cannot decode the picture " + path + ": " + stbi_failure_reason();
        return false;
    }
    out = ImageRgba::Blank(w, h);
    std::memcpy(out.pixels.data(), data, out.pixels.size());
    stbi_image_free(data);
    return true;
}

bool SavePng(const std::string& path, const ImageRgba& image, std::string& error) {
    // This flag is global in stb_image_write, so it is set before each write.
    stbi_flip_vertically_on_write(0);
    if (image.Empty() ||
        !stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace Engine
