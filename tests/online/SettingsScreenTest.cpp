// The settings screen from its real layout: what it shows, the switches, the choosers and the
// two pages.
#include <gtest/gtest.h>

#include "audio/AudioService.h"
#include "localisation/LanguageSelectorItemController.h"
#include "online/LocationSelectorItemController.h"
#include "online/SettingsController.h"
#include "shell/SceneService.h"
#include "tests/online/ScreenFixture.h"

namespace {

using namespace Wispmarsh;

// Presses the settings screen's buttons by calling its controller's handlers, then reads the
// outcome from labels, button visibility, the audio service, the player record and the list of
// opened addresses. SetUp leaves the screen hidden, and each test calls Open once its starting
// state is in place. The chooser tests open a popup through the controller, find a row with Entry,
// select it and expect the popup to be gone. The audio switches and the game root are static, so
// TearDown puts them back before the fixture destroys the scene.
class SettingsScreen : public OnlineTest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        AudioService::soundOn = AudioService::musicOn = true;
        screenNode = AddScreen("UI/Settings");
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use both
        // pointers unchecked; TearDown still runs.
        ASSERT_TRUE(screenNode);
        screen = screenNode->GetComponent<SettingsController>();
        ASSERT_TRUE(screen);
    }
    void TearDown() override {
        AudioService::soundOn = AudioService::musicOn = true;
        // The language test sets the canvas as the game's root. It is cleared before the base
        // class destroys that canvas, or the service would keep a dangling pointer.
        SceneService::SetGame(nullptr);
        ScreenFixture::TearDown();
    }
    void Open() {
        screenNode->SetShown(true);
        Frames();
    }
    bool Shown(const char* name) { return ShownBelow(*screenNode, name); }
    // The entry of the open chooser whose key is `key`.
    template <class Item>
    static Item* Entry(const std::string& key) {
        SelectorPopupController* popup = SelectorPopupController::Current();
        // Null means either that no chooser is open or that no row has the key, so callers assert
        // on the result.
        if (!popup) return nullptr;
        Engine::Node* list = popup->ListPanel();
        for (size_t i = 0; i < list->ChildCount(); ++i) {
            auto* item = list->Child(i)->GetComponent<Item>();
            // Children without the requested component are passed over, which also makes a chooser
            // of the other kind yield null.
            if (item && KeyOf(*item) == key) return item;
        }
        return nullptr;
    }
    // These two overloads let Entry search both kinds of row, though one names its key Key() and
    // the other Code(). A further kind of row needs an overload here.
    static const std::string& KeyOf(const LocationSelectorItemController& item) { return item.Key(); }
    static const std::string& KeyOf(const LanguageSelectorItemController& item) { return item.Code(); }

    Engine::Node* screenNode = nullptr;
    SettingsController* screen = nullptr;
};

TEST_F(SettingsScreen, ShowsLanguageGuessedLocationAndPlayerId) {
    struct Case {
        int32_t id;
        const char* shown;
    };
    for (const Case c : {Case{0, "#0"}, Case{26, "#A1"}}) {
        PlayerDataService::Data().Id = c.id;
        Open();
        EXPECT_EQ(TextOf(*screenNode, "PlayerID"), c.shown);
        // Hidden so that the next Open shows the screen anew: the second round must replace "#0"
        // with "#A1".
        screenNode->SetShown(false);
    }
    Open();
    EXPECT_EQ(TextOf(*screenNode, "LanguageText"), "English");
    // No country is stored in the record, so the name has to come from the fixture's en-US locale.
    EXPECT_EQ(TextOf(*screenNode, "LocationText"), "United States");
    EXPECT_TRUE(PlayerDataService::Data().CountryCode.empty()) << "the guess is only shown";
}

TEST_F(SettingsScreen, SwitchesShowOneButtonOfEachPairAndToggleTheAudio) {
    // Set before the screen is shown, so that one pair starts on and the other off. The mute
    // button is the one visible while its channel is on.
    AudioService::musicOn = false;
    Open();
    EXPECT_TRUE(Shown("SoundMute"));
    EXPECT_FALSE(Shown("SoundUnMute"));
    EXPECT_FALSE(Shown("MusicMute")) << "music starts off here";
    EXPECT_TRUE(Shown("MusicUnMute"));

    struct Step {
        void (SettingsController::*press)();
        bool sound, music;
        const char* shownSound;
        const char* shownMusic;
    };
    // The rows build on each other and must keep their order. From sound on and music off they
    // pass through both off, music only and both on, and end where they began.
    const Step steps[] = {
        {&SettingsController::OnSoundMute, false, false, "SoundUnMute", "MusicUnMute"},
        {&SettingsController::OnMusicUnMute, false, true, "SoundUnMute", "MusicMute"},
        {&SettingsController::OnSoundUnMute, true, true, "SoundMute", "MusicMute"},
        {&SettingsController::OnMusicMute, true, false, "SoundMute", "MusicUnMute"},
    };
    for (const Step& s : steps) {
        (screen->*s.press)();
        EXPECT_EQ(AudioService::GetSoundOnOffStatus(), s.sound);
        EXPECT_EQ(AudioService::GetMusicOnOffStatus(), s.music);
        EXPECT_TRUE(Shown(s.shownSound));
        EXPECT_TRUE(Shown(s.shownMusic));
        // Each bool counts as 0 or 1. With one button of each pair already found visible, a sum of
        // 2 means both partners are hidden.
        EXPECT_EQ(Shown("SoundMute") + Shown("SoundUnMute") + Shown("MusicMute") + Shown("MusicUnMute"), 2);
    }
}

TEST_F(SettingsScreen, ChosenLocationIsSavedAtOnce) {
    Open();
    screen->OpenLocationSelector();
    ASSERT_TRUE(SelectorPopupController::Current());
    auto* germany = Entry<LocationSelectorItemController>("DE");
    ASSERT_TRUE(germany);
    germany->OnSelected();
    EXPECT_EQ(SelectorPopupController::Current(), nullptr);
    EXPECT_EQ(TextOf(*screenNode, "LocationText"), "Germany");
    // Drops the record held in memory, so that the "DE" checked below can only come from the file.
    PlayerDataService::ResetState();
    ASSERT_TRUE(PlayerDataService::LoadPlayerData()) << "the choice is in the record's file";
    EXPECT_EQ(PlayerDataService::Data().CountryCode, "DE");
}

TEST_F(SettingsScreen, ChosenLanguageTranslatesEveryScreenShownOrNot) {
    // A hidden screen beside this one, both below the game's root.
    auto other = Engine::Node::Create("Other_UI");
    // The key serves as node name and as text: the text changes with the language, while the name
    // stays and lets TextOf find the label.
    auto label = Engine::Node::Create("#Play");
    label->AddComponent<Engine::Text>()->text = "#Play";
    other->AddChild(label);
    other->SetShown(false);
    canvas->AddChild(other);
    SceneService::SetGame(canvas);
    // Puts the label into English first, so the later change to German starts from a known "Play".
    TranslationService::TranslateObjectAndChildren(*canvas);
    Open();
    ASSERT_EQ(TextOf(*canvas, "#Play"), "Play");

    screen->OpenLanguageSelector();
    auto* german = Entry<LanguageSelectorItemController>("German");
    ASSERT_TRUE(german);
    // One row for each language and no other children in the list.
    EXPECT_EQ(SelectorPopupController::Current()->ListPanel()->ChildCount(),
              TranslationService::Languages().size());
    german->OnSelected();
    EXPECT_EQ(TranslationService::LanguageCode(), "German");
    EXPECT_EQ(TextOf(*screenNode, "#Settings"), "Einstellungen");
    EXPECT_EQ(TextOf(*canvas, "#Play"), TranslationService::Translate("#Play"));
    // Rules out that the comparison above holds merely because the text stayed English.
    EXPECT_NE(TextOf(*canvas, "#Play"), "Play");
    // The label shows the language's own name, while the service knows it by the code "German".
    EXPECT_EQ(TextOf(*screenNode, "LanguageText"), "Deutsch");
    EXPECT_EQ(SelectorPopupController::Current(), nullptr);
}

TEST_F(SettingsScreen, PagesOpenInTheBrowser) {
    Open();
    screen->OnPrivacyPolicyPressed();
    screen->OnTermsPressed();
    // Compares the whole list, so each page must be opened exactly once and in the order pressed.
    EXPECT_EQ(opened, (std::vector<std::string>{screen->ppURL, screen->termsURL}));
    // An empty address on both sides would also pass the comparison above.
    EXPECT_FALSE(screen->ppURL.empty());
}

}  // namespace
