/*
 * Finds content files by resource path and turns their JSON into scenes, prefabs and assets. A
 * path is checked and looked up in the main root and then the extra roots; the parsed JSON goes to
 * a FileContext, which builds the node tree or lets the type registry fill a record. References
 * between nodes are gathered while building and resolved at the end, when their targets exist.
 * Problems in a file travel as ContentError, which the LoadScene, LoadPrefab and LoadAssetOrNull
 * calls log and turn into a false or null result. Finished prefabs and assets stay in one shared
 * state until ClearCache.
 */
#include "engine/content/Content.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

struct ContentState {
    fs::path root = Content::DefaultRoot();
    std::vector<fs::path> extraRoots = Content::DefaultExtraRoots();
    // Finished prefab trees by resource path. Build clones them, but LoadPrefab hands out the
    // cached node itself, so a change made to that node shows in later clones.
    std::map<std::string, std::shared_ptr<Node>> prefabs;
    // The type is part of the key because the pointer has lost it: one path loaded as two types
    // gives two separate objects.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> assets;
    int prefabDepth = 0;  // nested prefab instances; a cycle would never end
    std::vector<std::function<void()>> clearHooks;
};

// Built on the first call. DefaultRoot and DefaultExtraRoots run during that construction, so they
// must not call State themselves.
ContentState& State() {
    static ContentState state;
    return state;
}

constexpr int kMaxPrefabDepth = 32;
constexpr int kMaxNodeDepth = 256;

// A resource path is a relative path of names; nothing may climb out of the content folder.
bool SafeResourcePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    std::stringstream parts(path);
    std::string part;
    // "Audio/MenuMusic" passes; "a//b", "./a" and "a/../b" do not, even where the result would
    // stay inside the folder.
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

std::optional<std::string> ReadFileBounded(const fs::path& file, std::string* error) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) {
        if (error) *error = "the file is missing or unreadable";
        return std::nullopt;
    }
    if (size > Content::kMaxFileBytes) {
        if (error) *error = "a file of at most " + std::to_string(Content::kMaxFileBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "the file is missing or unreadable";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // Keeps just what was really read, so a file that shrank after its size was taken leaves no
    // trailing zeros.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The state of loading one file: the JSON keys down to the current value, for error messages, the
// node being built, and the references still to resolve. A nested prefab or asset gets a context
// of its own, so its errors name its own file and path.
class FileContext : public LoadContext {
public:
    FileContext(std::string file, bool sceneFile) : _file(std::move(file)), _sceneFile(sceneFile) {}

    [[noreturn]] void Fail(const std::string& expected) override {
        throw ContentError(_file, JsonPath(), expected);
    }
    void Push(const std::string& key) override { _path.push_back(key); }
    void Pop() override { _path.pop_back(); }
    void DeferNode(std::string path, std::function<void(Node*)> assign) override {
        // The current node and JSON path are saved now, since both will have moved on by the time
        // Resolve runs.
        _deferred.push_back({std::move(path), _current, JsonPath(), std::move(assign)});
    }
    std::shared_ptr<void> LoadAsset(std::type_index type, const std::string& path) override {
        try {
            return Content::LoadAssetOrThrow(type, path);
        } catch (const ContentError& e) {
            // Rethrows the asset's error as one of this file, so the message shows both where the
            // asset is referenced and what was wrong inside it.
            Fail(std::string("a loadable asset \"") + path + "\" (" + e.what() + ")");
        }
        return nullptr;  // not reached: Fail throws
    }

    // Gives for example "/roots/0/children/2/name"; an empty text stands for the top of the file.
    std::string JsonPath() const {
        std::string p;
        for (const auto& part : _path) p += "/" + part;
        return p;
    }

    std::shared_ptr<Node> Build(const Json& j) {
        if (!j.is_object()) Fail("expected a node object");
        // Each level is a native stack frame; no real tree comes near this.
        if (_depth >= kMaxNodeDepth) Fail("nodes nested at most " + std::to_string(kMaxNodeDepth) + " deep");
        // The destructor lowers the depth on a normal return and also when Fail throws.
        struct DepthGuard {
            int& d;
            explicit DepthGuard(int& x) : d(x) { ++d; }
            ~DepthGuard() { --d; }
        } depthGuard(_depth);
        std::shared_ptr<Node> node;
        // The prefab is handled before the other keys, wherever it stands in the object, because
        // they are applied on top of its clone.
        if (auto it = j.find("prefab"); it != j.end()) {
            Scope s(*this, "prefab");
            if (!it->is_string()) Fail("expected a prefab path");
            auto& st = State();
            if (st.prefabDepth >= kMaxPrefabDepth)
                Fail("prefabs nested at most " + std::to_string(kMaxPrefabDepth) + " deep");
            // The count lives in the shared state because each nested prefab has its own
            // FileContext. A prefab that contains itself is not cached before it is complete, so
            // it comes back here until the count reaches 32 and the check above throws.
            ++st.prefabDepth;
            std::shared_ptr<Node> templ;
            try {
                templ = LoadPrefabThrowing(it->get<std::string>());
            } catch (const ContentError& e) {
                --st.prefabDepth;
                Fail(std::string("a loadable prefab (") + e.what() + ")");
            }
            // Both ways out lower the count again: here after a load, in the handler before the
            // error is passed on.
            --st.prefabDepth;
            node = templ->Clone();
        } else {
            node = Node::Create("Node");
        }
        // Building a child replaces _current, so it is put back at the end; otherwise a parent's
        // later references would be recorded as coming from the child.
        Node* previous = _current;
        _current = node.get();
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            Scope s(*this, key);
            const Json& v = it.value();
            if (key == "prefab") continue;
            if (key == "name") {
                if (!v.is_string()) Fail("expected a text");
                node->SetName(v.get<std::string>());
            } else if (key == "tag") {
                if (!v.is_string()) Fail("expected a text");
                node->SetTag(v.get<std::string>());
            } else if (key == "shown") {
                if (!v.is_boolean()) Fail("expected true or false");
                node->SetShown(v.get<bool>());
            } else if (key == "position") {
                glm::vec3 p;
                FieldTraits<glm::vec3>::Load(p, v, *this);
                node->SetLocalPosition(p);
            } else if (key == "rotation") {
                glm::quat q;
                FieldTraits<glm::quat>::Load(q, v, *this);
                node->SetLocalRotation(q);
            } else if (key == "scale") {
                glm::vec3 sc;
                FieldTraits<glm::vec3>::Load(sc, v, *this);
                node->SetLocalScale(sc);
            } else if (key == "components") {
                if (!v.is_array()) Fail("expected an array of components");
                for (std::size_t i = 0; i < v.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    node->AddComponent(BuildComponent(v[i]));
                }
            } else if (key == "children") {
                if (!v.is_array()) Fail("expected an array of nodes");
                for (std::size_t i = 0; i < v.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    node->AddChild(Build(v[i]));
                }
            } else {
                // An unknown key is an error, so a misspelt one fails the load instead of being
                // ignored.
                Fail("one of name, tag, shown, position, rotation, scale, prefab, components, children");
            }
        }
        _current = previous;
        return node;
    }

    // Creates a component by its type name and loads the given fields into it. Fields the JSON
    // leaves out keep the values the new component started with.
    std::shared_ptr<Component> BuildComponent(const Json& j) {
        if (!j.is_object()) Fail("expected a component object");
        auto type = j.find("type");
        if (type == j.end() || !type->is_string()) Fail("expected \"type\": the name of a component type");
        const TypeInfo* info = TypeRegistry::Find(type->get<std::string>());
        if (!info || !info->createComponent) {
            Scope s(*this, "type");
            Fail("a registered component type, not \"" + type->get<std::string>() + "\"");
        }
        auto c = info->createComponent();
        // Field loaders work on an untyped pointer to the concrete object, which the type's own
        // info derives from the Component pointer.
        void* obj = info->fromComponent(c.get());
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type") continue;
            Scope s(*this, it.key());
            const FieldInfo* f = info->FindField(it.key());
            if (!f) Fail("a field of " + info->name + " (it has no \"" + it.key() + "\")");
            f->load(obj, it.value(), *this);
        }
        return c;
    }

    // Node references are resolved once every root of the file exists.
    void Resolve(const std::vector<std::shared_ptr<Node>>& roots) {
        // A path of "." or one starting with "./" is looked up from the node that holds the
        // reference. Other paths start at the scene's root names, or at the single root of a
        // prefab.
        for (auto& d : _deferred) {
            Node* target = nullptr;
            std::string_view path = d.path;
            if (path.rfind("./", 0) == 0 || path == ".") {
                target = d.from ? d.from->FindPath(path) : nullptr;
            } else if (_sceneFile) {
                std::size_t slash = path.find('/');
                // "World/Spider/Web" looks for a root named "World" and then for "Spider/Web"
                // below it. Without a slash the whole path is the root's name.
                std::string_view first = path.substr(0, slash);
                // The loop runs to the end, so among roots of the same name the last one is taken.
                for (auto& r : roots)
                    if (r->Name() == first) target = r.get();
                if (target && slash != std::string_view::npos)
                    target = target->FindPath(path.substr(slash + 1));
            } else if (!roots.empty()) {
                target = roots.front()->FindPath(path);
            }
            // Uses the saved JSON path, so the message points at the reference and not at the end
            // of the file.
            if (!target) throw ContentError(_file, d.where, "a node at the path \"" + d.path + "\"");
            d.assign(target);
        }
        _deferred.clear();
    }

    static std::shared_ptr<Node> LoadPrefabThrowing(const std::string& path);

private:
    struct Deferred {
        std::string path;
        // Does not own the node; the tree must be kept alive until Resolve has run.
        Node* from;
        std::string where;
        std::function<void(Node*)> assign;
    };
    std::string _file;
    bool _sceneFile;
    std::vector<std::string> _path;
    std::vector<Deferred> _deferred;
    Node* _current = nullptr;
    int _depth = 0;
};

std::shared_ptr<Node> FileContext::LoadPrefabThrowing(const std::string& path) {
    auto& st = State();
    if (auto it = st.prefabs.find(path); it != st.prefabs.end()) return it->second;
    Json j = Content::ReadJson(path);
    FileContext ctx(path + ".json", false);
    auto node = ctx.Build(j);
    // References are resolved before the tree enters the cache. A load that throws therefore
    // leaves no entry, and the next request reads the file again.
    ctx.Resolve({node});
    st.prefabs[path] = node;
    return node;
}

}  // namespace

void Content::SetRoot(const std::filesystem::path& root) {
    State().root = root;
    // Cache keys are resource paths without their root, so the old entries could answer for
    // different files under the new one. The root is set first, so clear hooks already see it.
    ClearCache();
}

const std::filesystem::path& Content::Root() {
    return State().root;
}

void Content::SetExtraRoots(std::vector<std::filesystem::path> roots) {
    State().extraRoots = std::move(roots);
    ClearCache();
}

const std::vector<std::filesystem::path>& Content::ExtraRoots() {
    return State().extraRoots;
}

std::vector<std::filesystem::path> Content::DefaultExtraRoots() {
    // A variable that is set but empty counts as not set. One with a value is taken as it is,
    // without checking that the folder exists.
    if (const char* env = std::getenv("WISPMARSH_GENERATED_CONTENT"); env && *env) return {env};
    std::error_code ec;
    char exe[4096];
    // readlink does not end the text with a zero, so one byte of the buffer is kept free for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        // For /game/bin/app this is /game/content-generated.
        fs::path candidate = fs::path(exe).parent_path() / ".." / "content-generated";
        if (fs::is_directory(candidate, ec)) return {fs::weakly_canonical(candidate, ec)};
    }
    return {};
}

// The main root wins over the extra roots, which are tried in their given order. A path that
// breaks the naming rule is refused before the disk is touched.
std::optional<std::filesystem::path> Content::Locate(const std::string& path, const std::string& extension) {
    if (!SafeResourcePath(path)) return std::nullopt;
    std::error_code ec;
    fs::path file = Root() / (path + extension);
    if (fs::is_regular_file(file, ec)) return file;
    for (const fs::path& root : State().extraRoots) {
        file = root / (path + extension);
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

std::filesystem::path Content::DefaultRoot() {
    if (const char* env = std::getenv("WISPMARSH_CONTENT"); env && *env) return env;
    std::error_code ec;
    // A content folder in the working directory comes before the one found from the executable. It
    // is made absolute, so a later change of directory does not move it.
    if (fs::is_directory("content", ec)) return fs::absolute("content", ec);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        // For /src/build/bin/app this is /src/content.
        fs::path candidate = fs::path(exe).parent_path() / ".." / ".." / "content";
        if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec);
    }
    // Nothing was found; the relative name still gives later load errors a path to report.
    return "content";
}

Json Content::ReadJson(const std::string& path, const std::string& extension) {
    std::string file = path + extension;
    if (!SafeResourcePath(path)) throw ContentError(file, "", "a resource path of names separated by '/'");
    std::string error;
    // When no root has the file, the path in the main root is used, so the error names where it
    // was expected.
    const fs::path found = Locate(path, extension).value_or(Root() / file);
    auto text = ReadFileBounded(found, &error);
    if (!text) throw ContentError(found.string(), "", error);
    // Parsing runs with exceptions off; broken JSON comes back as a discarded value and becomes a
    // ContentError like other load failures.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) throw ContentError(found.string(), "", "valid JSON");
    return j;
}

// Gives nullopt without a reason or a log entry, whether the path is refused, the file is missing
// or it exceeds the size limit.
std::optional<std::string> Content::ReadText(const std::string& path, const std::string& extension) {
    auto found = Locate(path, extension);
    if (!found) return std::nullopt;
    return ReadFileBounded(*found, nullptr);
}

bool Content::Exists(const std::string& path, const std::string& extension) {
    return Locate(path, extension).has_value();
}

bool Content::LoadScene(Scene& scene, const std::string& path) {
    try {
        Json j = ReadJson(path);
        FileContext ctx(path + ".json", true);
        if (!j.is_object() || !j.contains("roots") || !j["roots"].is_array())
            throw ContentError(path + ".json", "", "an object with \"roots\": [node, ...]");
        std::vector<std::shared_ptr<Node>> roots;
        {
            LoadContext::Scope s(ctx, "roots");
            for (std::size_t i = 0; i < j["roots"].size(); ++i) {
                LoadContext::Scope si(ctx, std::to_string(i));
                roots.push_back(ctx.Build(j["roots"][i]));
            }
        }
        ctx.Resolve(roots);
        // Roots join the scene only after the whole file is built and its references are resolved,
        // so a file that fails with a ContentError adds nothing to the scene.
        for (auto& r : roots) scene.AddRoot(r);
        Log::Info("Loaded scene " + path + " (" + std::to_string(roots.size()) + " roots)");
        return true;
    } catch (const ContentError& e) {
        Log::Error(std::string("Cannot load scene: ") + e.what());
        return false;
    }
}

std::shared_ptr<Node> Content::LoadPrefab(const std::string& path) {
    try {
        return FileContext::LoadPrefabThrowing(path);
    } catch (const ContentError& e) {
        Log::Error(std::string("Cannot load prefab: ") + e.what());
        return nullptr;
    }
}

std::shared_ptr<void> Content::LoadAssetOrThrow(std::type_index type, const std::string& path) {
    auto& st = State();
    auto key = std::make_pair(type, path);
    if (auto it = st.assets.find(key); it != st.assets.end()) return it->second;
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info || !info->createRecord)
        throw ContentError(path + ".json", "",
                           "an asset of a registered record type (" + TypeRegistry::NameOf(type) + ")");
    Json j = ReadJson(path);
    FileContext ctx(path + ".json", false);
    auto asset = info->createRecord();
    TypeRegistry::LoadRecord(type, asset.get(), j, ctx);
    // Stored once loading has succeeded; later requests for the same type and path share this one
    // object.
    st.assets[key] = asset;
    return asset;
}

std::shared_ptr<void> Content::LoadAssetOrNull(std::type_index type, const std::string& path) {
    try {
        return LoadAssetOrThrow(type, path);
    } catch (const ContentError& e) {
        Log::Error(std::string("Cannot load asset: ") + e.what());
        return nullptr;
    }
}

// Builds from JSON already in memory and does not cache the result. fileName only appears in error
// messages, and a ContentError goes through to the caller.
std::shared_ptr<Node> Content::BuildNode(const Json& j, const std::string& fileName) {
    FileContext ctx(fileName, false);
    auto node = ctx.Build(j);
    ctx.Resolve({node});
    return node;
}

// Drops the cache's own references; nodes and assets still held elsewhere live on. The hooks run
// last, when both maps are already empty.
void Content::ClearCache() {
    State().prefabs.clear();
    State().assets.clear();
    for (auto& clear : State().clearHooks) clear();
}

// Hooks stay registered and run at each clear, so whatever one captures must stay valid as long as
// ClearCache can be called.
void Content::OnClearCache(std::function<void()> clear) {
    State().clearHooks.push_back(std::move(clear));
}

}  // namespace Engine
