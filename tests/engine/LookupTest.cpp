// Name, component and all-matches lookups: order, hidden nodes, and the warnings they write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/Lookup.h"

using namespace EngineTest;

namespace {
// Searches one fixed tree by node name and by component type, and pins both the results and the
// exact log lines. The names repeat on purpose: two nodes are called MainMenu and two carry a
// Marker, one of them below a hidden node, so walk order and the treatment of hidden nodes decide
// the answers. A LogCatcher is created before the lookups in each test, because the number of
// messages matters as much as their text.
struct Marker : Engine::Behaviour<Marker> {};
// Never attached to a node, so looking for it is a sure miss.
struct Unused : Engine::Behaviour<Unused> {};
}  // namespace

class LookupTest : public EngineFixture {
protected:
    // Game
    //   Scene
    //     MainMenu          (hidden)
    //       Mover           [Marker]
    //     InGame
    //   UI
    //     MainMenu          [Marker]
    //     main_menu_ui
    //     #Title
    //       #Level#2
    void SetUp() override {
        EngineFixture::SetUp();
        // The tree is not added to the scene; the lookups need only a starting node.
        game = Engine::Node::Create("Game");
        auto s = game->CreateChild("Scene");
        auto mm = s->CreateChild("MainMenu");
        mm->SetShown(false);
        mm->CreateChild("Mover")->AddComponent<Marker>();
        s->CreateChild("InGame");
        ui = game->CreateChild("UI");
        ui->CreateChild("MainMenu")->AddComponent<Marker>();
        ui->CreateChild("main_menu_ui");
        ui->CreateChild("#Title")->CreateChild("#Level#2");
    }
    // game keeps the whole tree alive; ui is a second starting point, for searches that must not
    // see the Scene branch.
    std::shared_ptr<Engine::Node> game, ui;
};

TEST_F(LookupTest, NameLookupIsDepthFirstPreOrderExactAndIncludesHiddenNodes) {
    LogCatcher log;
    struct Case {
        const char* from;
        const char* name;
        // The parent's name tells apart nodes that share a name: "Scene" and "UI" each have a
        // MainMenu.
        const char* expectedParent;  // nullptr: expect a miss
    };
    const Case cases[] = {
        {"Game", "MainMenu", "Scene"},  // the hidden scene node comes first in pre-order
        {"UI", "MainMenu", "UI"},      {"Game", "Mover", "MainMenu"},  // below a hidden node
        {"Game", "Game", nullptr},      // the root itself matches (checked below)
        {"Game", "mainmenu", nullptr},  // case-sensitive
        {"Game", "Main", nullptr},      // whole name only
    };
    for (const auto& c : cases) {
        Engine::Node* from = std::string(c.from) == "Game" ? game.get() : ui.get();
        Engine::Node* hit = Engine::FindNode(*from, c.name);
        // The root has no parent to compare, so it is checked by identity, and its nullptr in the
        // table does not mean a miss here.
        if (std::string(c.name) == "Game") {
            EXPECT_EQ(hit, game.get());
        } else if (c.expectedParent) {
            ASSERT_NE(hit, nullptr) << c.name;
            EXPECT_EQ(hit->Parent()->Name(), c.expectedParent) << c.name;
        } else {
            EXPECT_EQ(hit, nullptr) << c.name;
        }
    }
    // Of the six rows, four find a node and stay silent; the two misses write one line each, in
    // table order.
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre("The gameobject was not found in hierarchy! mainmenu",
                                                    "The gameobject was not found in hierarchy! Main"));
    // The last argument turns the message off, so the count stays at the two lines from the table.
    EXPECT_EQ(Engine::FindNode(*game, "Nothing", false), nullptr);
    EXPECT_EQ(log.Lines().size(), 2u) << "no message unless asked for";
}

TEST_F(LookupTest, ComponentLookupWarnsOnSeveralAndOnNone) {
    LogCatcher log;
    Marker* first = Engine::FindComponent<Marker>(*game);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetNode().Name(), "Mover") << "the first in walk order, hidden or not";
    Engine::TypeRegistry::RegisterComponent<Marker>("Marker");
    // Only one Marker lies below UI, so this search adds no warning.
    EXPECT_EQ(Engine::FindComponent<Marker>(*ui), ui->FindChild("MainMenu")->GetComponent<Marker>());
    EXPECT_EQ(Engine::FindComponent<Unused>(*game), nullptr);
    // The first search and the miss wrote these. Locations lists the nodes in walk order with a
    // space after each name, hence the space at the end.
    EXPECT_THAT(
        log.Lines(),
        ::testing::ElementsAre(
            "More than one component was found! Object: Game Component: Marker Locations: Mover MainMenu ",
            "The component was not found in Hierarchy! Unused"));
}

TEST_F(LookupTest, AllMatchesLookupByWholeNameOrSubstring) {
    LogCatcher log;
    auto names = [](const std::vector<Engine::Node*>& nodes) {
        std::vector<std::string> out;
        for (auto* n : nodes) out.push_back(n->Name());
        return out;
    };
    // The third argument asks for whole names and the fourth for a message on a miss. As a
    // substring, "#" finds "#Level#2" once, although the sign occurs in it twice.
    EXPECT_THAT(names(Engine::FindAll(*game, "#", false, true)),
                ::testing::ElementsAre("#Title", "#Level#2"));
    EXPECT_THAT(names(Engine::FindAll(*game, "MainMenu", true, true)),
                ::testing::ElementsAre("MainMenu", "MainMenu"));
    // No node is named just "#", so the same text that matched twice above now misses, and writes
    // the one log line expected below.
    EXPECT_TRUE(Engine::FindAll(*game, "#", true, true).empty());
    // Also a miss, but with messages off, so it leaves no line.
    EXPECT_TRUE(Engine::FindAll(*game, "zzz", false, false).empty());
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre("The obejct name was not found in hierarchy! #"));
}
