// Content files as the game reads them, with every type the game registers: arbitrary JSON as a
// node (a prefab, or each root of a scene file) and as each configuration asset the shipped
// scenes name. Prefabs named in the input come from the real content folder; the asset under
// test lives in a scratch folder of its own. Either the content loads or it is refused with a
// content error; a tree that loads must copy to the same shape.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "fuzz/LeakScan.h"
#include "game/Registration.h"

namespace {

namespace fs = std::filesystem;

struct AssetField {
    std::string type;   // the component
    std::string field;  // its field naming a configuration asset
};

struct Setup {
    fs::path scratch;
    std::vector<AssetField> assetFields;

    Setup() {
        Engine::Log::SetConsoleEnabled(false);
        Wispmarsh::RegisterTypes();
        std::string pattern = (fs::temp_directory_path() / "wispmarsh-fuzz-content-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        scratch = pattern;
        fs::create_directories(scratch / "Fuzz");
        // The scratch folder first, so the asset under test is found there.
        Engine::Content::SetRoot(scratch);
        Engine::Content::SetExtraRoots({WISPMARSH_CONTENT_DIR});
        for (const auto& scene : fs::directory_iterator(fs::path(WISPMARSH_CONTENT_DIR) / "Scenes")) {
            std::ifstream in(scene.path());
            Collect(Engine::Json::parse(in));
        }
        if (assetFields.empty()) {
            std::fprintf(stderr, "no configuration assets found in the scenes\n");
            std::abort();
        }
    }

    ~Setup() {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Component fields whose value is a path below Config/.
    void Collect(const Engine::Json& j) {
        if (j.is_object()) {
            if (auto type = j.find("type"); type != j.end() && type->is_string()) {
                for (const auto& [key, value] : j.items()) {
                    if (value.is_string() && value.get<std::string>().starts_with("Config/")) {
                        assetFields.push_back({type->get<std::string>(), key});
                    }
                }
            }
        }
        if (j.is_structured()) {
            for (const auto& child : j) Collect(child);
        }
    }
};

size_t Count(const Engine::Node& node, size_t& components) {
    components += node.Components().size();
    size_t nodes = 1;
    for (const auto& child : node.Children()) nodes += Count(*child, components);
    return nodes;
}

void BuildAndCopy(const Engine::Json& j, const std::string& file) {
    std::shared_ptr<Engine::Node> node;
    try {
        node = Engine::Content::BuildNode(j, file);
    } catch (const Engine::ContentError&) {
        return;
    }
    if (!node) return;
    const auto copy = node->Clone();
    size_t components = 0, copiedComponents = 0;
    if (!copy || Count(*node, components) != Count(*copy, copiedComponents) ||
        components != copiedComponents) {
        std::fprintf(stderr, "a loaded tree copies to another shape\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return FuzzLeakScan::OnlyAtExit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const Engine::Json j = Engine::Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;

    if (j.is_object() && j.contains("roots") && j["roots"].is_array()) {
        for (const auto& root : j["roots"]) BuildAndCopy(root, "fuzz-scene.json");
    } else {
        BuildAndCopy(j, "fuzz-prefab.json");
    }

    // The same text as every configuration asset, under a name of its own: loaded assets stay
    // cached (with the real prefabs), and clearing the cache every input would reload those.
    static uint64_t inputs = 0;
    if (inputs % 1000 == 0) Engine::Content::ClearCache();
    const std::string asset = "Fuzz/Asset" + std::to_string(inputs++);
    const fs::path file = setup.scratch / (asset + ".json");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const auto& [type, field] : setup.assetFields) {
        Engine::Json component = Engine::Json::object();
        component["type"] = type;
        component[field] = asset;
        Engine::Json user = Engine::Json::object();
        user["components"] = Engine::Json::array({component});
        BuildAndCopy(user, "fuzz-asset-user.json");
    }
    fs::remove(file);
    return 0;
}
