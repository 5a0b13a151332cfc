// Rect layout from anchors, pivot, position and size; canvas scale factors from the screen size.
#include <cmath>

#include "UiTestSupport.h"

using namespace UiTest;
using Engine::UiRect;
using glm::vec2;

namespace {

// Checks where rectangles end up on screen and how many pixels a canvas unit takes. Nodes are
// built under the fixture's canvas on a 1000x2000 screen, and their computed rects are compared
// with pixel values worked out by hand. Two tables cover the plain cases, one for anchors and
// pivots and one for scale factors. The other tests combine node scale, canvas scale and screen
// changes, or feed in unusable settings. Rects are read right after a change, without running a
// frame.
struct LayoutCase {
    const char* name;
    vec2 anchorMin, anchorMax, pivot, position, size;
    vec2 expectMin, expectMax;  // screen pixels, inside a 400x200 panel at (100, 300)
};

// The size is the anchor span plus the size field, and the pivot sits at the same fraction of the
// anchor span, moved by the position. For "stretched, pivot corner, shifted" the span is 400x200,
// so the size is 380x190. The pivot corner is (100, 300) + (5, 5), which gives (105, 305) to (485,
// 495). In the last row the width would be -50, so it becomes 0 and both x edges fall on the pivot
// at 300.
const LayoutCase kLayoutCases[] = {
    {"centred fixed size",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {100, 50},
     {250, 375},
     {350, 425}},
    {"centred and moved",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {30, -20},
     {100, 50},
     {280, 355},
     {380, 405}},
    {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 300}, {500, 500}},
    {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {110, 305}, {490, 495}},
    {"stretched, pivot corner, shifted", {0, 0}, {1, 1}, {0, 0}, {5, 5}, {-20, -10}, {105, 305}, {485, 495}},
    {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {110, 430}, {210, 480}},
    {"bottom-right pivot", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {100, 50}, {400, 300}, {500, 350}},
    {"horizontal band", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 40}, {100, 380}, {500, 420}},
    {"right half, top pivot", {0.5f, 0}, {1, 1}, {0.5f, 1}, {0, 0}, {0, -100}, {300, 400}, {500, 500}},
    {"size shrunk below zero is empty",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {-50, 10},
     {300, 395},
     {300, 405}},
};

// The label is printed on failure, which is the only way to tell which table row went wrong.
void ExpectRect(const UiRect& r, vec2 min, vec2 max, const char* what) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3) << what;
    EXPECT_NEAR(r.min.y, min.y, 1e-3) << what;
    EXPECT_NEAR(r.max.x, max.x, 1e-3) << what;
    EXPECT_NEAR(r.max.y, max.y, 1e-3) << what;
}

}  // namespace

class LayoutTest : public UiFixture {};

TEST_F(LayoutTest, AnchorsPivotAndSizeTable) {
    Engine::Node& panel = Box(*canvas, "Panel", {100, 300}, {400, 200});
    for (const auto& c : kLayoutCases) {
        Engine::Node& n = *panel.CreateChild(c.name);
        auto* rt = Place(n, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
        ExpectRect(rt->GetScreenRect(), c.expectMin, c.expectMax, c.name);
        // The local rect is the same rectangle seen from the pivot.
        UiRect local = rt->GetRect();
        EXPECT_NEAR(local.Width(), c.expectMax.x - c.expectMin.x, 1e-3) << c.name;
        // The pivot is the local origin, so the left edge lies at minus the width times the pivot.
        // A 100 wide rect with pivot x 1 runs from -100 to 0.
        EXPECT_NEAR(local.min.x, -(c.expectMax.x - c.expectMin.x) * c.pivot.x, 1e-3) << c.name;
    }
}

TEST_F(LayoutTest, NodeScaleScalesAboutThePivotAndCarriesToChildren) {
    Engine::Node& panel = Box(*canvas, "Panel", {100, 100}, {200, 100});
    auto* rt = panel.GetComponent<Engine::RectTransform>();
    rt->pivot = vec2(0.5f);
    // Box anchors at the parent's lower-left corner, so once the pivot is the centre this position
    // is the centre too. Unscaled, the panel still covers (100, 100) to (300, 200).
    rt->anchoredPosition = vec2(200, 150);  // the pivot's place
    panel.SetLocalScale(glm::vec3(2, 0.5f, 1));
    // Half the size is 100x50, scaled to 200x25 around (200, 150).
    ExpectRect(rt->GetScreenRect(), {0, 125}, {400, 175}, "scaled panel");
    Engine::Node& child = *panel.CreateChild("Fill");
    Place(child, {0, 0}, {1, 1}, {0.5f, 0.5f}, {10, 0}, {0, 0});
    // The child's offset of 10 is in the panel's units, so a scale of 2 makes it 20 pixels.
    ExpectRect(child.GetComponent<Engine::RectTransform>()->GetScreenRect(), {20, 125}, {420, 175},
               "child moves in scaled units");
}

TEST_F(LayoutTest, NodesWithoutRectTransformAreTransparentAndCanvasCoversTheScaledScreen) {
    canvas->GetComponent<Engine::Canvas>()->scaleFactor = 0.5f;
    // The stretched child below must take its parent rect from the canvas, straight through this
    // node.
    Engine::Node& group = *canvas->CreateChild("Group");  // no RectTransform
    Engine::Node& full = *group.CreateChild("Full");
    auto* rt = Place(full, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    ExpectRect(rt->GetScreenRect(), {0, 0}, {1000, 2000}, "stretched over the canvas");
    EXPECT_NEAR(rt->GetRect().Width(), 2000, 1e-3);  // canvas units = pixels / 0.5
    Engine::Node& box = *group.CreateChild("Box");
    auto* b = Place(box, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {100, 100});
    // The centre is at 500 + 100 * 0.5 = 550, and 100 units are 50 pixels, so x runs from 525 to
    // 575.
    ExpectRect(b->GetScreenRect(), {525, 975}, {575, 1025}, "units are half a pixel");
    EXPECT_NEAR(b->ScreenToLocal({550, 1000}).x, 0, 1e-3);
    // 25 pixels right of the pivot are 50 canvas units.
    EXPECT_NEAR(b->ScreenToLocal({575, 1000}).x, 50, 1e-3);
}

namespace {
// The expected factor is in pixels per canvas unit and holds for the 1080x1920 reference that the
// test sets. The match value matters only in MatchWidthOrHeight mode.
struct ScalerCase {
    const char* name;
    vec2 screen;
    Engine::ScreenMatchMode mode;
    float match;
    float expect;
};
// On 1440x1920 the ratios are 1440 / 1080 = 1.3333 and 1920 / 1920 = 1. Halfway is the square root
// of their product, 1.1547, where a plain average would give 1.1667. The landscape row shows it
// too: 1.7778 * 0.5625 = 1.
const ScalerCase kScalerCases[] = {
    {"phone 720x1280 follows width", {720, 1280}, Engine::ScreenMatchMode::MatchWidthOrHeight, 0, 0.6667f},
    {"phone 720x1280 halfway", {720, 1280}, Engine::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 0.6667f},
    {"phone 720x1280 follows height", {720, 1280}, Engine::ScreenMatchMode::MatchWidthOrHeight, 1, 0.6667f},
    {"wide 1440x1920 follows width", {1440, 1920}, Engine::ScreenMatchMode::MatchWidthOrHeight, 0, 1.3333f},
    {"wide 1440x1920 follows height", {1440, 1920}, Engine::ScreenMatchMode::MatchWidthOrHeight, 1, 1.0f},
    {"wide 1440x1920 halfway (geometric mean)",
     {1440, 1920},
     Engine::ScreenMatchMode::MatchWidthOrHeight,
     0.5f,
     1.1547f},
    {"match beyond 1 counts as 1", {1440, 1920}, Engine::ScreenMatchMode::MatchWidthOrHeight, 7, 1.0f},
    {"expand takes the smaller ratio", {1440, 1920}, Engine::ScreenMatchMode::Expand, 0, 1.0f},
    {"shrink takes the larger ratio", {1440, 1920}, Engine::ScreenMatchMode::Shrink, 0, 1.3333f},
    {"landscape 1920x1080 halfway", {1920, 1080}, Engine::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.0f},
};
}  // namespace

TEST_F(LayoutTest, ScalerFactorsTable) {
    auto* scaler = canvas->AddComponent<Engine::CanvasScaler>();
    scaler->referenceResolution = vec2(1080, 1920);
    for (const auto& c : kScalerCases) {
        scaler->screenMatchMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler->ScaleFactorFor(c.screen), c.expect, 1e-4) << c.name;
    }
}

TEST_F(LayoutTest, ScalerFollowsTheScreenAndLaysOutInReferenceUnits) {
    auto* scaler = canvas->AddComponent<Engine::CanvasScaler>();
    // The reference resolution is left at its default, which the checks below expect to be
    // 1080x1920.
    scaler->matchWidthOrHeight = 0.5f;
    Engine::Screen::SetSize(720, 1280);
    auto* c = canvas->GetComponent<Engine::Canvas>();
    EXPECT_NEAR(c->ScaleFactor(), 0.6667f, 1e-4);
    // A bar across the top 192 reference units is 128 pixels high on this screen.
    Engine::Node& bar = *canvas->CreateChild("Bar");
    auto* rt = Place(bar, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 192});
    // The top pivot hangs the bar from y = 1280, so its lower edge is at 1280 - 128 = 1152.
    ExpectRect(rt->GetScreenRect(), {0, 1152}, {720, 1280}, "top bar");
    EXPECT_NEAR(rt->GetRect().Width(), 1080, 1e-2);
    Engine::Screen::SetSize(1080, 1920);
    EXPECT_NEAR(c->ScaleFactor(), 1.0f, 1e-6);
}

TEST_F(LayoutTest, BrokenScalerSettingsFallBackToOne) {
    auto* scaler = canvas->AddComponent<Engine::CanvasScaler>();
    scaler->referenceResolution = vec2(0, 1920);
    // A zero reference width has no usable ratio, so the factor becomes 1 instead of infinity.
    EXPECT_EQ(scaler->ScaleFactorFor({720, 1280}), 1.0f);
    scaler->referenceResolution = vec2(1080, 1920);
    scaler->matchWidthOrHeight = std::nanf("");
    // A match that is not a number counts as 0 and follows the width: 1440 / 1080.
    EXPECT_NEAR(scaler->ScaleFactorFor({1440, 1920}), 1.3333f, 1e-4);
    scaler->uiScaleMode = Engine::ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = -3;
    // In this mode the factor is the scaleFactor field whatever the screen size, but a negative
    // one is replaced by 1.
    EXPECT_EQ(scaler->ScaleFactorFor({720, 1280}), 1.0f);
    scaler->scaleFactor = 2;
    EXPECT_EQ(scaler->ScaleFactorFor({720, 1280}), 2.0f);
    Engine::Screen::SetSize(0, -5);  // ignored
    // The width is still the one set by the fixture.
    EXPECT_EQ(Engine::Screen::Width(), 1000);
}
