// The shipped accessory table as the rest of the game relies on it: the reward draws sort every
// accessory after "no accessory" by a bonus sum of 1 to 3, the web-tutorial gift is a fixed index,
// and every entry must have a name in each language, a picture and a model the spiders can wear.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/render/MeshLibrary.h"
#include "engine/scene/MeshRenderer.h"
#include "game/Registration.h"
#include "gameplay/WebTutorialOffer.h"
#include "localisation/TranslationService.h"
#include "shell/Models.h"
#include "tests/support/LogCatcher.h"

namespace {

using Wispmarsh::AccessorieMasterData;

// Loads the shipped table afresh for each test. The position of a child in the prefab is the
// accessory's index, so reordering entries changes what the tests and the fixed gift index refer
// to.
class AccessoryTable : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        table = Engine::Content::LoadPrefab("Config/Accessories");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the table
        // without checking it again.
        ASSERT_TRUE(table);
    }
    // The index must be below ChildCount() and the child must carry the component, as both are
    // dereferenced here. The first test asserts the component before it calls this.
    const AccessorieMasterData& Entry(std::size_t i) const {
        return *table->Child(i)->GetComponent<AccessorieMasterData>();
    }
    std::shared_ptr<Engine::Node> table;
};

TEST_F(AccessoryTable, EveryAccessoryAddsOneToThreeLevelsAndNoAccessoryNone) {
    ASSERT_GE(table->ChildCount(), 30u);
    std::set<std::string> names;
    // Indexed directly by bonus sum. Slot 0 stays at zero, because "no accessory" leaves the loop
    // before the counting.
    std::array<int, 4> bySum{};
    for (std::size_t i = 0; i < table->ChildCount(); ++i) {
        const std::string& name = table->Child(i)->Name();
        ASSERT_TRUE(table->Child(i)->GetComponent<AccessorieMasterData>()) << name;
        EXPECT_TRUE(names.insert(name).second) << "two entries named " << name;
        const AccessorieMasterData& a = Entry(i);
        ASSERT_EQ(a.attributeBonus.size(), AccessorieMasterData::kAttributeCount) << name;
        int sum = 0;
        for (int bonus : a.attributeBonus) {
            // Checked per bonus because the sum can hide a negative one: 3 and -1 add up to 2,
            // which would pass the range check below.
            EXPECT_GE(bonus, 0) << name;
            sum += bonus;
        }
        // Entry 0 is the one exception to the range of 1 to 3, and the continue keeps it out of
        // that check and out of the counts.
        if (i == 0) {
            EXPECT_EQ(name, "NoAccessory");
            EXPECT_EQ(sum, 0);
            EXPECT_TRUE(a.menuModel.empty()) << "wearing nothing puts nothing on the spider";
            continue;
        }
        EXPECT_GE(sum, 1) << name;
        EXPECT_LE(sum, 3) << name;
        // EXPECT lets the test run on after a failure, so the range is tested again before
        // indexing: a sum of 5 would write past the four slots.
        if (sum >= 1 && sum <= 3) ++bySum[static_cast<std::size_t>(sum)];
    }
    // Each of the reward draw's three lists starts out with candidates.
    EXPECT_GT(bySum[1], 0);
    EXPECT_GT(bySum[2], 0);
    EXPECT_GT(bySum[3], 0);
}

TEST_F(AccessoryTable, TheWebTutorialGiftIsTheBandana) {
    // Fatal on purpose: the next line uses the constant as a child index.
    ASSERT_LT(static_cast<std::size_t>(Wispmarsh::kWebTutorialGiftAccessory), table->ChildCount());
    EXPECT_EQ(table->Child(static_cast<std::size_t>(Wispmarsh::kWebTutorialGiftAccessory))->Name(),
              "Bandana");
}

TEST_F(AccessoryTable, EveryEntryHasAPictureAModelOfBuiltInMeshesAndANameInEveryLanguage) {
    for (std::size_t i = 0; i < table->ChildCount(); ++i) {
        const std::string& name = table->Child(i)->Name();
        const AccessorieMasterData& a = Entry(i);
        EXPECT_TRUE(Engine::Content::Locate(a.picture, ".png")) << name << ": " << a.picture;
        // "No accessory" needs a picture like the others, but its model path is empty, so there is
        // nothing to load.
        if (i == 0) continue;
        std::shared_ptr<Engine::Node> model = Engine::Content::LoadPrefab(a.menuModel);
        ASSERT_TRUE(model) << name << ": " << a.menuModel;
        int parts = 0;
        // A lambda cannot name itself, so it receives itself as the first argument to recurse. It
        // visits the model's root as well as its descendants.
        auto count = [&](auto& self, const Engine::Node& node) -> void {
            for (const Engine::MeshRenderer* part : node.GetComponents<Engine::MeshRenderer>()) {
                ++parts;
                EXPECT_NE(Engine::MeshLibrary::Find(part->mesh), nullptr) << name << ": " << part->mesh;
            }
            for (const auto& child : node.Children()) self(self, *child);
        };
        count(count, *model);
        // A model can load and still consist of bare nodes without a renderer, which would leave
        // nothing to see on the spider.
        EXPECT_GT(parts, 0) << name;
    }
    // Every language offered: "Languages/Languages" lists them, one "<name>;<own name>" a line.
    const std::optional<std::string> offered = Engine::Content::ReadText("Languages/Languages");
    ASSERT_TRUE(offered);
    std::istringstream lines(*offered);
    std::vector<std::string> languages;
    // Blank lines are skipped. "A;B" gives "A", and a line without a semicolon is taken whole,
    // because find then returns npos.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) languages.push_back(line.substr(0, line.find(';')));
    ASSERT_GE(languages.size(), 1u);
    for (const std::string& language : languages) {
        // Created anew for each language, so a warning is reported under the language that caused
        // it.
        TestSupport::LogCatcher logs;
        Wispmarsh::TranslationService::SetLanguage(language);
        for (const auto& entry : table->Children()) {
            const auto translation = Wispmarsh::TranslationService::GetAccessoryTranslation(entry->Name());
            EXPECT_FALSE(translation.text.empty()) << language << ": " << entry->Name();
        }
        // Checked besides the text, so a logged translation warning fails the language even when
        // the returned text is not empty.
        EXPECT_FALSE(logs.Contains("Translation for accessory")) << language;
    }
}

}  // namespace
