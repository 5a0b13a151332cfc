// Content: scenes, prefabs and assets as JSON files under the content folder, loaded by path
// without extension ("Scenes/Boot" -> <content>/Scenes/Boot.json).
//
// Node file format (scene files hold {"roots": [node, ...]}, prefab files hold one node):
//   { "name": "MainMenu_UI", "tag": "", "shown": false,
//     "position": [x, y, z], "rotation": [x, y, z] (degrees) or [w, x, y, z], "scale": [x, y, z],
//     "prefab": "UI/Button",             // optional: start from a copy of that prefab
//     "components": [ { "type": "Animator", "controller": "Animations/UI/Screen", ... } ],
//     "children": [ node, ... ] }
// Component entries hold "type" (a registered component name) and values for its fields.
// Node references are paths of names: from the file's first root (scenes: starting with a root
// name), or from the component's own node when they start with "./".
// Errors never crash the game: the loader logs "<file>: <JSON path>: <what was expected>" and the
// load yields nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/ContentError.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class Content {
public:
    // Files larger than this are refused: content is small, and a huge file is a broken one.
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

    static void SetRoot(const std::filesystem::path& root);
    static const std::filesystem::path& Root();
    // Content folder: WISPMARSH_CONTENT, else ./content, else next to the executable's ../content.
    static std::filesystem::path DefaultRoot();
    // Further roots, searched in order when a file is not below Root(): content the build makes
    // (the synthesised sounds) stays out of the source tree.
    static void SetExtraRoots(std::vector<std::filesystem::path> roots);
    static const std::vector<std::filesystem::path>& ExtraRoots();
    // WISPMARSH_GENERATED_CONTENT, else the executable's ../content-generated when it exists.
    static std::vector<std::filesystem::path> DefaultExtraRoots();
    // The file of a resource: the first root that holds <path><extension>. Nothing for a missing
    // file or a path that is not a plain relative path of names.
    static std::optional<std::filesystem::path> Locate(const std::string& path, const std::string& extension);

    // Adds the roots of a scene file to the scene. False (with the error logged) if it fails.
    static bool LoadScene(Scene& scene, const std::string& path);
    // A template tree (not in any scene), cached by path. nullptr (with the error logged) if it fails.
    static std::shared_ptr<Node> LoadPrefab(const std::string& path);
    // A registered record type read from a JSON asset, cached by path. nullptr (logged) on failure.
    template <class T>
    static std::shared_ptr<T> LoadAsset(const std::string& path) {
        return std::static_pointer_cast<T>(LoadAssetOrNull(typeid(T), path));
    }
    static std::shared_ptr<void> LoadAssetOrNull(std::type_index type, const std::string& path);

    // Throwing forms, for loaders of other modules (the animator's controllers and clips).
    static Json ReadJson(const std::string& path, const std::string& extension = ".json");
    static std::shared_ptr<void> LoadAssetOrThrow(std::type_index type, const std::string& path);
    // A text resource (e.g. a language table), or nothing if it is missing or too large.
    static std::optional<std::string> ReadText(const std::string& path,
                                               const std::string& extension = ".txt");
    static bool Exists(const std::string& path, const std::string& extension = ".json");

    // Builds a detached node tree from JSON (tests and tools); throws ContentError.
    static std::shared_ptr<Node> BuildNode(const Json& j, const std::string& fileName);

    // Forgets every cached prefab and asset, and tells the other loaders (animations, ...) that
    // keep caches of content files to do the same. SetRoot clears too.
    static void ClearCache();
    static void OnClearCache(std::function<void()> clear);
};

}  // namespace Engine
