// The spider selector and the unlock message over the booted game: which types are open and what
// the panel says about them, switching the player's spider (both spider objects, the worn
// accessory, the saved record), the two unlocks done from the screen and the message they lead to.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"
#include "engine/animation/Animator.h"
#include "gameplay/Spider.h"
#include "screens/AccessoriesService.h"
#include "screens/SpiderSelectorController.h"
#include "shell/MainMenuSpiderModel.h"

using namespace Wispmarsh;
using ScreensTest::BootedScreens;

namespace {

using SpiderType = Vantorel::Wispmarsh::Common::Enums::SpiderType;
// Bits of the record's Spiders set. Each value is a single bit, so they combine with |: King and
// Catchy give 8 | 2 = 10. Vanilla needs no bit, being open even when the set is 0.
constexpr int32_t kFriendly = 1, kCatchy = 2, kKing = 8, kZombie = 16;

// Two selections are kept apart throughout: the type the selector's panel shows, and the spider
// the player uses, held by SpiderService and the saved record. Pressing an open type moves both, a
// locked one only the first. The helpers reach the screen's nodes and read names off the models,
// so the tests can compare plain strings.
class SpiderSelector : public BootedScreens {
protected:
    void SetUp() override {
        BootedScreens::SetUp();
        // The first visit saves once; these tests look at the saves a choice makes.
        Data().SpiderMenuChecked = true;
    }
    static Engine::Node* Screen() { return SceneService::SpiderSelectorUI(); }
    static Engine::Node* Message() { return SceneService::UnlockedMessageUI(); }
    // Needs a booted game, since it dereferences the screen and its controller.
    static SpiderSelectorController& Selector() {
        return *Screen()->GetComponent<SpiderSelectorController>();
    }
    void Open() {
        BootToMainMenu();
        // Goes through the menu's own button, so the main menu has left in the normal way and the
        // back key test can watch it return.
        Press("Spiders", SceneService::MainMenuUI());
        ASSERT_TRUE(Screen()->IsShownInHierarchy());
        Frame(30);  // the entry clip
    }
    static void PressType(const char* type) {
        Engine::Node* node = Find(type, Screen());
        ASSERT_TRUE(node) << type;
        // The pressed child has the same name in each card, so it's looked up below the type's
        // node and not below the whole screen.
        Press("ImageContainer", node);
    }
    static glm::vec4 ColorOf(const char* type, const char* child) {
        return Find(type, Screen())->FindChild(child)->GetComponent<Engine::Image>()->color;
    }
    static std::string MenuModelName() {
        MainMenuSpiderModel* model = SpiderService::MainMenuSpiderModel();
        // A missing model gives a readable name, so a comparison fails with a message instead of a
        // crash.
        return model ? model->GetNode().Name() : "<none>";
    }
    static std::string WornBy(Engine::Node* attach) {
        // A worn accessory is the first child of its attach node. A missing or empty node reads as
        // wearing nothing.
        return attach && attach->ChildCount() > 0 ? attach->Child(0)->Name() : "<nothing>";
    }
};

TEST_F(SpiderSelector, PanelShowsQuestLockAndSocialButtonByTypeAndUnlockedSet) {
    struct Case {
        const char* type;
        int32_t spiders;
        bool open, questShown, facebookShown;
    };
    const Case cases[] = {
        {"Vanilla", 0, true, false, false},          // always open, no quest
        {"Friendly", 0, false, true, true},          // the one the social page unlocks
        {"Friendly", kFriendly, true, true, false},  //
        {"Catchy", kFriendly, false, true, false},   // locked, unlocked in play
        {"King", kKing | kCatchy, true, true, false}, {"Zombie", kZombie, true, true, false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " with " + std::to_string(c.spiders));
        // Written straight into the record while the screen is open. The panel takes it up at the
        // next press.
        Data().Spiders = c.spiders;
        // Back to Vanilla, then the type, so every press is a change of the panel.
        if (Selector().SelectedSpider() != SpiderType::Vanilla) PressType("Vanilla");
        // Pressing the type already shown changes nothing, so the second Friendly row would
        // otherwise keep the panel of the first. The Vanilla row needs no press at all, as the
        // screen opens on that type.
        if (std::string(c.type) != "Vanilla") PressType(c.type);
        Engine::Node* content = Find("Content", Screen());
        EXPECT_EQ(SpiderSelectorController::IsOpen(Selector().SelectedSpider()), c.open);
        EXPECT_EQ(TextOf("SpiderName", content), std::string(c.type) + "Spider");
        EXPECT_EQ(TextOf("TD_Description", content), std::string(c.type) + "SpiderText");
        EXPECT_EQ(Shown("TD_Quest", content), c.questShown);
        // The text is set even when the quest line is hidden, as for Vanilla.
        EXPECT_EQ(TextOf("TD_Quest", content), std::string(c.type) + "SpiderQuestText");
        EXPECT_EQ(Shown("Locked", content), !c.open);
        EXPECT_EQ(Shown("Unlocked", content), c.open);
        // Shown only for Friendly while it's locked: Catchy is locked too in its row, but has no
        // such button.
        EXPECT_EQ(Shown("ButtonFacebook", Screen()), c.facebookShown);
        // The type's own card: its lock marker and colours.
        EXPECT_EQ(Find(c.type, Screen())->FindChild("Locked")->IsShown(), !c.open);
        // Locked cards use two different colours, one for the container and one for the prop. Open
        // cards use the same colour for both.
        EXPECT_EQ(ColorOf(c.type, "ImageContainer"), c.open
                                                         ? SpiderSelectorController::kOpenColor
                                                         : SpiderSelectorController::kLockedContainerColor);
        EXPECT_EQ(ColorOf(c.type, "PropImage"),
                  c.open ? SpiderSelectorController::kOpenColor : SpiderSelectorController::kLockedPropColor);
    }
}

TEST_F(SpiderSelector, ChoosingAnOpenTypeChangesBothSpidersKeepsTheAccessoryAndSaves) {
    Data().Spiders = kCatchy;
    // The real accessory table, so the worn accessory has a model to put back on.
    struct Shipped : AccessoryCatalog {
        std::vector<const AccessorieMasterData*> AccessoryTable() override {
            return AccessoriesService::Accessories();
        }
    } shipped;
    // Declared after shipped, so it's destroyed before the catalog it was given.
    Services::Scoped<AccessoryCatalog> useShipped{shipped};
    // One status for each row of the shipped table, so that the record's list and the catalog have
    // the same length.
    Data().Accessories.assign(AccessoriesService::Accessories().size(),
                              ScreensTest::AccessoryStatus::Checked);
    Data().SelectedAccessory = 5;  // the top hat
    Open();
    ASSERT_EQ(MenuModelName(), "MainMenuSpider_Vanilla");
    // A handle and not a pointer, because the node may be gone by the time it's looked at again.
    // Get() then returns null, which the last check accepts.
    Engine::Handle<Engine::Node> oldModel = SpiderService::MainMenuSpiderModel()->GetNode().GetHandle();
    sounds.lines.clear();

    PressType("Catchy");
    EXPECT_EQ(SpiderService::SelectedSpider(), SpiderType::Catchy);
    EXPECT_EQ(MenuModelName(), "MainMenuSpider_Catchy");
    ASSERT_TRUE(Spider::Current());
    EXPECT_EQ(Spider::Current()->GetNode().Name(), "Spider_Catchy");
    // The hat has to be on both new objects, the menu's model and the spider of the run, since
    // each has its own attach node.
    EXPECT_EQ(WornBy(SpiderService::MainMenuSpiderModel()->accessoryNode.Get()), "TopHat");
    EXPECT_EQ(WornBy(Spider::Current()->GetAccessoryNode()), "TopHat");
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Catchy);
    ASSERT_TRUE(SavedOnce());
    EXPECT_EQ(Saved().SelectedSpider, SpiderType::Catchy);
    // Compares the whole log, so an extra click or a second swoosh would fail as well as a missing
    // one.
    EXPECT_EQ(sounds.lines, (std::vector<std::string>{"play ClickAudio2", "play Swoosh"}));
    // The old model was sent out; it removes itself when its exit ends.
    ASSERT_TRUE(RunUntil([&] { return !oldModel.Get() || !oldModel.Get()->IsShownInHierarchy(); }, 120));
}

TEST_F(SpiderSelector, ALockedTypeIsOnlyLookedAtAndTheShownOneIgnored) {
    Open();
    sounds.lines.clear();
    PressType("King");
    // Only the panel moves to King. The service, the record and the menu's model all stay with
    // Vanilla.
    EXPECT_EQ(Selector().SelectedSpider(), SpiderType::King);
    EXPECT_EQ(SpiderService::SelectedSpider(), SpiderType::Vanilla);
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Vanilla);
    // Holds only because SetUp marks the screen as visited, as the first visit would save on its
    // own.
    EXPECT_FALSE(SavedOnce());
    EXPECT_EQ(MenuModelName(), "MainMenuSpider_Vanilla");

    // King is already shown, so this press gives its click and nothing more.
    PressType("King");
    EXPECT_EQ(sounds.lines, (std::vector<std::string>{"play ClickAudio2", "play ClickAudio2"}));
    EXPECT_FALSE(SavedOnce());
}

TEST_F(SpiderSelector, TheSocialPageUnlocksFriendlyOnceAndAnnouncesItASecondLater) {
    int announced = 0;
    GameEvent::Subscribe(GameEventType::SpiderUnlocked,
                         GameEventDelegate::FromCallable([&announced] { ++announced; }, "test"));
    Open();
    PressType("Friendly");
    ASSERT_TRUE(Shown("ButtonFacebook", Screen()));
    Press("ButtonFacebook", Screen());
    Frame(20);
    // Falls inside the wait started by the first press. The page opens a second time, but the
    // unlock and its announcement must not be repeated.
    Press("ButtonFacebook", Screen());
    EXPECT_EQ(urls, (std::vector<std::string>(2, Selector().facebookUrl)));
    EXPECT_EQ(Data().Spiders, kFriendly) << "exactly the Friendly bit";
    // The unlock is recorded at the press, while the choice of the spider and the message wait for
    // the delay.
    EXPECT_EQ(Run().unlockedSpider, SpiderType::Friendly);
    EXPECT_FALSE(Message()->IsShownInHierarchy());
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Vanilla);

    // With the 20 frames already passed, the message has to appear within 90 frames of the first
    // press.
    ASSERT_TRUE(RunUntil([] { return Message()->IsShownInHierarchy(); }, 70));
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Friendly);
    EXPECT_EQ(SpiderService::SelectedSpider(), SpiderType::Friendly);
    EXPECT_EQ(Saved().Spiders, kFriendly);
    EXPECT_EQ(Saved().SelectedSpider, SpiderType::Friendly);
    EXPECT_FALSE(Shown("ButtonFacebook", Screen()));
    // Gives a second announcement, if the second press had started one, time to arrive before the
    // count is read.
    Frame(90);
    EXPECT_EQ(announced, 1);
}

TEST_F(SpiderSelector, TheOtherGameUnlocksZombieAndTheMessageShowsIt) {
    Open();
    // Pressed with Vanilla on the panel: unlike the social button, this one doesn't depend on the
    // type being looked at.
    Press("ButtonOstrelle", Screen());
    EXPECT_EQ(urls, std::vector<std::string>{Selector().otherGameUrl});
    EXPECT_EQ(Data().Spiders, kZombie);
    Frame(50);
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Vanilla) << "not before a second has passed";
    // 50 frames have passed without the choice changing, so the message has to come between 50 and
    // 80 frames after the press.
    ASSERT_TRUE(RunUntil([] { return Message()->IsShownInHierarchy(); }, 30));
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Zombie);
    // The panel follows the unlock by itself, as no type was pressed in this test.
    EXPECT_EQ(Selector().SelectedSpider(), SpiderType::Zombie);
    // The first child holds one entry for each type. The loop checks all six, so a message that
    // shows Zombie next to another type fails.
    Engine::Node* entries = Message()->Child(0);
    for (const char* type : {"Vanilla", "Friendly", "Catchy", "Challenge", "King", "Zombie"}) {
        Engine::Node* entry = entries->FindChild(type);
        ASSERT_TRUE(entry) << type;
        EXPECT_EQ(entry->IsShown(), std::string(type) == "Zombie") << type;
    }
    // Looked up below the Zombie entry, so that a text of another entry can't be taken for it.
    EXPECT_EQ(TextOf("SpiderName", entries->FindChild("Zombie")), "ZombieSpider");
    EXPECT_EQ(TextOf("TD_Quest", entries->FindChild("Zombie")), "ZombieSpiderQuestText");
}

TEST_F(SpiderSelector, TheMessageFromTheEndScreenKeepsTheSpiderAndItsButtonOpensTheSelector) {
    Data().Spiders = kCatchy;
    BootToMainMenu();
    // Sets up by hand what a run that unlocked Catchy would leave behind, then raises the event
    // without the selector having been opened.
    Run().unlockedSpider = SpiderType::Catchy;
    GameEvent::RaiseByType(GameEventType::SpiderUnlocked);
    ASSERT_TRUE(Message()->IsShownInHierarchy());
    EXPECT_TRUE(Message()->Child(0)->FindChild("Catchy")->IsShown());
    // Owning the spider and seeing the message don't select it here, in contrast to the two
    // unlocks made from the selector.
    EXPECT_EQ(Data().SelectedSpider, SpiderType::Vanilla) << "the selector was not shown";
    Frame(30);

    Press("ButtonSpiders", Message());
    EXPECT_EQ(UIAnimation(SceneService::MainMenuUI()), 2) << "the screen behind leaves deeper";
    EXPECT_EQ(CameraAnimation(), 12);
    EXPECT_TRUE(Screen()->IsShownInHierarchy());
    // The selector opens on the spider in use, not on the Catchy just announced.
    EXPECT_EQ(Selector().SelectedSpider(), SpiderType::Vanilla) << "the record's choice";
    ASSERT_TRUE(RunUntil([] { return !Message()->IsShownInHierarchy(); }, 60)) << "its exit clip closes it";
}

TEST_F(SpiderSelector, BackLeavesForTheMainMenuOnceTheEntryHasFinished) {
    Open();
    sounds.lines.clear();
    // Open has already let the entry clip pass, so the held key takes effect within the next two
    // frames.
    HoldBack(true);
    Frame(2);
    EXPECT_EQ(UIAnimation(Screen()), 6);
    EXPECT_EQ(CameraAnimation(), 0);
    EXPECT_EQ(UIAnimation(SceneService::MainMenuUI()), 6);
    EXPECT_TRUE(SceneService::MainMenuUI()->IsShownInHierarchy());
    EXPECT_EQ(sounds.Count("play ClickAudio1"), 1) << "once, though the key stays held";
}

}  // namespace
