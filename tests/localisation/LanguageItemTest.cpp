// The language chooser's entry: made from its content template, showing its language, marking the
// current one, and reporting a press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiTypes.h"
#include "localisation/LanguageSelectorItemController.h"
#include "localisation/LocalisationRegistration.h"
#include "tests/localisation/LocalisationTestSupport.h"
#include "tests/support/FakeRoles.h"

namespace Wispmarsh {
namespace {

using LocalisationTest::ContentFolder;
using LocalisationTest::LogCatcher;

// The entry template as a screen would ship it: a button bound to OnSelected, a label and the
// selection marker.
const char* kItemTemplate = R"({
  "name": "LanguageItem",
  "components": [
    { "type": "LanguageSelectorItemController" },
    { "type": "Button", "onClick": { "operation": "OnSelected" } }
  ],
  "children": [
    { "name": "Background_Selected" },
    { "name": "Label", "components": [ { "type": "Text", "text": "-" } ] }
  ]
})";

// The entry template names its components by type string, so the UI and localisation types are
// registered on top of the fresh service state before a test builds anything from it.
class LanguageItem : public LocalisationTest::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Engine::RegisterUiTypes();
        RegisterLocalisationTypes();
    }
    void TearDown() override {
        // The delegate is static and outlives a test, while the handler subscribed below captures
        // that test's local variables by reference; a handler left in it would later write to
        // variables that are gone.
        LanguageSelectorItemController::OnLanguageSelected.Clear();
        ServiceTest::TearDown();
    }
};

TEST_F(LanguageItem, ShowsItsLanguageMarksTheCurrentOneAndReportsAPress) {
    auto files = std::map<std::string, std::string>{{"UI/LanguageItem.json", kItemTemplate}};
    // The real tables are copied while the content root is still the default one. ReadText takes a
    // path without its extension, so four characters are cut off: "Languages/Languages.txt" is
    // read as "Languages/Languages".
    for (const char* path : {"Languages/Languages.txt", "Languages/English/English_Main.txt",
                             "Languages/German/German_Main.txt"})
        files[path] = *Engine::Content::ReadText(std::string(path).substr(0, std::string(path).size() - 4));
    ContentFolder content(files);
    // The language is chosen before the entries are made, so the marker checked first is the one
    // set by Create, without a call to UpdateSelected.
    TranslationService::SetLanguage("German");

    Engine::Scene scene;
    Engine::Node& list = scene.CreateRoot("ListPanel");
    std::vector<LanguageSelectorItemController*> items;
    for (const TranslationObject& language : TranslationService::Languages())
        items.push_back(LanguageSelectorItemController::Create(list, language));
    // The checks below index the first two entries, which stand in the order of the language
    // table: English at 0 and German at 1.
    ASSERT_EQ(items.size(), TranslationService::Languages().size());
    ASSERT_NE(items[1], nullptr);

    auto labelOf = [](LanguageSelectorItemController* item) {
        return item->GetNode().GetComponentInChildren<Engine::Text>(true)->text;
    };
    auto marked = [](LanguageSelectorItemController* item) {
        return Engine::FindNode(item->GetNode(), "Background_Selected")->IsShown();
    };
    EXPECT_EQ(labelOf(items[0]), "English");
    EXPECT_EQ(labelOf(items[1]), "Deutsch");
    EXPECT_FALSE(marked(items[0]));
    EXPECT_TRUE(marked(items[1]));

    Fakes::FakeSounds sounds;
    std::vector<std::string> played;
    sounds.playSound = [&](const std::string& name) { played.push_back(name); };
    // The fake and the list it writes to are declared before this registration, so they are
    // destroyed after it and the service never points to a dead object.
    Services::Scoped<Sounds> scopedSounds(sounds);
    std::vector<std::string> selected;
    // The handler is kept in a variable because Unsubscribe at the end needs the same one that was
    // subscribed.
    auto handler = LanguageSelectedDelegate::FromCallable(
        [&](LanguageSelectorItemController& item) { selected.push_back(item.Code()); }, "test");
    LanguageSelectorItemController::OnLanguageSelected.Subscribe(handler);

    // The press goes through the button, so this also proves that the template's "OnSelected"
    // operation is bound to the controller; the direct call at the end of the test would not show
    // that.
    items[0]->GetNode().GetComponent<Engine::Button>()->Press();
    EXPECT_EQ(played, std::vector<std::string>{"ClickAudio1"});
    EXPECT_EQ(selected, std::vector<std::string>{"English"});

    // The chooser applies the language; the entries follow when told.
    TranslationService::SetLanguage(selected.back());
    for (auto* item : items) item->UpdateSelected();
    EXPECT_TRUE(marked(items[0]));
    EXPECT_FALSE(marked(items[1]));

    LanguageSelectorItemController::OnLanguageSelected.Unsubscribe(handler);
    // With the handler gone the selection still runs, but the list stays at the one code recorded
    // before.
    items[1]->OnSelected();
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(LanguageItem, AMissingTemplateMakesNoEntry) {
    // The content root exists and holds a file, so what fails is the lookup of the entry template
    // alone.
    ContentFolder content(std::map<std::string, std::string>{{"UI/Other.json", "{}"}});
    Engine::Scene scene;
    Engine::Node& list = scene.CreateRoot("ListPanel");
    LogCatcher log;
    EXPECT_EQ(LanguageSelectorItemController::Create(list, TranslationObject("English", "English")), nullptr);
    // A failed Create must leave the list as it was, without a half-made child, and must say so in
    // the log.
    EXPECT_EQ(list.ChildCount(), 0u);
    EXPECT_FALSE(log.Lines().empty());
}

}  // namespace
}  // namespace Wispmarsh
