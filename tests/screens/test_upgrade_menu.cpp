// The upgrade menu over the booted game: plus and minus under the record's rules, the bars with a
// worn accessory's bonus, the points text, reset, and what is saved when.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"
#include "screens/UpgradeMenuController.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

// The helpers look up names below Ui() anew on each call, so they need a booted game. Names such
// as "Button_Plus" recur in several elements, so PressOn finds the element first and the button
// inside it.
class UpgradeMenu : public BootedScreens {
protected:
    // Opened from the main menu's button, its entry clip played out.
    void Open() {
        BootToMainMenu();
        Press("Upgrades", SceneService::MainMenuUI());
        // A failed ASSERT in a helper returns from Open() only; the calling test goes on.
        ASSERT_TRUE(Ui()->IsShownInHierarchy());
        Frame(30);
        // What boot and opening recorded is dropped, so a test counts its own presses alone.
        sounds.lines.clear();
    }
    static Engine::Node* Ui() { return SceneService::UpgradeMenuUI(); }
    static UpgradeMenuController* Menu() { return Ui()->GetComponent<UpgradeMenuController>(); }
    static Engine::Node* Element(const char* name) { return Find(name, Ui()); }
    static void PressOn(const char* element, const char* button) { Press(button, Element(element)); }
    // Each point of an element's bar: 'A' active, 'B' bonus, 'I' inactive, '-' hidden, '?' another colour.
    static std::string Bar(const char* element) {
        std::string bar;
        for (int i = 1; i <= 20; ++i) {
            Engine::Node* point = Find("Point" + std::to_string(i), Element(element));
            // Hidden is asked first, because a hidden point still has a colour that would
            // otherwise be read as a state.
            if (!point->IsShown()) {
                bar += '-';
                continue;
            }
            const glm::vec4 c = point->GetComponent<Engine::Image>()->color;
            // Colours are compared exactly with the controller's own, so a changed palette keeps
            // the tests valid as long as the three differ.
            bar += c == Menu()->colorActive     ? 'A'
                   : c == Menu()->colorBonus    ? 'B'
                   : c == Menu()->colorInactive ? 'I'
                                                : '?';
        }
        return bar;
    }
    static std::string Points() { return TextOf("UpgradePointsPointsText", Ui()); }
};

// Xp 250 gives 4 points; three pluses leave 1 and the minus returns one, making 2. Data() changes
// with each press, while the save is seen only after Back.
TEST_F(UpgradeMenu, PlusAndMinusFollowTheRulesAndAreSavedOnlyOnLeaving) {
    Data().Xp = 250;  // level 3: four points to spend
    Open();
    EXPECT_EQ(Points(), "4");
    PressOn("MaxEnergy", "Button_Plus");
    PressOn("MaxEnergy", "Button_Plus");
    PressOn("AutoTarget", "Button_Plus");
    EXPECT_EQ(Data().MaximumEnergy, 2);
    EXPECT_EQ(Data().AutoTarget, 1);
    EXPECT_EQ(Points(), "1");
    EXPECT_EQ(Bar("MaxEnergy"), "AAIIIIIIII----------");
    PressOn("MaxEnergy", "Button_Minus");
    EXPECT_EQ(Data().MaximumEnergy, 1);
    EXPECT_EQ(Points(), "2");
    // Three pluses and one minus, one click each.
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 4);
    EXPECT_FALSE(SavedOnce()) << "plus and minus are not saved";

    Press("Back", Ui());
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().MaximumEnergy, 1);
    EXPECT_EQ(Saved().AutoTarget, 1);
    EXPECT_EQ(UIAnimation(Ui()), 1);
    EXPECT_EQ(CameraAnimation(), 0);
    EXPECT_TRUE(SceneService::MainMenuUI()->IsShownInHierarchy());
}

// The menu is opened once and Data() is changed beneath it, so each press must judge by the
// current record, not by what was shown on opening. The points text follows even a refused press:
// from the first row to the second it goes from "0" to "48".
TEST_F(UpgradeMenu, PlusRefusesWithoutPointsOrAtTheMaximumMinusAtZero) {
    struct Row {
        const char* what;
        int xp;
        uint8_t swingBefore;
        const char* button;
        uint8_t swingAfter;
        // Earned minus spent, which may be negative: 0 earned and 3 spent shows "-3". In the level
        // 10 row, 48 left beside 10 spent means 58 earned.
        const char* pointsAfter;
    };
    const Row rows[] = {
        {"no points left", 0, 0, "Button_Plus", 0, "0"},
        {"at level 10", 92000, 10, "Button_Plus", 10, "48"},
        {"minus at 0", 250, 0, "Button_Minus", 0, "4"},
        {"overspent: plus refuses", 0, 3, "Button_Plus", 3, "-3"},
        {"overspent: minus gives one back", 0, 3, "Button_Minus", 2, "-2"},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Data().Xp = row.xp;
        Data().SwingPower = row.swingBefore;
        PressOn("SwingPower", row.button);
        EXPECT_EQ(Data().SwingPower, row.swingAfter);
        EXPECT_EQ(Points(), row.pointsAfter);
    }
}

// Bought levels come first, then the bonus, then the rest up to ten: 4 and 2 give AAAA, BB, IIII.
// With 10 and 1 an eleventh point is shown but not painted, and the row after it checks that this
// point is hidden again.
TEST_F(UpgradeMenu, TheBarsTellBoughtLevelsFromTheWornAccessorysBonus) {
    struct Row {
        uint8_t stored;
        int bonus;
        const char* bar;
    };
    const Row rows[] = {
        {4, 2, "AAAABBIIII----------"},
        {9, 1, "AAAAAAAAAB----------"},
        {10, 1, "AAAAAAAAAA?---------"},  // past the maximum: the colour it had
        {0, 0, "IIIIIIIIII----------"},
    };
    Open();
    Data().SelectedAccessory = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bar);
        // Index 1 of the bonus list belongs to SwingPower, and entry 1 is the accessory selected
        // above.
        accessories.entries[1]->attributeBonus = {0, row.bonus, 0, 0, 0};
        Data().SwingPower = row.stored;
        // Points past ten get a grey meant to equal none of the menu's three colours, so Bar()
        // gives '?' when UpdateUI() shows one without painting it.
        for (int i = 11; i <= 20; ++i)
            Find("Point" + std::to_string(i), Element("SwingPower"))->GetComponent<Engine::Image>()->color = {
                0.5f, 0.5f, 0.5f, 1};
        Menu()->UpdateUI();
        EXPECT_EQ(Bar("SwingPower"), row.bar);
        EXPECT_EQ(Bar("MaxEnergy"), "IIIIIIIIII----------") << "the bonus is per element";
    }
}

// 3 + 2 + 1 spent of the 10 points at level 6 leave 4. Reset gives back all 10 and saves while the
// menu is still open.
TEST_F(UpgradeMenu, ResetReturnsEveryPointAndSavesAtOnce) {
    Data().Xp = 1000;  // level 6
    Data().MaximumEnergy = 3;
    Data().SwingPower = 2;
    Data().RestorationRate = 1;
    Open();
    EXPECT_EQ(Points(), "4");
    Press("Reset", Ui());
    EXPECT_EQ(PlayerDataService::PointsSpent(), 0);
    EXPECT_EQ(Points(), "10");
    EXPECT_EQ(Bar("MaxEnergy"), "IIIIIIIIII----------");
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().MaximumEnergy, 0);
    EXPECT_EQ(Saved().SwingPower, 0);
}

// A plus alone is not saved, so finding FlyEnergyBoost in Saved() shows that Play writes the
// record.
TEST_F(UpgradeMenu, PlaySavesAndStartsARun) {
    Data().Xp = 250;
    Open();
    PressOn("FlyEnergyBoost", "Button_Plus");
    Press("Play", Ui());
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().FlyEnergyBoost, 1);
    EXPECT_FALSE(Ui()->IsShown());
    EXPECT_NE(Controller()->State(), RunState::Idle);
}

// Open() is not used here, as it would play the entry out. Back is held from before the menu
// opens: after 5 frames it has had no effect, and within 60 more the menu leaves without a new key
// press. The save is the sign of leaving.
TEST_F(UpgradeMenu, TheBackKeyWaitsForTheEntry) {
    BootToMainMenu();
    HoldBack(true);
    Press("Upgrades", SceneService::MainMenuUI());
    Frame(5);
    EXPECT_TRUE(Ui()->IsShownInHierarchy()) << "still entering";
    EXPECT_FALSE(SavedOnce());
    ASSERT_TRUE(RunUntil([] { return SavedOnce(); }, 60));
    EXPECT_EQ(UIAnimation(Ui()), 1);
}

}  // namespace
