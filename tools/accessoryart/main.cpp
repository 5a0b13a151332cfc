// wispmarsh-accessoryart: writes the accessories' art into the content folder - each accessory's
// model as a prefab ("Accessories/<Name>", the table's menuModel) and its picture, drawn from that
// same model ("UI/Accessories/<Name>.png", the table's picture; "no accessory" gets a sign of its
// own) - and the spider selector's
// portraits, drawn from the menu spiders ("UI/Spiders/<Type>.png"), with a contact sheet for review:
//
//   wispmarsh-accessoryart --content content --sheet docs/accessories.png
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/Content.h"
#include "engine/render/Image.h"
#include "engine/scene/SceneTypes.h"
#include "tools/accessoryart/AccessoryModels.h"
#include "tools/accessoryart/IconPainter.h"

namespace {

// ContactSheet reads this many pixels each way from every picture it gets, so whatever goes on the
// sheet has to be drawn at this size.
constexpr int kIconSize = 128;
constexpr int kPortraitSize = 192;
constexpr const char* kSpiderTypes[] = {"Vanilla", "Friendly", "Catchy", "Challenge", "King", "Zombie"};

// The subtree of that name, with only its meshes: the painter needs nothing else, and the game's
// own components are unknown to this tool.
nlohmann::json MeshesOf(const nlohmann::json& node, const std::string& name, bool inside = false) {
    const bool here = inside || node.value("name", "") == name;
    if (here) {
        // Copying the whole node keeps its transform and other fields, without which the meshes
        // would land in the wrong place. Only components and children are then replaced by
        // filtered lists.
        nlohmann::json out = node;
        nlohmann::json components = nlohmann::json::array();
        for (const auto& c : node.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "MeshRenderer") components.push_back(c);
        out["components"] = components;
        nlohmann::json children = nlohmann::json::array();
        for (const auto& child : node.value("children", nlohmann::json::array()))
            children.push_back(MeshesOf(child, name, true));
        out["children"] = children;
        return out;
    }
    for (const auto& child : node.value("children", nlohmann::json::array())) {
        nlohmann::json found = MeshesOf(child, name);
        if (!found.is_null()) return found;
    }
    return nullptr;
}

// Stops at the first spider that fails, after reporting it, and leaves the portraits already
// written in place. Exceptions derived from std::exception end here, so the caller only has to
// test the result.
bool WritePortraits(const std::filesystem::path& content, std::vector<Engine::ImageRgba>& sheet) {
    const auto dir = content / "UI" / "Spiders";
    std::filesystem::create_directories(dir);
    for (const char* type : kSpiderTypes) {
        const auto file =
            content / "Spiders" / "MainMenu" / (std::string("MainMenuSpider_") + type + ".json");
        try {
            // A file that cannot be opened reads as empty input, which the parser rejects with an
            // exception, so a missing spider ends up in the catch below.
            const nlohmann::json spider = nlohmann::json::parse(std::ifstream(file));
            const nlohmann::json model = MeshesOf(spider, "SpiderModel");
            if (model.is_null()) throw std::runtime_error("no SpiderModel");
            const Engine::ImageRgba portrait =
                AccessoryArt::PaintIcon(*Engine::Content::BuildNode(model, file.string()), kPortraitSize);
            std::string error;
            if (!Engine::SavePng((dir / (std::string(type) + ".png")).string(), portrait, error))
                throw std::runtime_error(error);
            // Drawn a second time at icon size, because the saved portrait is 192 pixels wide and
            // would not fit a tile.
            sheet.push_back(
                AccessoryArt::PaintIcon(*Engine::Content::BuildNode(model, file.string()), kIconSize));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "wispmarsh-accessoryart: %s: %s\n", file.c_str(), e.what());
            return false;
        }
    }
    return true;
}

// Every picture on a cream tile, six to a row.
Engine::ImageRgba ContactSheet(const std::vector<Engine::ImageRgba>& icons) {
    const int tile = kIconSize + 16, columns = 6;
    // Rounds up, so a partly filled row gets its space: 7 pictures give (7 + 5) / 6 = 2 rows.
    const int rows = static_cast<int>((icons.size() + columns - 1) / columns);
    Engine::ImageRgba sheet = Engine::ImageRgba::Blank(tile * columns, tile * std::max(rows, 1));
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            std::uint8_t* p = sheet.At(x, y);
            p[0] = 252, p[1] = 245, p[2] = 224, p[3] = 255;
        }
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // The 16 extra pixels of a tile are split into a margin of 8 on each side. Picture 7 goes
        // to column 1, row 1, and starts at 144 + 8 = 152 both ways.
        const int ox = static_cast<int>(i % columns) * tile + 8,
                  oy = static_cast<int>(i / columns) * tile + 8;
        for (int y = 0; y < kIconSize; ++y)
            for (int x = 0; x < kIconSize; ++x) {
                const std::uint8_t* src = icons[i].At(x, y);
                std::uint8_t* dst = sheet.At(ox + x, oy + y);
                // The icon's colours are not premultiplied, so they are weighted by alpha here.
                // The tile below is opaque and its own alpha is left at 255.
                const float a = src[3] / 255.0f;
                for (int k = 0; k < 3; ++k)
                    dst[k] = static_cast<std::uint8_t>(static_cast<float>(src[k]) * a +
                                                       static_cast<float>(dst[k]) * (1 - a));
            }
    }
    return sheet;
}

}  // namespace

// Returns 2 for a bad command line, 1 when a picture or model fails, and 0 when the run completes.
int main(int argc, char** argv) {
    std::filesystem::path content = "content";
    std::string sheet;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The check on argc makes a flag without its value fall through to the usage message
        // instead of reading past the arguments.
        if (a == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (a == "--sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else {
            std::fprintf(stderr, "usage: wispmarsh-accessoryart [--content DIR] [--sheet FILE.png]\n");
            return 2;
        }
    }
    // Has to come before the first BuildNode, since the prefabs name their components by type,
    // such as "MeshRenderer".
    Engine::RegisterSceneTypes();
    const auto models = content / "Accessories";
    const auto pictures = content / "UI" / "Accessories";
    std::filesystem::create_directories(models);
    std::filesystem::create_directories(pictures);
    std::vector<Engine::ImageRgba> icons;
    {
        // Drawn first, so it takes the first place on the contact sheet. Only its picture is
        // saved; no prefab file is written for it.
        const AccessoryArt::Model& sign = AccessoryArt::NoAccessorySign();
        std::string error;
        icons.push_back(AccessoryArt::PaintIcon(
            *Engine::Content::BuildNode(AccessoryArt::Prefab(sign), sign.name), kIconSize));
        if (!Engine::SavePng((pictures / (sign.name + ".png")).string(), icons.back(), error)) {
            std::fprintf(stderr, "wispmarsh-accessoryart: %s\n", error.c_str());
            return 1;
        }
    }
    for (const AccessoryArt::Model& model : AccessoryArt::Models()) {
        // The same JSON value is written to the file and built into the node, so the picture shows
        // what the prefab describes.
        const nlohmann::json prefab = AccessoryArt::Prefab(model);
        std::ofstream(models / (model.name + ".json")) << prefab.dump(1) << "\n";
        // Declared outside the try block because the node is still needed for painting after it.
        std::shared_ptr<Engine::Node> node;
        try {
            node = Engine::Content::BuildNode(prefab, model.name);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "wispmarsh-accessoryart: %s: %s\n", model.name.c_str(), e.what());
            return 1;
        }
        icons.push_back(AccessoryArt::PaintIcon(*node, kIconSize));
        std::string error;
        if (!Engine::SavePng((pictures / (model.name + ".png")).string(), icons.back(), error)) {
            std::fprintf(stderr, "wispmarsh-accessoryart: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("wispmarsh-accessoryart: %zu accessory models in %s, their pictures in %s\n",
                AccessoryArt::Models().size(), models.c_str(), pictures.c_str());
    // Runs after the accessories, so the portraits come last on the sheet. A failure here also
    // means that no sheet is written.
    if (!WritePortraits(content, icons)) return 1;
    if (!sheet.empty()) {
        std::string error;
        if (!Engine::SavePng(sheet, ContactSheet(icons), error)) {
            std::fprintf(stderr, "wispmarsh-accessoryart: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
