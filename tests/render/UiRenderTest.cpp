// The interface as drawn on llvmpipe: sprites come out the right way up, nine-sliced panels keep
// their borders, masks clip, Cyrillic text is drawn with real glyphs, and a screen's widgets
// share a handful of draw calls.
#include <filesystem>
#include <fstream>

#include "engine/content/Content.h"
#include "engine/render/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace RenderTest;

// Each test gets a temporary content folder and an empty canvas, writes the pictures it needs,
// places widgets and checks the pixels after Draw. The content root is shared by the whole
// process, so SetUp points it at the folder and TearDown puts the default back before deleting the
// files. Pictures are described with their top row first, while widget and pixel positions count
// upwards from the lower left corner.
class UiRenderTest : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the scene is used.
        if (IsSkipped()) return;
        // The process id keeps test processes that run at the same time out of each other's files.
        folder = std::filesystem::path(::testing::TempDir()) / ("ui-render-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Sprites");
        Engine::Content::SetRoot(folder);
        canvas = &scene.CreateRoot("Canvas");
        canvas->AddComponent<Engine::Canvas>();
    }
    void TearDown() override {
        GlFixture::TearDown();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        std::filesystem::remove_all(folder);
    }
    void WritePicture(const std::string& name, const Engine::ImageRgba& img, const std::string& meta = "") {
        std::string error;
        ASSERT_TRUE(Engine::SavePng((folder / "Sprites" / (name + ".png")).string(), img, error)) << error;
        // The settings go into a JSON file of the same name beside the picture. The temporary
        // stream closes at the end of the statement, so the file is complete before anything reads
        // it.
        if (!meta.empty()) std::ofstream(folder / "Sprites" / (name + ".json")) << meta;
    }
    Engine::Node& Widget(Engine::Node& parent, const std::string& name, glm::vec2 min, glm::vec2 max) {
        Engine::Node& n = *parent.CreateChild(name);
        auto* rt = n.AddComponent<Engine::RectTransform>();
        // With anchors and pivot in the parent's lower left corner, min and max are plain corner
        // positions. {16, 4} to {150, 12}, for example, becomes position (16, 4) and size (134,
        // 8).
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = min;
        rt->sizeDelta = max - min;
        return n;
    }
    static Engine::ImageRgba Fill(int w, int h, const std::function<glm::ivec4(int, int)>& colour) {
        Engine::ImageRgba img = Engine::ImageRgba::Blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                glm::ivec4 c = colour(x, y);
                // Each channel is cut down to a byte, so the callback must return values from 0 to
                // 255.
                for (int k = 0; k < 4; ++k) img.At(x, y)[k] = static_cast<std::uint8_t>(c[k]);
            }
        return img;
    }
    std::filesystem::path folder;
    Engine::Node* canvas = nullptr;
};

TEST_F(UiRenderTest, ImageDrawsItsSpriteTheRightWayUp) {
    // Quadrants as stored in the file (top row first): red, green over blue, white.
    WritePicture("Quads", Fill(32, 32, [](int x, int y) {
                     bool right = x >= 16, top = y < 16;
                     if (top) return right ? glm::ivec4(0, 255, 0, 255) : glm::ivec4(255, 0, 0, 255);
                     return right ? glm::ivec4(255, 255, 255, 255) : glm::ivec4(0, 0, 255, 255);
                 }));
    Widget(*canvas, "Picture", {0, 0}, {kWidth, kHeight}).AddComponent<Engine::Image>()->sprite =
        "Sprites/Quads";
    Draw();
    // The file's top row belongs at the top of the screen, where y is close to kHeight, so red is
    // expected here and blue near y = 20.
    EXPECT_EQ(At(20, kHeight - 20), glm::ivec3(255, 0, 0));
    EXPECT_EQ(At(kWidth - 20, kHeight - 20), glm::ivec3(0, 255, 0));
    EXPECT_EQ(At(20, 20), glm::ivec3(0, 0, 255));
    EXPECT_EQ(At(kWidth - 20, 20), glm::ivec3(255, 255, 255));
}

TEST_F(UiRenderTest, SlicedPanelKeepsItsBordersAtAnySize) {
    // A 48-pixel frame: 12 pixels of red border around a green middle.
    WritePicture("Frame",
                 Fill(48, 48,
                      [](int x, int y) {
                          // The middle covers pixels 12 to 35, because 48 - 12 = 36 is where the
                          // far border begins.
                          bool border = x < 12 || y < 12 || x >= 36 || y >= 36;
                          return border ? glm::ivec4(255, 0, 0, 255) : glm::ivec4(0, 255, 0, 255);
                      }),
                 R"({"border": [12, 12, 12, 12]})");
    auto* image = Widget(*canvas, "Panel", {0, 0}, {kWidth, kHeight}).AddComponent<Engine::Image>();
    image->sprite = "Sprites/Frame";
    image->imageType = Engine::ImageType::Sliced;
    Draw();
    EXPECT_TRUE(Reddish(At(5, kHeight / 2))) << "left border";
    EXPECT_TRUE(Reddish(At(kWidth / 2, kHeight - 5))) << "top border";
    EXPECT_TRUE(Greenish(At(20, kHeight / 2)))
        << "12 pixels in, the middle starts; stretched it would still be red";
    EXPECT_TRUE(Greenish(At(kWidth / 2, kHeight / 2)));
    image->imageType = Engine::ImageType::Simple;
    Draw();
    // Stretched, the border takes 12/48, a quarter of the width, so x = 20 lies inside it as long
    // as kWidth is above 80.
    EXPECT_TRUE(Reddish(At(20, kHeight / 2))) << "a simple image stretches its border";
}

TEST_F(UiRenderTest, MaskClipsItsDescendants) {
    Engine::Node& view = Widget(*canvas, "View", {0, 0}, {kWidth / 2.0f, kHeight});
    view.AddComponent<Engine::Mask>();
    // The content is twice as wide as its masked parent, so one of the two points checked below
    // lies inside the mask and the other only inside the content.
    auto* content = Widget(view, "Content", {0, 0}, {kWidth, kHeight}).AddComponent<Engine::Image>();
    content->color = {0, 0, 1, 1};
    Draw();
    EXPECT_EQ(At(kWidth / 4, kHeight / 2), glm::ivec3(0, 0, 255));
    EXPECT_EQ(At(kWidth * 3 / 4, kHeight / 2), glm::ivec3(0, 0, 0)) << "outside the mask nothing is drawn";
}

TEST_F(UiRenderTest, CyrillicTextIsDrawnWithItsOwnGlyphs) {
    auto* text = Widget(*canvas, "Label", {0, 0}, {kWidth, kHeight}).AddComponent<Engine::Text>();
    text->fontSize = 40;
    text->alignment = Engine::TextAnchor::MiddleCenter;
    text->text = "Жук";
    Draw();
    // This has to be a copy, since the next Draw replaces the pixels.
    const auto beetle = pixels;
    auto lit = [](glm::ivec3 c) { return c.r > 128; };
    // Without this check, an empty first picture would also differ from the question marks and
    // pass.
    EXPECT_GT(Count(lit), 100);
    text->text = "???";  // what a face without Cyrillic would show instead
    Draw();
    EXPECT_NE(beetle, pixels);
}

TEST_F(UiRenderTest, AScreenOfWidgetsSharesAFewDrawCalls) {
    WritePicture("Icon", Fill(16, 16, [](int, int) { return glm::ivec4(255, 255, 255, 255); }));
    for (int i = 0; i < 12; ++i) {
        // Rows are 9 units apart and 8 high, so they do not overlap: the first starts at 4, the
        // last at 4 + 11 · 9 = 103.
        float y = 4.0f + i * 9.0f;
        Widget(*canvas, "Panel" + std::to_string(i), {4, y}, {150, y + 8})
            .AddComponent<Engine::Image>()
            ->color = {0.2f, 0.3f, 0.2f, 1};
        // Icon and text lie on top of their row's panel, so the renderer may not sort the 36
        // widgets by kind to save calls; it has to keep their order.
        Widget(*canvas, "Icon" + std::to_string(i), {6, y}, {14, y + 8})
            .AddComponent<Engine::Image>()
            ->sprite = "Sprites/Icon";
        auto* t =
            Widget(*canvas, "Text" + std::to_string(i), {16, y}, {150, y + 8}).AddComponent<Engine::Text>();
        t->text = "Level " + std::to_string(i);
        t->fontSize = 8;
    }
    Draw();
    EXPECT_EQ(renderer->LastStats().drawCalls, 1u)
        << "plain rectangles, atlas sprites and text interleave in one call";
}

}  // namespace
