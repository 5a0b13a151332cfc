// The interface as drawn: the draw list built from a scene (headless), and real pixels from
// OpenGL on an offscreen surface (Mesa's software rasteriser where there is no GPU).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Font.h"
#include "engine/render/UiAssets.h"
#include "engine/render/UiDrawList.h"
#include "engine/render/WindowRenderer.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiTypes.h"

namespace {

// A 200x100 screen: a red panel on the left half, a half-transparent blue one on the right
// inside a hidden-then-shown group, and a centred label.
const char* kUi = R"({
  "name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Red", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [1, 0, 0, 1]}]},
    {"name": "Group", "components": [{"type": "CanvasGroup", "alpha": 0.5}], "children": [
      {"name": "Blue", "components": [
         {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Image", "color": [0, 0, 1, 1]}]}]},
    {"name": "Hidden", "shown": false, "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [0, 1, 0, 1]}]},
    {"name": "Label", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Text", "text": "Hi", "fontSize": 20, "alignment": "MiddleCenter"}]}
  ]})";

// Builds the interface above into a scene for each test. The same tree serves both the headless
// draw list and the real drawing, so the two tests check one layout at two stages.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        // Must come before BuildNode, because the JSON names its component types as text and they
        // are looked up among the registered ones.
        Engine::RegisterUiTypes();
        // The expected numbers rest on this size: the anchor 0.5 falls at x = 100, and the centre
        // at (100, 50).
        Engine::Screen::SetSize(200, 100);
        std::string error;
        ASSERT_TRUE(assets.Init(error)) << error;
        scene.AddRoot(Engine::Content::BuildNode(Engine::Json::parse(kUi), "test-ui"));
    }
    void TearDown() override {
        scene.Clear();
        Engine::Screen::Reset();
    }
    Engine::Scene scene;
    Engine::UiAssets assets;
};

TEST_F(RenderTest, DrawListHoldsShownImagesInTreeOrderAndTheLabelCentred) {
    Engine::UiDrawList list;
    Engine::BuildUiDrawList(scene, assets, list);
    // Asserted, not just expected, because the fixed vertex indices below rely on these quads
    // being there.
    ASSERT_EQ(list.QuadCount(), 4u) << "red, blue, and two glyphs; the hidden image is not drawn";
    const auto& red = list.vertices[0];
    EXPECT_EQ(red.color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(red.position, glm::vec2(0, 0));
    // A quad takes six vertices, two triangles: 0 to 5 are the red panel, 6 to 11 the blue one,
    // and the glyphs start at 12. Vertex 2 is the corner opposite vertex 0.
    EXPECT_EQ(list.vertices[2].position, glm::vec2(100, 100));
    const auto& blue = list.vertices[6];
    EXPECT_FLOAT_EQ(blue.color.a, 0.5f) << "the group's alpha applies";
    EXPECT_EQ(blue.position, glm::vec2(100, 0));
    // The two glyphs sit around the centre of the screen.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    // Starts past the two panels and gathers the box around all glyph vertices; the extreme start
    // values make the first vertex set each bound.
    for (std::size_t i = 12; i < list.vertices.size(); ++i) {
        minX = std::min(minX, list.vertices[i].position.x);
        maxX = std::max(maxX, list.vertices[i].position.x);
        minY = std::min(minY, list.vertices[i].position.y);
        maxY = std::max(maxY, list.vertices[i].position.y);
    }
    EXPECT_NEAR((minX + maxX) / 2, 100, 4);
    // Looser than across, since the glyphs' own shapes need not sit evenly about the middle of the
    // line.
    EXPECT_NEAR((minY + maxY) / 2, 50, 6);
    // Two letters at size 20 stay well under 40 wide; a label stretched over the screen would fail
    // here.
    EXPECT_LT(maxX - minX, 40);
}

TEST_F(RenderTest, OffscreenWindowDrawsTheInterfacePixels) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto& renderer = scene.System<Engine::WindowRenderer>();
    std::string error;
    // A machine without OpenGL skips this test; the draw list test needs no window and still runs.
    if (!renderer.Open(scene, "test", 200, 100, true, error)) GTEST_SKIP() << "no GL here: " << error;
    renderer.clearColor = {0, 0, 0, 1};
    std::string file = ::testing::TempDir() + "wispmarsh-render-test.png";
    // Comes before ReadPixels, as the test itself makes no separate call to draw a frame.
    ASSERT_TRUE(renderer.SaveScreenshot(file, error)) << error;
    auto pixels = renderer.ReadPixels();
    auto at = [&](int x, int y) {
        // Rows of 200 pixels with four bytes each: (10, 10) starts at byte (10 * 200 + 10) * 4 =
        // 8040.
        const std::uint8_t* p = &pixels[static_cast<std::size_t>(y * 200 + x) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    // Also shows that the hidden green panel stays away: it covers the whole screen, comes later
    // in the tree and would hide the red.
    EXPECT_EQ(at(10, 10), glm::ivec3(255, 0, 0));
    glm::ivec3 blend = at(190, 90);
    EXPECT_EQ(blend.r, 0);
    // Full blue at alpha 0.5 over black is 127.5, and the tolerance allows for rounding either
    // way.
    EXPECT_NEAR(blend.b, 128, 2) << "half-transparent blue over black";
    // Somewhere near the centre the label's glyphs are drawn in white.
    int bright = 0;
    // Only the label can pass here: the panels behind it are pure red and blue with no green,
    // while white text has it in full.
    for (int y = 40; y < 60; ++y)
        for (int x = 88; x < 112; ++x)
            if (at(x, y).g > 200) ++bright;
    // A low bar among the 480 pixels searched, so that a different font rasteriser or edge
    // smoothing doesn't break the test.
    EXPECT_GT(bright, 5);
    std::remove(file.c_str());
}

}  // namespace
