// Controllers and clips as content: the example files, loading through the component registry,
// and broken files reported with file and JSON path while the animator stays inert.
#include <unistd.h>

#include <fstream>

#include "tests/animation/AnimationTestSupport.h"

using namespace Engine;
using namespace AnimTest;

namespace {

// Builds nodes with an Animator from JSON, runs scene frames and checks what playback, parsing and
// failed loads leave behind. The first two tests use the Screen example, once played through from
// entering to leaving and once cloned. Malformed controllers go two ways: inline text is handed to
// Parse and the thrown ContentError is inspected, while files in a temporary content root are
// loaded through an Animator, whose error ends up in LoadError and the log. That second fixture
// redirects the content root, so its SetUp and TearDown must stay paired.
TEST_F(AnimationFixture, ExampleScreenEntersOnceAndClosesItselfOnLeaving) {
    LogCapture log;
    auto node = Content::BuildNode(Json::parse(R"({ "name": "Screen",
        "components": [ { "type": "EventRecorder" }, { "type": "Animator", "controller": "Animations/Examples/Screen" } ],
        "children": [ { "name": "Panel", "components": [ { "type": "Image" } ], "children": [ { "name": "Title" } ] } ] })"),
                                   "test");
    ASSERT_TRUE(node);
    scene.AddRoot(node);
    auto* animator = node->GetComponent<Animator>();
    ASSERT_TRUE(animator);
    ASSERT_FALSE(animator->IsInert()) << animator->LoadError();
    Node& panel = *node->FindPath("Panel");
    Node& title = *node->FindPath("Panel/Title");

    Frames(2);
    EXPECT_EQ(animator->CurrentState(), "Idle");
    // The frame that takes a transition shows the new clip at time 0, so one frame later the panel
    // is still at its start, y = -100. Two more frames of 0.125 s bring it to -50.
    animator->SetInteger("UIAnimation", 3);
    Frames(1);
    EXPECT_EQ(animator->CurrentState(), "Enter");
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:started"}));
    EXPECT_NEAR(panel.LocalPosition().y, -100.0f, 1e-4f);
    EXPECT_FALSE(title.IsShown());
    Frames(2);
    EXPECT_NEAR(panel.LocalPosition().y, -50.0f, 1e-4f);
    EXPECT_NEAR(panel.GetComponent<TestImage>()->color.a, 1.0f, 1e-5f);
    EXPECT_TRUE(title.IsShown());
    animator->SetInteger("UIAnimation", 3);  // asked again while entering: no restart
    // These frames bring Enter to 0.75 s, enough to finish. A restart would have fired r:started a
    // second time.
    Frames(4);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:started", "r:finished"}));
    EXPECT_NEAR(panel.LocalPosition().y, 0.0f, 1e-4f);

    // Leaving has its own r:finished, followed by r:close. The root ends up hidden, and a hidden
    // animator no longer counts in the AnimationSystem.
    animator->SetInteger("UIAnimation", 1);
    Frames(3);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:started", "r:finished", "r:finished", "r:close"}));
    EXPECT_FALSE(node->IsShown());
    EXPECT_EQ(scene.System<AnimationSystem>().Count(), 0u);
    EXPECT_EQ(log.Count(LogType::Warning) + log.Count(LogType::Error), 0) << log.All();
}

TEST_F(AnimationFixture, SettingsLoadFromSceneFilesAndSurviveCopies) {
    auto node = Content::BuildNode(Json::parse(R"({ "name": "Loading", "components": [
        { "type": "Animator", "controller": "Animations/Examples/Screen", "unscaledTime": true, "speed": 2 } ] })"),
                                   "test");
    ASSERT_TRUE(node);
    // Cloned before either node enters a scene, so the copy shows what is carried over from the
    // settings, not from playback.
    auto copy = node->Clone();
    for (Node* n : {node.get(), copy.get()}) {
        auto* a = n->GetComponent<Animator>();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->controller, "Animations/Examples/Screen");
        EXPECT_TRUE(a->unscaledTime);
        EXPECT_FLOAT_EQ(a->Speed(), 2.0f);
    }
    scene.AddRoot(copy);
    Frames(1);
    EXPECT_EQ(copy->GetComponent<Animator>()->CurrentState(), "Idle");
    // Two animators exist, but just the copy was added as a root, so one is counted.
    EXPECT_EQ(scene.System<AnimationSystem>().Count(), 1u);
}

TEST_F(AnimationFixture, BrokenControllersNameTheFileAndTheJsonPath) {
    struct Case {
        const char* name;
        const char* json;
        const char* jsonPath;
        const char* expected;
    };
    // Duplicates and unordered keys are reported at the second entry, where the rule breaks. The
    // misspelt "exittime" also leaves its transition without a condition or an exit time, yet the
    // report must point at the key, so that check has to win over the one for transitions that
    // would always fire. An event at 2 in a clip of length 1 is reported at the length, not at the
    // event.
    const std::vector<Case> cases = {
        {"unknown parameter in a condition",
         R"({ "states": [ { "name": "A" } ], "anyState": [ { "to": "A", "conditions": [ { "parameter": "nope" } ] } ] })",
         "/anyState/0/conditions/0/parameter", "a declared parameter"},
        {"transition that would always fire",
         R"({ "states": [ { "name": "A", "transitions": [ { "to": "A" } ] } ] })", "/states/0/transitions/0",
         "at least one condition or an \"exitTime\""},
        {"transition to no state",
         R"({ "states": [ { "name": "A", "transitions": [ { "to": "B", "exitTime": 1 } ] } ] })",
         "/states/0/transitions/0/to", "the name of a state"},
        {"mode that does not fit the type",
         R"({ "parameters": [ { "name": "b", "type": "bool" } ], "states": [ { "name": "A" } ],
              "anyState": [ { "to": "A", "conditions": [ { "parameter": "b", "mode": "equals", "value": 1 } ] } ] })",
         "/anyState/0/conditions/0/mode", "\"true\" or \"false\""},
        {"comparison without a value",
         R"({ "parameters": [ { "name": "i", "type": "int" } ], "states": [ { "name": "A" } ],
              "anyState": [ { "to": "A", "conditions": [ { "parameter": "i", "mode": "equals" } ] } ] })",
         "/anyState/0/conditions/0", "a \"value\""},
        {"misspelt key",
         R"({ "states": [ { "name": "A", "transitions": [ { "to": "A", "exittime": 1 } ] } ] })",
         "/states/0/transitions/0/exittime", "one of the keys"},
        {"no states", R"({ "states": [] })", "/states", "at least one state"},
        {"state named twice", R"({ "states": [ { "name": "A" }, { "name": "A" } ] })", "/states/1",
         "used once"},
        {"keys out of order",
         R"({ "states": [ { "name": "A", "clip": { "tracks": [ { "property": "scale",
              "keys": [ { "time": 1, "value": [1, 1, 1] }, { "time": 0.5, "value": [1, 1, 1] } ] } ] } } ] })",
         "/states/0/clip/tracks/0/keys/1", "ascending"},
        {"position with two numbers",
         R"({ "states": [ { "name": "A", "clip": { "tracks": [ { "property": "position", "keys": [ { "time": 0, "value": [1, 2] } ] } ] } } ] })",
         "/states/0/clip/tracks/0/keys/0/value", "an array of 3 numbers"},
        {"event after the end",
         R"({ "states": [ { "name": "A", "clip": { "length": 1, "events": [ { "time": 2, "operation": "X" } ] } } ] })",
         "/states/0/clip/length", "a length of at least"},
        {"missing clip file",
         R"({ "states": [ { "name": "A", "clip": "Animations/Examples/NoSuchClip" } ] })", "/states/0/clip",
         "a loadable clip ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Parse(c.json);
            // A Parse that returns is the failure here; without this line a case that loads would
            // pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.File(), "Animations/Test/Inline.json");
            EXPECT_EQ(e.JsonPath(), c.jsonPath);
            // The path is compared exactly, but the expectation is searched for as a substring, so
            // the wording around it may change freely.
            EXPECT_NE(e.Expected().find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Points the content root at a temporary directory of deliberately bad files for the length of one
// test.
class BrokenFiles : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        _root =
            std::filesystem::temp_directory_path() / ("wispmarsh-animation-" + std::to_string(::getpid()));
        // Cut off in the middle of a value, so it fails as JSON before any rule about controllers
        // can apply.
        Write("Animations/Broken/BadJson.json", "{ \"states\": [ { \"name\": ");
        Write("Animations/Broken/BadClip.json", "{ \"length\": \"long\" }");
        // Well formed itself: the fault lies one file further on, in the clip that its second
        // state refers to, whose length is a string.
        Write("Animations/Broken/UsesBadClip.json", R"({ "parameters": [ { "name": "p", "type": "int" } ],
            "states": [ { "name": "Idle" }, { "name": "Play", "clip": "Animations/Broken/BadClip" } ] })");
        Content::SetRoot(_root);
    }
    // Without the reset at the end, later tests in this process would look for their content in a
    // deleted directory.
    void TearDown() override {
        AnimationFixture::TearDown();
        std::filesystem::remove_all(_root);
        Content::SetRoot(Content::DefaultRoot());
    }
    void Write(const std::string& path, const std::string& text) {
        // An ofstream does not create missing directories. The temporary stream in the next
        // statement closes the file when that statement ends, so the text is on disk before
        // anything loads it.
        std::filesystem::create_directories((_root / path).parent_path());
        std::ofstream(_root / path) << text;
    }
    std::filesystem::path _root;
};

TEST_F(BrokenFiles, AnimatorWithABrokenFileStaysInertAndReportsOnce) {
    struct Case {
        const char* controller;
        std::vector<const char*> inError;
    };
    // The nested failure has to name both places: the state that refers to the clip and the field
    // inside the clip file.
    const std::vector<Case> cases = {
        {"Animations/Broken/BadJson", {"BadJson.json", "valid JSON"}},
        {"Animations/Broken/UsesBadClip",
         {"UsesBadClip.json: /states/1/clip", "BadClip.json: /length: a number"}},
        {"Animations/Broken/Missing", {"Missing.json"}},
        {"../outside", {"a resource path"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        // Each case starts with an empty scene and its own log, so the single expected error is
        // counted per case.
        scene.Clear();
        LogCapture log;
        auto node = Node::Create("Broken");
        auto* a = node->AddComponent<Animator>();
        a->controller = c.controller;
        scene.AddRoot(node);
        Frames(3);
        // On a working animator, an undeclared or mistyped parameter gives a warning. Here even
        // the int "p" declared by UsesBadClip reads back 0, and the calls stay silent.
        a->SetInteger("p", 1);
        a->SetTrigger("p");
        EXPECT_EQ(a->GetInteger("p"), 0);
        Frames(1);
        EXPECT_TRUE(a->IsInert());
        EXPECT_EQ(a->CurrentState(), "");
        for (const char* part : c.inError)
            EXPECT_NE(a->LoadError().find(part), std::string::npos) << a->LoadError();
        // Four frames have run by now, so a load retried on each frame would have logged more than
        // one error.
        EXPECT_EQ(log.Count(LogType::Error, "cannot load controller"), 1) << log.All();
        EXPECT_EQ(log.Count(LogType::Warning), 0) << log.All();
    }
}

}  // namespace
