// Which interface element is under a screen point: draw order, shown state, raycast targets,
// groups, masks and canvas order.
#include <gmock/gmock.h>

#include "UiTestSupport.h"
#include "engine/ui/Raycast.h"

using namespace UiTest;
using ::testing::ElementsAre;

namespace {
std::vector<std::string> Names(const std::vector<Engine::Node*>& nodes) {
    std::vector<std::string> out;
    for (auto* n : nodes) out.push_back(n->Name());
    return out;
}
}  // namespace

class RaycastTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Back fills the screen; Panel holds Circle, then Cover overlapping Circle's right half.
        back = &Box(*canvas, "Back", {0, 0}, {1000, 2000});
        panel = &Box(*canvas, "Panel", {100, 100}, {400, 400});
        circle = &Box(*panel, "Circle", {0, 0}, {200, 200});
        cover = &Box(*panel, "Cover", {100, 0}, {200, 200});
    }
    Engine::Node *back, *panel, *circle, *cover;
};

TEST_F(RaycastTest, LaterSiblingsAndChildrenAreOnTop) {
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);  // child above its parent
    EXPECT_EQ(Engine::UIRaycast({250, 150}), cover);   // later sibling above the earlier one
    EXPECT_EQ(Engine::UIRaycast({450, 450}), panel);
    EXPECT_EQ(Engine::UIRaycast({900, 1900}), back);
    EXPECT_THAT(Names(Engine::UIRaycastAll({250, 150})), ElementsAre("Cover", "Circle", "Panel", "Back"));
    EXPECT_EQ(Engine::UIRaycast({1001, 10}), nullptr);  // off the screen
    // Edges belong to the rectangle.
    EXPECT_EQ(Engine::UIRaycast({100, 100}), circle);
}

TEST_F(RaycastTest, HiddenNodesAndNonTargetsLetPressesThrough) {
    cover->SetShown(false);
    EXPECT_EQ(Engine::UIRaycast({250, 150}), circle);
    panel->SetShown(false);  // hides the children too
    EXPECT_EQ(Engine::UIRaycast({150, 150}), back);
    panel->SetShown(true);
    cover->SetShown(true);
    cover->GetComponent<Engine::Image>()->raycastTarget = false;
    EXPECT_EQ(Engine::UIRaycast({250, 150}), circle);
    // A node without any graphic is never a target, but its children still are.
    Engine::Node& label = *circle->CreateChild("Label");
    UiTest::Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
    auto* text = label.AddComponent<Engine::Text>();
    EXPECT_EQ(Engine::UIRaycast({150, 150}), &label);
    text->raycastTarget = false;
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
    // Fully transparent images still catch presses: transparency is no hit test.
    circle->GetComponent<Engine::Image>()->color.a = 0;
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
}

TEST_F(RaycastTest, GroupsMasksAndCanvasOrder) {
    auto* group = panel->AddComponent<Engine::CanvasGroup>();
    group->blocksRaycasts = false;
    EXPECT_EQ(Engine::UIRaycast({150, 150}), back);
    group->blocksRaycasts = true;

    // A mask on the panel clips a child that sticks out of it.
    Engine::Node& outside = Box(*panel, "Outside", {350, 350}, {200, 200});
    EXPECT_EQ(Engine::UIRaycast({520, 520}), &outside);
    panel->AddComponent<Engine::Mask>();
    EXPECT_EQ(Engine::UIRaycast({520, 520}), back);
    EXPECT_EQ(Engine::UIRaycast({450, 450}), &outside);

    // A second canvas is above the first by tree order, below it by a lower sortingOrder.
    Engine::Node& popup = scene.CreateRoot("PopupCanvas");
    auto* pc = popup.AddComponent<Engine::Canvas>();
    Engine::Node& dialog = Box(popup, "Dialog", {0, 0}, {300, 300});
    EXPECT_EQ(Engine::UIRaycast({150, 150}), &dialog);
    pc->sortingOrder = -1;
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
    popup.SetShown(false);
    pc->sortingOrder = 5;
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
    // Graphics outside any canvas are not part of the interface.
    Engine::Node& loose = scene.CreateRoot("Loose");
    Box(loose, "Stray", {0, 0}, {1000, 2000});
    EXPECT_EQ(Engine::UIRaycast({150, 150}), circle);
}

TEST_F(RaycastTest, OneSubtreeAndScaledCanvas) {
    EXPECT_THAT(Names(Engine::UIRaycastAll(*panel, {250, 150})), ElementsAre("Cover", "Circle", "Panel"));
    EXPECT_TRUE(Engine::UIRaycastAll(*panel, {900, 1900}).empty());
    canvas->GetComponent<Engine::Canvas>()->scaleFactor = 0.5f;
    // Everything is half as large now: Circle covers 50..150 pixels.
    EXPECT_EQ(Engine::UIRaycast({60, 60}), circle);
    EXPECT_EQ(Engine::UIRaycast({160, 60}), cover);
    EXPECT_EQ(Engine::UIRaycast({240, 240}), panel);
}
