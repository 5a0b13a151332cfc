// Scenes, prefabs and assets from JSON files, and the errors that name what is wrong where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "engine/content/Content.h"

using namespace EngineTest;
namespace fs = std::filesystem;

namespace {

// Writes small JSON files into a temporary content folder, loads them through Engine::Content, and
// checks either the resulting nodes and components or the logged errors. The fixture registers
// Kind, Tuning and Holder under the names the JSON uses and points the content root at the folder,
// so both must happen before a test loads anything. Good input is compared field by field; bad
// input must fail as a whole and leave its reason in the log.
enum class Kind { Plain = 0, Fancy = 4 };

// Loaded in two ways: from a file of its own, shared through Holder::tuning, and written inline as
// an entry of Holder::table.
struct Tuning {
    float speed = 0;
    std::vector<int> steps;
    static void Describe(Engine::TypeBuilder<Tuning>& t) {
        t.Field("speed", &Tuning::speed);
        t.Field("steps", &Tuning::steps);
    }
};

// Has one field for each kind of value under test: numbers, text, vector, enum, node reference,
// asset and list of records. awoken is left out of Describe, so only Awake() sets it and JSON
// cannot.
struct Holder : Engine::Behaviour<Holder> {
    float delay = 6;
    int count = 0;
    std::string title;
    glm::vec3 offset{0};
    Kind kind = Kind::Plain;
    Engine::Handle<Engine::Node> target;
    std::shared_ptr<Tuning> tuning;
    std::vector<Tuning> table;
    bool awoken = false;
    void Awake() override { awoken = true; }
    // Binds each JSON key to a member. A key not named here is an error, which the "colour" case
    // below depends on.
    static void Describe(Engine::TypeBuilder<Holder>& t) {
        t.Field("delay", &Holder::delay)
            .Field("count", &Holder::count)
            .Field("title", &Holder::title)
            .Field("offset", &Holder::offset)
            .Field("kind", &Holder::kind)
            .Field("target", &Holder::target)
            .Field("tuning", &Holder::tuning)
            .Field("table", &Holder::table);
    }
};

}  // namespace

class ContentTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Engine::TypeRegistry::RegisterEnum<Kind>("Kind", {{"Plain", 0}, {"Fancy", 4}});
        Engine::TypeRegistry::RegisterRecord<Tuning>("Tuning");
        Engine::TypeRegistry::RegisterComponent<Holder>("Holder");
        // The process id and the test name keep tests that run in parallel processes out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("wispmarsh-content-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id and test may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Engine::Content::SetRoot(dir);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        // The root is shared by the whole process, so it goes back to the default before the
        // folder it points at is removed.
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        fs::remove_all(dir);
    }
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((dir / path).parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a test loads it.
        std::ofstream(dir / path) << text;
    }
    fs::path dir;
};

TEST_F(ContentTest, SceneWithPrefabsFieldsReferencesAndAssets) {
    Write("Config/Tuning.json", R"({"speed": 2.5, "steps": [1, 2, 3]})");
    Write("UI/Button.json", R"({"name": "Button", "children": [{"name": "Label"}]})");
    // The target path runs through "Play", the name the scene gives its copy of the Button prefab,
    // to "Label", which exists only in the prefab's file. It can resolve only once prefabs are
    // expanded and renamed.
    Write("Scenes/Test.json", R"({"roots": [
        {"name": "Loading"},
        {"name": "Game", "shown": false, "position": [1, 2, 3], "children": [
            {"name": "UI", "children": [{"prefab": "UI/Button", "name": "Play", "shown": false}]},
            {"name": "Logic", "components": [{"type": "Holder", "delay": 0.5, "count": 3, "title": "hi",
               "offset": [1, 0, -1], "kind": "Fancy", "target": "Game/UI/Play/Label",
               "tuning": "Config/Tuning", "table": [{"speed": 1}, {"steps": [4]}]}]}
        ]}]})");
    ASSERT_TRUE(Engine::Content::LoadScene(scene, "Scenes/Test"));
    ASSERT_EQ(scene.Roots().size(), 2u);
    Engine::Node* game = scene.FindRoot("Game");
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->IsShown());
    EXPECT_EQ(game->LocalPosition(), glm::vec3(1, 2, 3));
    Engine::Node* play = game->FindPath("UI/Play");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->IsShown());
    Holder* h = game->FindPath("Logic")->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->awoken) << "a component below a hidden root wakes when first shown";
    EXPECT_FLOAT_EQ(h->delay, 0.5f);
    EXPECT_EQ(h->count, 3);
    EXPECT_EQ(h->title, "hi");
    EXPECT_EQ(h->offset, glm::vec3(1, 0, -1));
    EXPECT_EQ(h->kind, Kind::Fancy);
    EXPECT_EQ(h->target.Get(), play->FindChild("Label"));
    ASSERT_TRUE(h->tuning);
    EXPECT_FLOAT_EQ(h->tuning->speed, 2.5f);
    EXPECT_EQ(h->tuning->steps, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(h->table.size(), 2u);
    EXPECT_EQ(h->table[1].steps, std::vector<int>{4});
    // Compares pointers, not contents: a second load must return the very object the component
    // holds.
    EXPECT_EQ(Engine::Content::LoadAsset<Tuning>("Config/Tuning"), h->tuning) << "assets are loaded once";
    // Showing the hidden root is what wakes the component; until here awoken was false although
    // all its fields were filled.
    game->SetShown(true);
    EXPECT_TRUE(h->awoken);
}

TEST_F(ContentTest, ErrorsNameTheFileTheJsonPathAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* expected;  // substring of the logged error
    };
    // Paths in the messages count array entries from 0, so /roots/0/components/0/delay is the
    // delay of the first component of the first root. The case with {"roots": {} lacks its last
    // brace and fails as JSON before any path exists.
    const Case cases[] = {
        {R"({"roots": [{"name": 5}]})", "Scenes/Bad.json: /roots/0/name: expected a text"},
        {R"({"roots": [{"components": [{"type": "Holder", "delay": "slow"}]}]})",
         "Scenes/Bad.json: /roots/0/components/0/delay: expected a number"},
        {R"({"roots": [{"components": [{"type": "Holder", "count": 1.5}]}]})",
         "/roots/0/components/0/count: expected an integer"},
        {R"({"roots": [{"components": [{"type": "Nope"}]}]})",
         "/roots/0/components/0/type: a registered component type"},
        {R"({"roots": [{"components": [{"type": "Holder", "colour": 1}]}]})", "it has no \"colour\""},
        {R"({"roots": [{"components": [{"type": "Holder", "kind": "Odd"}]}]})",
         "expected one of Plain, Fancy"},
        {R"({"roots": [{"components": [{"type": "Holder", "target": "Missing/Node"}]}]})",
         "/roots/0/components/0/target: a node at the path \"Missing/Node\""},
        {R"({"roots": [{"prefab": "UI/None"}]})", "/roots/0/prefab: a loadable prefab"},
        {R"({"roots": [{"colour": "red"}]})", "/roots/0/colour: one of name, tag"},
        {R"({"roots": {})", "valid JSON"},
        {R"({"nodes": []})", "an object with \"roots\""},
    };
    for (const auto& c : cases) {
        // A new catcher for each case, so the line count below covers this case alone.
        LogCatcher log;
        Write("Scenes/Bad.json", c.text);
        // Every case rewrites the same file, so nothing remembered from the case before may be
        // used again.
        Engine::Content::ClearCache();
        EXPECT_FALSE(Engine::Content::LoadScene(scene, "Scenes/Bad")) << c.text;
        // A failed load leaves no partly built roots, which also gives the next case an empty
        // scene.
        EXPECT_TRUE(scene.Roots().empty());
        auto lines = log.Lines();
        // Exactly one line: an error is reported once, with no follow-up errors. Being fatal, it
        // also guards lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_THAT(lines[0], ::testing::HasSubstr(c.expected)) << c.text;
    }
}

TEST_F(ContentTest, AbsurdlyDeepTreesAreRefusedNotRecursedInto) {
    LogCatcher log;
    std::string deep;
    // 300 nested nodes around an innermost {} go past the limit of 256. The second loop closes
    // every bracket, so the text is valid JSON and depth is the only thing wrong with it.
    for (int i = 0; i < 300; ++i) deep += R"({"children": [)";
    deep += "{}";
    for (int i = 0; i < 300; ++i) deep += "]}";
    Write("Deep.json", deep);
    EXPECT_EQ(Engine::Content::LoadPrefab("Deep"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr("nodes nested at most 256 deep"));
}

TEST_F(ContentTest, PathsThatLeaveTheContentFolderOrSelfNestingPrefabsAreRefused) {
    LogCatcher log;
    // The prefab has itself as a child, so expanding it would never end.
    Write("Loop.json", R"({"name": "Loop", "children": [{"prefab": "Loop"}]})");
    EXPECT_EQ(Engine::Content::LoadPrefab("Loop"), nullptr);
    EXPECT_FALSE(Engine::Content::LoadScene(scene, "../etc/passwd"));
    // Joining an absolute path to a folder with std::filesystem discards the folder, so this form
    // needs refusing even though it has no "..".
    EXPECT_FALSE(Engine::Content::LoadScene(scene, "/etc/passwd"));
    // The first ".." only undoes "Scenes"; the second one leaves the root.
    EXPECT_FALSE(Engine::Content::ReadText("Scenes/../../x").has_value());
    // Four calls are refused but three lines are expected, so not every refusal is logged.
    EXPECT_EQ(log.Lines().size(), 3u);
}
