// Shared fixture of the drawing tests: a scene with an offscreen window (Mesa's llvmpipe where
// there is no GPU) of a small size, a camera helper and pixel reads from the drawn frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/WindowRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneTypes.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiTypes.h"

namespace RenderTest {

class GlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    void SetUp() override {
        Engine::Time::Reset();
        Engine::RegisterUiTypes();
        Engine::RegisterSceneTypes();
        Engine::Scene::SetCurrent(&scene);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        renderer = &scene.System<Engine::WindowRenderer>();
        if (!renderer->Open(scene, "test", kWidth, kHeight, true, error))
            GTEST_SKIP() << "no GL here: " << error;
        renderer->clearColor = {0, 0, 0, 1};
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Engine::Screen::Reset();
    }

    // A camera at `eye` looking along +z (the game's cameras look that way).
    Engine::Camera& AddCamera(glm::vec3 eye, float fov = 40.0f) {
        Engine::Node& n = scene.CreateRoot("Camera");
        n.SetLocalPosition(eye);
        auto* c = n.AddComponent<Engine::Camera>();
        c->fieldOfView = fov;
        c->clearFlags = Engine::CameraClearFlags::SolidColor;
        c->backgroundColor = {0, 0, 0, 1};
        return *c;
    }

    // Draws the scene once (components awake, then the frame) and keeps its pixels.
    void Draw() {
        scene.RunFrame(1.0f / 60.0f);
        renderer->DrawFrame();
        pixels = renderer->ReadPixels();
    }
    // Pixel at (x, y), origin bottom-left.
    glm::ivec3 At(int x, int y) const {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    glm::ivec3 At(glm::vec2 p) const {
        return At(std::clamp(static_cast<int>(p.x), 0, kWidth - 1),
                  std::clamp(static_cast<int>(p.y), 0, kHeight - 1));
    }
    // How many pixels satisfy the test.
    template <class F>
    int Count(F&& test) const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (test(At(x, y))) ++n;
        return n;
    }

    Engine::Scene scene;
    Engine::WindowRenderer* renderer = nullptr;
    std::vector<std::uint8_t> pixels;
};

inline bool Reddish(glm::ivec3 c) {
    return c.r > 100 && c.r > c.g * 2 && c.r > c.b * 2;
}
inline bool Greenish(glm::ivec3 c) {
    return c.g > 100 && c.g > c.r * 2 && c.g > c.b * 2;
}
inline bool Bluish(glm::ivec3 c) {
    return c.b > 100 && c.b > c.r * 2 && c.b > c.g * 2;
}

}  // namespace RenderTest
