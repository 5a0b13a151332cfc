// The accessories screen over the booted game with the shipped accessory table: which accessories
// the grid lists and where each item sits, paging by a swipe on the list (fed through the engine's
// input as the window would), and wearing an accessory (panel, markers, both spiders, the record).
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/Spider.h"
#include "screens/AccessoriesService.h"
#include "screens/MainMenuController.h"
#include "screens/SpiderAccessoriesController.h"
#include "screens/SpiderAccessoryController.h"
#include "shell/MainMenuSpiderModel.h"

using namespace Wispmarsh;
using ScreensTest::AccessoryStatus;
using ScreensTest::BootedScreens;

namespace {

// The table the boot scene's service holds, in place of the fixture's own small one.
struct ShippedTable : AccessoryCatalog {
    // The table is asked of the service on every call and nothing is cached here. The vector holds
    // pointers only, so the entries stay owned by whoever built them.
    std::vector<const AccessorieMasterData*> AccessoryTable() override {
        return AccessoriesService::Accessories();
    }
};

// Every test starts from a record in which only entry 0 is available. A test then edits Data() and
// calls Open, in that order, because the grid is filled from the record when the screen is shown.
// The helpers look the screen up through SceneService on each call, so they may be used only after
// the boot.
class AccessoriesScreen : public BootedScreens {
protected:
    void SetUp() override {
        BootedScreens::SetUp();
        // The length has to match the shipped table, which Open asserts; an accessory's index is
        // its position in both.
        Data().Accessories.assign(30, AccessoryStatus::NotAvailable);
        // Index 0 is the entry for wearing nothing: the panel calls it "The NoAccessory" and
        // pressing it empties both spiders.
        Data().Accessories[0] = AccessoryStatus::Checked;
    }
    static Engine::Node* Screen() { return SceneService::SpiderAccessoriesUI(); }
    static SpiderAccessoriesController& Grid() {
        return *Screen()->GetComponent<SpiderAccessoriesController>();
    }
    // Boots, enters the screen by its menu button and lets the entry play out. A failed ASSERT in
    // here returns from Open only; the calling test carries on with its next line.
    void Open() {
        BootToMainMenu();
        ASSERT_EQ(AccessoriesService::Accessories().size(), Data().Accessories.size());
        Press("Accessories", SceneService::MainMenuUI());
        ASSERT_TRUE(Screen()->IsShownInHierarchy());
        Frame(30);  // the entry clip
    }
    // Indices in the order of Items(), so comparing the result checks both which accessories are
    // listed and how they are sorted.
    static std::vector<int> Listed() {
        std::vector<int> indices;
        for (SpiderAccessoryController* item : Grid().Items()) indices.push_back(item->Index);
        return indices;
    }
    // Gives nullptr for an index the grid does not list, so callers ask only for accessories their
    // record has made available.
    static Engine::Node* Item(int index) {
        for (SpiderAccessoryController* item : Grid().Items())
            if (item->Index == index) return &item->GetNode();
        return nullptr;
    }
    static float ListX() {
        return Grid().itemList.Get()->GetComponent<Engine::RectTransform>()->anchoredPosition.x;
    }
    static glm::vec4 Arrow(const Engine::Handle<Engine::Image>& arrow) { return arrow.Get()->color; }
    // Names the models under an attach node, joined with "+", so a model left behind by mistake
    // would show up as "Crown+Crown" rather than go unnoticed. Children already marked for
    // destruction are skipped, since they stay in the tree until the frame ends. A missing node
    // and an empty one give different texts, to tell a broken lookup from a bare spider.
    static std::string WornBy(Engine::Node* attach) {
        if (!attach) return "<no attach node>";
        std::string worn;
        for (const auto& child : attach->Children())
            if (!child->IsDestroyPending()) worn += (worn.empty() ? "" : "+") + child->Name();
        return worn.empty() ? "<nothing>" : worn;
    }
    static std::string MenuWears() {
        return WornBy(SpiderService::MainMenuSpiderModel()->accessoryNode.Get());
    }
    static std::string RunWears() { return WornBy(Spider::Current()->GetAccessoryNode()); }

    // A press on the screen held for `frames` frames while moving by `by` pixels, then let go:
    // what the platform reports to the engine, frame by frame.
    void Drag(glm::vec2 from, glm::vec2 by, int frames = 12) {
        // One platform frame: a new input frame is begun first, then the events are injected, then
        // the game runs and sees them. An empty `button` reports no button change, which leaves
        // the press held.
        auto step = [this](glm::vec2 at, std::optional<bool> button) {
            Engine::Input::BeginFrame();
            Engine::Input::InjectMouseMove(at);
            if (button) Engine::Input::InjectMouseButton(0, *button);
            Frame();
        };
        // The press gets a frame of its own at the starting point, so where the swipe began is
        // known before any movement.
        step(from, true);
        // The cast keeps the division from being an integer one, which would give 0 until the last
        // step. With 12 frames, step 6 is halfway and step 12 lands exactly on from + by.
        for (int i = 1; i <= frames; ++i) step(from + by * (static_cast<float>(i) / frames), std::nullopt);
        // Released at the point already reached, so letting go adds no movement. A default drag
        // therefore takes 14 frames: press, 12 moves, release.
        step(from + by, false);
        // Opens a fresh input frame with nothing injected, so the frames a test runs next do not
        // start from the one that carried the release.
        Engine::Input::BeginFrame();
    }
    static glm::vec2 ListCentre() {
        return Find("AccessoriesList", Screen())
            ->GetComponent<Engine::RectTransform>()
            ->GetScreenRect()
            .Center();
    }
    // Waits for the glide to finish, for at most 300 frames. The result of RunUntil is dropped; a
    // list that never came to rest is caught by the position checks that follow each call.
    void Settle() {
        RunUntil([] { return !Grid().scrollNow; }, 300);
    }

    // Declared before useShipped, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the table outlives its registration. Both exist before SetUp
    // runs, hence before the boot.
    ShippedTable shipped;
    Services::Scoped<AccessoryCatalog> useShipped{shipped};
};

// Runs each record through the same open screen by hiding and showing it again, then compares
// order, page numbers, arrows and item positions with values computed here from the grid's own
// paddings.
TEST_F(AccessoriesScreen, GridListsNewThenSeenOnPagesOfTwelve) {
    struct Case {
        const char* what;
        std::vector<int> fresh, seen;
        std::vector<int> listed;
        // The number of the last block, not a count of pages: -1 for an empty grid, 0 for one
        // page, 2 for the three pages that 30 items need.
        int blockCount;
        // The screen opens on its first page, so previousLit is false in every case; nextLit is
        // true once there is a second page.
        bool previousLit, nextLit;
    };
    std::vector<int> eleven, twelve, all;
    for (int i = 1; i <= 11; ++i) eleven.push_back(i);
    twelve = eleven;
    twelve.push_back(12);
    // Starts at 1, because entry 0 is set separately for each case and withNone puts it in front
    // of the expected list.
    for (int i = 1; i < 30; ++i) all.push_back(i);
    // Takes its vector by value, so eleven, twelve and all remain usable as the `seen` input of
    // the same case. The entry for wearing nothing comes first as soon as anything has been won,
    // and it takes up a slot: eleven accessories fill a page of twelve.
    auto withNone = [](std::vector<int> v) {
        v.insert(v.begin(), 0);
        return v;
    };
    const Case cases[] = {
        {"nothing won yet", {}, {}, {}, -1, false, false},
        {"one accessory", {7}, {}, {0, 7}, 0, false, false},
        {"new before seen", {12, 2}, {9, 3}, {0, 2, 12, 3, 9}, 0, false, false},
        {"eleven: one full page", {}, eleven, withNone(eleven), 0, false, false},
        {"twelve: a second page", {}, twelve, withNone(twelve), 1, false, true},
        {"all of them", {}, all, withNone(all), 2, false, true},
    };
    Open();
    const glm::vec2 pad = Grid().accessoriesPadding;
    const float w = 190, h = 190, B = Grid().blockPadding, P = Grid().PageWidth();
    // A page is four columns of padding plus item width. The positions below rest on this, so a
    // mismatch ends the test here.
    ASSERT_FLOAT_EQ(P, (pad.x + w) * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole record is rewritten, so nothing from the previous case remains.
        Data().Accessories.assign(30, AccessoryStatus::NotAvailable);
        Data().Accessories[0] = AccessoryStatus::Checked;
        for (int i : c.fresh) Data().Accessories[static_cast<std::size_t>(i)] = AccessoryStatus::New;
        for (int i : c.seen) Data().Accessories[static_cast<std::size_t>(i)] = AccessoryStatus::Checked;
        Screen()->SetShown(false);
        Frame();  // the old grid goes at the end of the frame
        // Showing the screen builds the new grid at once: the checks below run without another
        // frame in between.
        Screen()->SetShown(true);

        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(Grid().blockCount, c.blockCount);
        // Blocks are numbered backwards: the first page is the highest block and the last page is
        // block 0, so turning forward lowers activeBlock.
        EXPECT_EQ(Grid().activeBlock, c.blockCount);
        EXPECT_EQ(Shown("NoItemMessage", Screen()), c.listed.empty());
        EXPECT_EQ(Arrow(Grid().previousArrowImage), c.previousLit ? SpiderAccessoriesController::kArrowLit
                                                                  : SpiderAccessoriesController::kArrowDim);
        EXPECT_EQ(Arrow(Grid().nextArrowImage), c.nextLit ? SpiderAccessoriesController::kArrowLit
                                                          : SpiderAccessoriesController::kArrowDim);
        // One leading padding, a page width for each page and a block padding between neighbours.
        // For blockCount 1 that is pad.x + B + 2P; for the empty grid's -1 it comes to pad.x - B,
        // which is expected as well.
        const float width =
            pad.x + B * static_cast<float>(c.blockCount) + P * static_cast<float>(c.blockCount + 1);
        EXPECT_FLOAT_EQ(Grid().itemListPanelWidth, width);
        EXPECT_FLOAT_EQ(ListX(), width) << "at rest with the first page in view";
        // Four columns, three rows, pages side by side.
        const auto items = Grid().Items();
        for (std::size_t k = 0; k < items.size(); ++k) {
            // The divisions are done on integers before the cast. Item 17, for example, is on page
            // 1, and 17 % 12 = 5 puts it in column 1 of row 1.
            const auto page = static_cast<float>(k / 12), column = static_cast<float>(k % 4),
                       row = static_cast<float>(k % 12 / 4);
            const glm::vec2 at = items[k]->GetNode().GetComponent<Engine::RectTransform>()->anchoredPosition;
            // Positions are item centres, hence the half width and half height; y falls as the
            // rows go down.
            EXPECT_FLOAT_EQ(at.x, B * page + P * page + (pad.x + w * 0.5f) + (pad.x + w) * column) << k;
            EXPECT_FLOAT_EQ(at.y, -(h * 0.5f) - (row * (h + pad.y) + pad.y)) << k;
            const int index = items[k]->Index;
            EXPECT_EQ(items[k]->GetNode().FindChild("New")->IsShown(),
                      Data().Accessories[static_cast<std::size_t>(index)] == AccessoryStatus::New)
                << index;
            EXPECT_EQ(items[k]->GetNode().FindChild("Active")->IsShown(), index == 0) << "none is worn";
        }
    }
}

// Twenty accessories and the entry for none make 21 items: indices 0 to 11 on the first page, 12
// to 20 on the second. The steps build on each other, each starting from the page where the last
// one left the list.
TEST_F(AccessoriesScreen, ASwipeOnTheListTurnsThePageOnlyWhenDraggedFarEnough) {
    for (int i = 1; i <= 20; ++i) Data().Accessories[static_cast<std::size_t>(i)] = AccessoryStatus::Checked;
    Open();
    ASSERT_EQ(Grid().blockCount, 1);
    const float P = Grid().PageWidth();
    // RestingX takes a block number, so the first page is asked for with 1 and the second with 0.
    const float firstPage = Grid().RestingX(1), secondPage = Grid().RestingX(0);

    // A swipe that starts outside the list is not one of its swipes.
    Drag(ListCentre() + glm::vec2(0, 700), {-0.6f * P, 0});
    Settle();
    // The distance of this drag, 0.6 of a page, would have been enough to turn it; only its
    // starting point rules it out.
    EXPECT_FALSE(Grid().checkForSwipe);
    EXPECT_EQ(Grid().activeBlock, 1);
    EXPECT_FLOAT_EQ(ListX(), firstPage);

    // Dragged a fifth of a page: the list glides back.
    Drag(ListCentre(), {-0.2f * P, 0});
    // Read before settling: it shows that the press was accepted as a swipe, so the unchanged page
    // below is due to the short distance.
    EXPECT_TRUE(Grid().checkForSwipe);
    Settle();
    EXPECT_EQ(Grid().activeBlock, 1);
    EXPECT_FLOAT_EQ(ListX(), firstPage);

    // Half a page: on to the next one, whose arrows say there is none further.
    Drag(ListCentre(), {-0.5f * P, 0});
    Settle();
    // Block 0 is the end of the list, which is why only the previous arrow is lit.
    EXPECT_EQ(Grid().activeBlock, 0);
    EXPECT_FLOAT_EQ(ListX(), secondPage);
    EXPECT_EQ(Arrow(Grid().previousArrowImage), SpiderAccessoriesController::kArrowLit);
    EXPECT_EQ(Arrow(Grid().nextArrowImage), SpiderAccessoriesController::kArrowDim);
    EXPECT_TRUE(Item(20)->IsShown()) << "the second page's items are in view";
    EXPECT_FALSE(Item(1)->IsShown()) << "the first page's far items are not";

    // Past the last page the list comes back to it; then back to the first.
    Drag(ListCentre(), {-0.5f * P, 0});
    Settle();
    EXPECT_EQ(Grid().activeBlock, 0);
    EXPECT_FLOAT_EQ(ListX(), secondPage);
    // A drag to the right goes back a page, raising activeBlock from 0 to 1.
    Drag(ListCentre(), {0.5f * P, 0});
    Settle();
    EXPECT_EQ(Grid().activeBlock, 1);
    EXPECT_FLOAT_EQ(ListX(), firstPage);
}

// Follows one choice through everything it touches: the markers, the panel, the models on the menu
// spider and the run's spider, the live record and the saved one.
TEST_F(AccessoriesScreen, WearingAnAccessoryShowsItSavesItAndPutsItOnBothSpiders) {
    Data().Accessories[4] = AccessoryStatus::New;  // the crown
    Data().Accessories[5] = AccessoryStatus::Checked;
    Data().Accessories[9] = AccessoryStatus::New;
    Open();
    Engine::Node* panel = Find("ActiveItem", Screen());
    EXPECT_EQ(TextOf("PropName", panel), "The NoAccessory");
    EXPECT_EQ(TextOf("TD_PropInfo", panel), "");
    EXPECT_EQ(MenuWears(), "<nothing>");
    // Drops the sounds made while opening, so the exact comparison below sees only those of the
    // press.
    sounds.lines.clear();

    // Item nodes are found by name, which is the accessory's index as text.
    Press(std::to_string(4), Grid().itemList.Get());
    EXPECT_EQ(sounds.lines, std::vector<std::string>{"play ClickAudio1"});
    EXPECT_TRUE(Item(4)->FindChild("Active")->IsShown());
    EXPECT_FALSE(Item(0)->FindChild("Active")->IsShown());
    EXPECT_FALSE(Item(4)->FindChild("New")->IsShown());
    EXPECT_EQ(TextOf("PropName", panel), "The Crown");
    EXPECT_EQ(TextOf("TD_PropInfo", panel), "+1 AutoTarget") << "the last attribute it raises";
    EXPECT_EQ(Find("PropImage", panel)->GetComponent<Engine::Image>()->sprite, "UI/Accessories/Crown");
    EXPECT_EQ(MenuWears(), "Crown");
    EXPECT_EQ(RunWears(), "Crown");
    EXPECT_EQ(Data().SelectedAccessory, 4);
    // Wearing a new accessory also marks it as seen; that is what removes its "New" marker.
    EXPECT_EQ(Data().Accessories[4], AccessoryStatus::Checked);
    // Asserted before Saved() is used, so the record is not read back when no save has taken
    // place.
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().SelectedAccessory, 4);
    EXPECT_EQ(Saved().Accessories[4], AccessoryStatus::Checked);
    EXPECT_EQ(PlayerDataService::GetAutoTargetLevel(), 1) << "the bonus counts at once";

    // Two changes in one frame leave one model on each spider.
    Press(std::to_string(5), Grid().itemList.Get());
    Press(std::to_string(4), Grid().itemList.Get());
    // Lets the models replaced by the two presses go. If the one from accessory 5 stayed, the
    // names would come back joined by "+".
    Frame();
    EXPECT_EQ(MenuWears(), "Crown");
    EXPECT_EQ(RunWears(), "Crown");

    // Entry 0 is worn like any other, but it brings no model, and the choice is saved too.
    Press(std::to_string(0), Grid().itemList.Get());
    Frame();
    EXPECT_EQ(MenuWears(), "<nothing>");
    EXPECT_EQ(RunWears(), "<nothing>");
    EXPECT_EQ(Saved().SelectedAccessory, 0);
}

TEST_F(AccessoriesScreen, BackReturnsToTheMainMenuWhoseMarkerFollowsTheNewAccessories) {
    Data().Accessories[4] = AccessoryStatus::New;
    Open();
    // Accessory 4 is the only new one, and wearing it makes it Checked, so the menu's marker has
    // nothing left to signal.
    Press(std::to_string(4), Grid().itemList.Get());
    sounds.lines.clear();
    Press("Back", Screen());
    EXPECT_EQ(sounds.lines, std::vector<std::string>{"play ClickAudio1"});
    EXPECT_EQ(UIAnimation(Screen()), 6);
    EXPECT_EQ(CameraAnimation(), 0);
    EXPECT_EQ(UIAnimation(SceneService::MainMenuUI()), 6);
    Frame(2);
    auto* menu = SceneService::MainMenuUI()->GetComponent<MainMenuController>();
    EXPECT_FALSE(menu->newAccessorySignal.Get()->GetBool("Animate")) << "no accessory is new any more";
    // Leaving destroys the grid.
    ASSERT_TRUE(RunUntil([] { return !Screen()->IsShownInHierarchy(); }, 60));
    // Nodes marked for destruction go at the end of a frame, so the grid is counted one frame
    // after the screen is hidden.
    Frame();
    EXPECT_TRUE(Grid().Items().empty());
}

// The bonus line of an accessory: its last raised attribute, in the attribute's own words.
TEST(AccessoryBonusText, ShowsTheLastRaisedAttribute) {
    struct Case {
        // Read by position: MaxEnergy, SwingPower, FlyEnergyBoost, RestorationRate, AutoTarget.
        // The highest position with a value above zero is shown, so {0, 2, 1, 0, 0} gives the 1 of
        // FlyEnergyBoost, and a negative value is passed over.
        std::vector<int> bonus;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, ""},
        {{1, 0, 0, 0, 0}, "+1 MaxEnergy"},
        {{0, 0, 0, 3, 0}, "+3 RestorationRate"},
        {{0, 2, 1, 0, 0}, "+1 FlyEnergyBoost"},
        {{2, 0, 0, 0, 1}, "+1 AutoTarget"},
        {{0, 1, 0, -1, 0}, "+1 SwingPower"},
    };
    for (const Case& c : cases) {
        auto node = Engine::Node::Create("Accessory");
        auto* accessory = node->AddComponent<AccessorieMasterData>();
        accessory->attributeBonus = c.bonus;
        auto label = Engine::Node::Create("Label");
        auto* text = label->AddComponent<Engine::Text>();
        // Old text is put in first, so the row without a bonus proves that the line is cleared and
        // not merely left alone.
        text->text = "stale";
        AccessoriesService::SetAccessoryBonusTextDataToNode(*text, *accessory);
        EXPECT_EQ(text->text, c.text);
    }
    // An index the table does not have clears the line.
    auto label = Engine::Node::Create("Label");
    auto* text = label->AddComponent<Engine::Text>();
    text->text = "stale";
    // The overload that takes an index looks the accessory up itself, while the rows above hand
    // over a record directly.
    AccessoriesService::SetAccessoryBonusTextDataToNode(*text, 99);
    EXPECT_EQ(text->text, "");
}

}  // namespace
