// Shared fixtures for the engine tests: a component that records its lifecycle calls, and a log
// catcher.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "tests/support/LogCatcher.h"

namespace EngineTest {

// Gives the engine tests a scene to run and a way to see which lifecycle steps it called. Recorder
// components append "label.Step" to one journal shared by the whole test program, and the
// fixture's Frames() and TakeJournal() drive the scene and read the entries back. The list
// outlives a test, so SetUp clears it.
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

class Recorder : public Engine::Behaviour<Recorder> {
public:
    std::string label = "?";
    Recorder() = default;
    // The label goes in through the constructor, so that even the Awake entry carries it.
    explicit Recorder(std::string l) : label(std::move(l)) {}
    void Awake() override { Journal().push_back(label + ".Awake"); }
    void OnShown() override { Journal().push_back(label + ".OnShown"); }
    void OnHidden() override { Journal().push_back(label + ".OnHidden"); }
    void Start() override { Journal().push_back(label + ".Start"); }
    void Update() override { Journal().push_back(label + ".Update"); }
    void LateUpdate() override { Journal().push_back(label + ".LateUpdate"); }
    void FixedUpdate() override { Journal().push_back(label + ".FixedUpdate"); }
    void OnDestroy() override { Journal().push_back(label + ".OnDestroy"); }
};

using TestSupport::LogCatcher;

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        Journal().clear();
        Engine::Scene::SetCurrent(&scene);
    }
    void TearDown() override {
        // Destroys the nodes while this scene is still the current one; what they record here is
        // cleared by the next SetUp.
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Engine::Time::SetTimeScale(1);
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene.RunFrame(dt);
    }
    // Copies the entries, then empties the journal, so each call returns only what was recorded
    // since the last one.
    std::vector<std::string> TakeJournal() {
        auto j = Journal();
        Journal().clear();
        return j;
    }
    Engine::Scene scene;
};

}  // namespace EngineTest
