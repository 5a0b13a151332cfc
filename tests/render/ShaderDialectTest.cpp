// The renderers' shaders build for OpenGL ES 3.0 too (what phones run), not only for desktop GL:
// on an ES context Mesa compiles them as "#version 300 es" and the renderers start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/GlProgram.h"
#include "engine/render/GlUiRenderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Window.h"

namespace {

TEST(ShaderDialectTest, RenderersStartOnAnOpenGlEs3Context) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Engine::Window window;
    window.SetContextApi(Engine::Window::ContextApi::Es30);
    std::string error;
    if (!window.Open("es", 64, 64, true, error)) GTEST_SKIP() << "no ES context here: " << error;
    ASSERT_EQ(Engine::CurrentShaderDialect(), Engine::ShaderDialect::Es300);
    {
        Engine::SceneRenderer world;
        EXPECT_TRUE(world.Init(error)) << error;
        Engine::GlUiRenderer ui;
        EXPECT_TRUE(ui.Init(error)) << error;
    }
    EXPECT_EQ(
        Engine::ShaderSource("void main() {}", Engine::ShaderDialect::Es300).rfind("#version 300 es\n", 0),
        0u);
}

}  // namespace
