// Shared fixture of the interface tests: a scene on a 1000x2000 screen with a root canvas at
// scale 1, helpers that build laid-out nodes, and a log catcher.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiTypes.h"
#include "tests/support/LogCatcher.h"

namespace UiTest {

inline Engine::RectTransform* Place(Engine::Node& n, glm::vec2 anchorMin, glm::vec2 anchorMax,
                                    glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
    auto* rt = n.GetComponent<Engine::RectTransform>();
    if (!rt) rt = n.AddComponent<Engine::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
}

// A child placed by its lower-left corner inside the parent (anchors and pivot at 0,0).
inline Engine::Node& Box(Engine::Node& parent, const std::string& name, glm::vec2 lowerLeft, glm::vec2 size,
                         bool image = true) {
    Engine::Node& n = *parent.CreateChild(name);
    Place(n, glm::vec2(0), glm::vec2(0), glm::vec2(0), lowerLeft, size);
    if (image) n.AddComponent<Engine::Image>();
    return n;
}

using TestSupport::LogCatcher;

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::RegisterUiTypes();
        Engine::Time::Reset();
        Engine::Input::Reset();
        Engine::EventSystem::ResetPointers();
        Engine::EventSystem::SetDragThreshold(Engine::EventSystem::kDefaultDragThreshold);
        Engine::Screen::SetSize(1000, 2000);
        Engine::Scene::SetCurrent(&scene);
        canvas = &scene.CreateRoot("Canvas");
        canvas->AddComponent<Engine::Canvas>();
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Engine::Screen::Reset();
        Engine::Input::Reset();
        Engine::EventSystem::ResetPointers();
    }
    // One frame as the frame loop runs it: new input frame, injected events, then the scene.
    template <class F>
    void Frame(F&& inject, float dt = 1.0f / 60.0f) {
        Engine::Input::BeginFrame();
        inject();
        Engine::EventSystem::ProcessInput(scene);
        scene.RunFrame(dt);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame([] {});
    }
    void Click(glm::vec2 at) {
        Engine::EventSystem::PointerDown(scene, 0, at);
        Engine::EventSystem::PointerUp(scene, 0, at);
    }

    Engine::Scene scene;
    Engine::Node* canvas = nullptr;
};

}  // namespace UiTest
