// wispmarsh-artgen: writes the game's generated art into the content folder - the interface's
// sprites (PNG, with nine-slice borders beside them), a contact sheet of them for review, and the
// main menu's scenery as a prefab, and the tutorial video and the house ad's promotional clip as
// animated in-engine clips.
// Everything is drawn from code, so changing the look is changing this program and running it:
//
//   wispmarsh-artgen --content content --sheet docs/ui-sprites.png
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/Image.h"
#include "tools/artgen/HouseAdClip.h"
#include "tools/artgen/Sets.h"
#include "tools/artgen/TutorialClip.h"
#include "tools/artgen/UiSprites.h"
#include "tools/artgen/VectorPainter.h"

namespace {

bool WriteSprites(const std::filesystem::path& content, const std::vector<ArtGen::SpriteArt>& sprites) {
    const std::filesystem::path dir = content / "UI" / "Sprites";
    std::filesystem::create_directories(dir);
    for (const auto& s : sprites) {
        std::string error;
        if (!Engine::SavePng((dir / (s.name + ".png")).string(), s.picture, error)) {
            std::fprintf(stderr, "wispmarsh-artgen: %s\n", error.c_str());
            return false;
        }
        const auto meta = dir / (s.name + ".json");
        if (s.border != glm::vec4(0.0f)) {
            std::ofstream out(meta);
            out << "{\"border\": [" << s.border.x << ", " << s.border.y << ", " << s.border.z << ", "
                << s.border.w << "]}\n";
        } else {
            std::filesystem::remove(meta);
        }
    }
    return true;
}

// Every sprite on a tile, tinted the way the interface uses them, on a cream page.
Engine::ImageRgba ContactSheet(const std::vector<ArtGen::SpriteArt>& sprites) {
    const int tile = 96, columns = 8;
    const int rows = static_cast<int>((sprites.size() + columns - 1) / columns);
    Engine::ImageRgba sheet = Engine::ImageRgba::Blank(tile * columns, tile * rows);
    const glm::vec4 page(0.99f, 0.96f, 0.88f, 1), green(0.36f, 0.68f, 0.25f, 1), ink(0.25f, 0.32f, 0.22f, 1);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            for (int k = 0; k < 4; ++k) sheet.At(x, y)[k] = static_cast<std::uint8_t>(page[k] * 255);
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const auto& pic = sprites[i].picture;
        const int ox = static_cast<int>(i % columns) * tile + 8,
                  oy = static_cast<int>(i / columns) * tile + 8;
        const int inner = tile - 16;
        const glm::vec4 tint = sprites[i].name.rfind("Icon", 0) == 0     ? ink
                               : sprites[i].name.rfind("Button", 0) == 0 ? green
                                                                         : glm::vec4(1);
        for (int y = 0; y < inner; ++y)
            for (int x = 0; x < inner; ++x) {
                const std::uint8_t* src = pic.At(x * pic.width / inner, y * pic.height / inner);
                std::uint8_t* dst = sheet.At(ox + x, oy + y);
                float a = src[3] / 255.0f;
                for (int k = 0; k < 3; ++k) {
                    float c = src[k] / 255.0f * tint[k];
                    dst[k] = static_cast<std::uint8_t>((c * a + dst[k] / 255.0f * (1 - a)) * 255);
                }
            }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path content = "content";
    std::string sheet;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--content" && i + 1 < argc)
            content = argv[++i];
        else if (a == "--sheet" && i + 1 < argc)
            sheet = argv[++i];
        else {
            std::fprintf(stderr, "usage: wispmarsh-artgen [--content DIR] [--sheet FILE.png]\n");
            return 2;
        }
    }
    const auto sprites = ArtGen::MakeUiSprites();
    if (!WriteSprites(content, sprites)) return 1;
    std::printf("wispmarsh-artgen: %zu interface sprites in %s\n", sprites.size(),
                (content / "UI" / "Sprites").c_str());
    {
        const auto dir = content / "Art";
        std::filesystem::create_directories(dir);
        std::ofstream out(dir / "MainMenuSet.json");
        out << ArtGen::MainMenuSet().dump(1) << "\n";
        std::printf("wispmarsh-artgen: the main menu's set in %s\n", (dir / "MainMenuSet.json").c_str());
    }
    ArtGen::WriteVideoClip(content, "Tutorial", ArtGen::MakeTutorialClip(), "the tutorial video");
    ArtGen::WriteVideoClip(content, "HouseAd", ArtGen::MakeHouseAdClip(), "the house ad video");
    if (!sheet.empty()) {
        std::string error;
        if (!Engine::SavePng(sheet, ContactSheet(sprites), error)) {
            std::fprintf(stderr, "wispmarsh-artgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
