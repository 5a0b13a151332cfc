// Shared pieces of the animation tests: components that record clip events, a component with a
// colour field for tracks, a log capture and a fixture with a real scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace AnimTest {

// One list for the whole test program, as an inline function's static is shared between source
// files. Recorders from different nodes append to it in call order, so tests can compare the order
// across nodes. SetUp empties it.
inline std::vector<std::string>& Fired() {
    static std::vector<std::string> fired;
    return fired;
}

// Receives clip events and writes "<label>:<what>" for each call.
class EventRecorder : public Engine::Behaviour<EventRecorder> {
public:
    // Tells recorders apart in the shared list; a test with several of them gives the others their
    // own labels.
    std::string label = "r";

    void OnAnimationStarted() { Fired().push_back(label + ":started"); }
    void OnAnimationFinished() { Fired().push_back(label + ":finished"); }
    void OnUIClose() {
        Fired().push_back(label + ":close");
        // Besides recording the call, closing hides the node, so a test can observe an event that
        // changes the scene while a clip plays.
        GetNode().SetShown(false);
    }
    void Mark(std::string text) { Fired().push_back(label + ":" + text); }
    void MarkInt(int v) { Fired().push_back(label + ":int " + std::to_string(v)); }
    // std::to_string writes six decimals, so 0.5 is recorded as "float 0.500000" and expected
    // lists must spell it that way.
    void MarkFloat(float v) { Fired().push_back(label + ":float " + std::to_string(v)); }
    void MarkBool(bool v) { Fired().push_back(label + (v ? ":bool true" : ":bool false")); }

    // Clips name their operations by these strings, so a new recording method has to be listed
    // here before a clip can call it.
    static void Describe(Engine::TypeBuilder<EventRecorder>& t) {
        t.Field("label", &EventRecorder::label);
        t.Operation("OnAnimationStarted", &EventRecorder::OnAnimationStarted);
        t.Operation("OnAnimationFinished", &EventRecorder::OnAnimationFinished);
        t.Operation("OnUIClose", &EventRecorder::OnUIClose);
        t.Operation("Mark", &EventRecorder::Mark);
        t.Operation("MarkInt", &EventRecorder::MarkInt);
        t.Operation("MarkFloat", &EventRecorder::MarkFloat);
        t.Operation("MarkBool", &EventRecorder::MarkBool);
    }
};

// Stands in for the UI image: a colour that clips fade.
class TestImage : public Engine::Behaviour<TestImage> {
public:
    glm::vec4 color{1.0f};
    static void Describe(Engine::TypeBuilder<TestImage>& t) { t.Field("color", &TestImage::color); }
};

// Collects the log lines written between its construction and its destruction. The lock lets
// messages arrive from another thread while a test reads.
class LogCapture {
public:
    LogCapture() {
        _id = Engine::Log::AddListener([this](const Engine::LogMessage& m) {
            std::lock_guard<std::mutex> g(_lock);
            // The text is copied into a string of its own, so the line can be read after the
            // message is gone.
            _lines.push_back({m.type, std::string(m.text)});
        });
    }
    // The listener holds this object's address, so it has to be removed before the members it
    // writes to are destroyed.
    ~LogCapture() { Engine::Log::RemoveListener(_id); }
    // With the default empty part, find returns 0 for each line, so the result is the number of
    // messages of that type.
    int Count(Engine::LogType type, const std::string& part = "") {
        std::lock_guard<std::mutex> g(_lock);
        int n = 0;
        for (const auto& [t, text] : _lines)
            if (t == type && text.find(part) != std::string::npos) ++n;
        return n;
    }
    std::string All() {
        std::lock_guard<std::mutex> g(_lock);
        std::string out;
        for (const auto& l : _lines) out += l.second + "\n";
        return out;
    }

private:
    std::mutex _lock;
    std::vector<std::pair<Engine::LogType, std::string>> _lines;
    std::uint64_t _id = 0;
};

// Resets the process-wide state that animation tests share (clock, content root, controller cache,
// fired list) and gives each test a scene of its own.
class AnimationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::AnimationLibrary::ClearCache();
        Engine::RegisterAnimationTypes();
        Engine::TypeRegistry::RegisterComponent<EventRecorder>("EventRecorder");
        // Registered as "Image", not under its class name, so a track property such as
        // "Image.color" reaches TestImage's field.
        Engine::TypeRegistry::RegisterComponent<TestImage>("Image");
        Fired().clear();
    }
    void TearDown() override {
        // The nodes go first, while the cache and clock they were running on are still in place.
        scene.Clear();
        Engine::AnimationLibrary::ClearCache();
        Engine::Time::Reset();
    }

    static std::shared_ptr<const Engine::Controller> Parse(const std::string& json) {
        return Engine::AnimationLibrary::ParseController(Engine::Json::parse(json), "Animations/Test/Inline");
    }

    // A root node "Screen" (with child "Panel" and grandchild "Panel/Title") carrying an animator
    // that plays the given controller, and a recorder for its events; added to the scene shown.
    Engine::Animator& MakeScreen(std::shared_ptr<const Engine::Controller> controller,
                                 const std::string& name = "Screen") {
        auto node = Engine::Node::Create(name);
        auto panel = node->CreateChild("Panel");
        panel->AddComponent<TestImage>();
        panel->CreateChild("Title");
        node->AddComponent<EventRecorder>();
        auto* animator = node->AddComponent<Engine::Animator>();
        // A null controller leaves the animator without one.
        if (controller) animator->UseController(std::move(controller));
        // Added last, so the scene receives the node with its children, recorder and controller
        // already in place.
        scene.AddRoot(node);
        return *animator;
    }

    // The default step of 0.125 is exact in binary: eight frames add up to exactly 1 second, so
    // tests can land on a key or event time without rounding error.
    void Frames(int count, float dt = 0.125f) {
        for (int i = 0; i < count; ++i) scene.RunFrame(dt);
    }

    Engine::Scene scene;
};

}  // namespace AnimTest
