// The leaderboards screen: the recycling rule of its lists, and the screen itself from its real
// layout - cached rankings with a fixed number of entries while scrolling, the request when they
// are stale, the sign-in, and the location chooser.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "localisation/LocalisationRegistration.h"
#include "localisation/TranslationService.h"
#include "online/LeaderBoardController.h"
#include "online/LeaderboardStamps.h"
#include "online/LocationSelectorItemController.h"
#include "online/OnlineRegistration.h"
#include "online/RankingWindow.h"
#include "online/SelectorPopupController.h"
#include "player/KeyStore.h"
#include "player/PlayerDataService.h"
#include "player/PlayerRegistration.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/ShellRegistration.h"
#include "tests/online/ScreenFixture.h"
#include "tests/support/LogCatcher.h"

namespace {

using namespace Wispmarsh;
using Vantorel::Serialization::DateTime;
using Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
using Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem;

// ---- the recycling rule ------------------------------------------------------------------------

// The slots a list starts with: ranks 1 ... min(count, N + 1) at the top.
std::vector<RankingSlot> TopSlots(int count, const RankingMetrics& m) {
    // The test i - 1 <= itemsOnScreen admits one slot more than fits, which covers the row half
    // scrolled in: with 10 rows on screen, 100 items give 11 slots and 3 items give 3. The third
    // value, i - 1, is the index of the entry bound to the slot; it stays with the slot when the
    // rank changes.
    std::vector<RankingSlot> slots;
    for (int i = 1; i <= count && i - 1 <= m.itemsOnScreen; ++i) slots.push_back({i, RowY(i, m), i - 1});
    return slots;
}

// Keeps the order of the slot list, so callers can check the order as well as the set of ranks.
std::vector<int> Ranks(const std::vector<RankingSlot>& slots) {
    std::vector<int> ranks;
    for (const auto& s : slots) ranks.push_back(s.rank);
    return ranks;
}

// Every slot sits where its rank belongs.
bool Placed(const std::vector<RankingSlot>& slots, const RankingMetrics& m) {
    // The comparison has no tolerance, so Recycle must arrive at exactly the value RowY gives for
    // the rank. An empty list passes too, which is why the tests also check ranks or sizes.
    return std::all_of(slots.begin(), slots.end(),
                       [&](const RankingSlot& s) { return s.y == RowY(s.rank, m); });
}

// The values in the metrics are item height, padding and rows on screen. Recycle changes the slots
// in place and returns the indexes of the entries it moved, so an empty result means that nothing
// has to be redrawn.
TEST(RankingWindow, OneRowScrollMovesTheEntryThatLeftToTheOtherEnd) {
    const RankingMetrics m{100, 0, 10};
    auto slots = TopSlots(100, m);
    EXPECT_EQ(FirstVisibleRow(0, m), 0);
    EXPECT_TRUE(Recycle(slots, 0, m).empty());

    // An offset of 150 over rows of 100 hides one whole row and half of the next, so the first
    // visible row, counted from 0, is 1. The slots then start at rank 2, and entry 0 moves from
    // rank 1 to rank 12, just below the former last rank 11.
    EXPECT_EQ(FirstVisibleRow(150, m), 1);
    EXPECT_EQ(Recycle(slots, 1, m), std::vector<int>{0}) << "the entry of rank 1 left the top";
    EXPECT_EQ(slots.back(), (RankingSlot{12, RowY(12, m), 0}));
    EXPECT_EQ(Ranks(slots).front(), 2);

    // The same entry makes the way back, from rank 12 at the end to rank 1 at the front.
    EXPECT_EQ(Recycle(slots, 0, m), std::vector<int>{0}) << "and comes back when scrolling up";
    EXPECT_EQ(slots.front(), (RankingSlot{1, RowY(1, m), 0}));
    EXPECT_TRUE(Placed(slots, m));
}

TEST(RankingWindow, ScrolledToTheBottomTheLastRankShownIsTheLastItem) {
    // 100 items, 10 rows on screen, rows of 92 under a padding of 8: the bottom offset is 90 rows.
    const RankingMetrics m{92, 8, 10};
    // Content height less the height of the view: 9200 + 8 - 920 = 8288.
    const float bottom = 100 * m.itemHeight + m.padding - 10 * m.itemHeight;
    struct Case {
        const char* how;
        std::vector<float> offsets;
    };
    std::vector<float> steps;
    // Steps of 37 are shorter than a row of 92, so no row is skipped on the way down. The loop
    // ends at 8251, below the bottom, so the bottom itself is added afterwards.
    for (float y = 0; y < bottom; y += 37) steps.push_back(y);
    steps.push_back(bottom);
    // The jump goes from row 0 to row 90, further than the 11 slots reach, so a single Recycle
    // call has to renumber the whole list. Both ways must end in the same state.
    for (const Case& c : {Case{"scrolled row by row", steps}, Case{"in one jump", {bottom}}}) {
        auto slots = TopSlots(100, m);
        for (float offset : c.offsets) Recycle(slots, FirstVisibleRow(offset, m), m);
        std::vector<int> ranks = Ranks(slots);
        EXPECT_EQ(slots.size(), 11u) << c.how;
        // First visible row 90 means rank 91 at the top, and 11 slots from there reach rank 101,
        // one past the last item. Recycle is not given the number of items, so the list that uses
        // it must cope with a rank that has no item.
        EXPECT_EQ(std::set<int>(ranks.begin(), ranks.end()),
                  (std::set<int>{91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101}))
            << c.how;
        EXPECT_TRUE(Placed(slots, m)) << c.how;
        EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end())) << c.how << ": list order follows the ranks";
    }
}

TEST(RankingWindow, ShortRankingNeverRecyclesAndLongJumpsEnd) {
    const RankingMetrics m{100, 0, 10};
    auto few = TopSlots(3, m);
    // All three offsets are less than one row of 100, so the first visible row stays 0 and the
    // three slots are left alone.
    for (float offset : {0.0f, 20.0f, 99.0f})
        EXPECT_TRUE(Recycle(few, FirstVisibleRow(offset, m), m).empty());
    EXPECT_EQ(Ranks(few), (std::vector<int>{1, 2, 3}));

    // However long the ranking is, there are 11 slots. The jumps of 50000 rows check that one call
    // finishes in either direction; row 50000 puts rank 50001 first.
    auto slots = TopSlots(100000, m);
    Recycle(slots, 50000, m);
    EXPECT_EQ(Ranks(slots).front(), 50001);
    Recycle(slots, 0, m);
    EXPECT_EQ(Ranks(slots).front(), 1);
    EXPECT_TRUE(Placed(slots, m));
}

// ---- the screen --------------------------------------------------------------------------------

Leaderboard Board(const std::string& country, int count, int position) {
    // Distances fall by one per rank, so the items are already in ranking order: item 1 has 99999
    // and item 100 has 99900. Position is set independently of the items. The world board is
    // called "XX", which is no country for a player, so its items get "DE".
    Leaderboard board(country);
    board.Position = position;
    for (int i = 1; i <= count; ++i) {
        LeaderboardItem item;
        item.Id = i;
        item.Name = country + " player " + std::to_string(i);
        item.Country = country == "XX" ? "DE" : country;
        item.RecordDistance = 100000 - i;
        board.Items.push_back(item);
    }
    return board;
}

class LeaderboardScreen : public OnlineTest::ScreenFixture {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use both pointers
    // without checking them again.
    void SetUp() override {
        ScreenFixture::SetUp();
        screenNode = AddScreen("UI/Leaderboard");
        ASSERT_TRUE(screenNode);
        screen = screenNode->GetComponent<LeaderBoardController>();
        ASSERT_TRUE(screen);
    }
    // The two boards are reached through static accessors and outlive the fixture. Left in place,
    // they would be found as cached rankings by the next test.
    void TearDown() override {
        GameService::WorldLeaderboard()->leaderboard.reset();
        GameService::CountryLeaderboard()->leaderboard.reset();
        ScreenFixture::TearDown();
    }
    // Showing the screen is what makes it choose between sign-in, cached rankings and a request,
    // so a test has to prepare the record and the boards before calling this.
    void Open() {
        screenNode->SetShown(true);
        Frames();
    }
    bool Shown(const char* name) { return ShownBelow(*screenNode, name); }
    // The ranks of the entries the player can see.
    std::vector<int> VisibleRanks(const RankingList& list) {
        std::vector<int> ranks;
        for (auto* entry : list.Entries())
            if (entry->GetNode().IsShownInHierarchy()) ranks.push_back(entry->Position());
        return ranks;
    }
    // Puts the game in the state where opening the screen needs neither sign-in nor server: a
    // name, a location, both boards and a current time stamp. The positions 7 and 2 differ so that
    // mixed-up labels would show.
    void SignedInWithCachedBoards(int worldCount, int countryCount) {
        auto& record = PlayerDataService::Data();
        record.Name = "Mira";
        record.CountryCode = "DE";
        record.RecordDistance = 4321;
        GameService::WorldLeaderboard()->leaderboard =
            std::make_shared<Leaderboard>(Board("XX", worldCount, 7));
        GameService::CountryLeaderboard()->leaderboard =
            std::make_shared<Leaderboard>(Board("DE", countryCount, 2));
        LeaderboardStamps::SetLeaderboardsUpdateTime(DateTime::UtcNow());
    }

    // Found in SetUp and not deleted here.
    Engine::Node* screenNode = nullptr;
    LeaderBoardController* screen = nullptr;
};

TEST_F(LeaderboardScreen, CachedRankingsKeepAFixedNumberOfEntriesWhileScrolling) {
    SignedInWithCachedBoards(100, 3);
    Open();
    EXPECT_TRUE(Shown("Middle"));
    EXPECT_TRUE(Shown("RecordDistancePanel"));
    EXPECT_FALSE(Shown("Loading"));
    EXPECT_FALSE(Shown("SignIn"));
    EXPECT_FALSE(log.Contains("Player Server Connect")) << "fresh rankings are shown without asking";
    EXPECT_EQ(TextOf(*screenNode, "WorldPosition"), "7.");
    EXPECT_EQ(TextOf(*screenNode, "CountryPosition"), "2.");
    EXPECT_EQ(TextOf(*screenNode, "CountryName"), "Germany");
    EXPECT_EQ(TextOf(*screenNode, "RecordDistance"), "4321");

    const RankingList& world = screen->WorldList();
    const int rows = world.Metrics().itemsOnScreen;
    // More than three rows on screen guarantees that the country ranking of three items is shorter
    // than its window.
    ASSERT_GT(rows, 3);
    EXPECT_EQ(world.Entries().size(), static_cast<size_t>(rows + 1));
    EXPECT_EQ(screen->CountryList().Entries().size(), 3u) << "a short ranking has one entry per item";
    // A copy, so the begin and end used in the search belong to the same vector.
    const std::vector<LeaderboardItemController*> entries = world.Entries();
    const auto top = std::find_if(entries.begin(), entries.end(),
                                  [](auto* entry) { return entry->GetNode().IsShownInHierarchy(); });
    ASSERT_NE(top, entries.end());
    EXPECT_EQ(TextOf((*top)->GetNode(), "Rank"), "1.");
    EXPECT_EQ(TextOf((*top)->GetNode(), "Name"), "XX player 1");

    // Scroll down a few rows a frame, to the bottom.
    Engine::RectTransform* content = world.Content();
    const float bottom = content->sizeDelta.y - world.ScrollRectHeight();
    // Two and a half rows a frame means that sometimes two and sometimes three rows leave between
    // two updates, so recycling has to handle several at once.
    for (float y = 0; y < bottom; y += world.Metrics().itemHeight * 2.5f) {
        content->anchoredPosition.y = y;
        Frames(1);
    }
    content->anchoredPosition.y = bottom;
    Frames(1);
    EXPECT_EQ(world.Entries().size(), static_cast<size_t>(rows + 1)) << "no entry is made while scrolling";
    std::vector<int> visible = VisibleRanks(world);
    // max_element returns the end iterator for an empty range, which must not be dereferenced.
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(*std::max_element(visible.begin(), visible.end()), 100);
    // The last entry in the list may hold a rank past the last item, so rank 100 is searched for.
    // Starting from back() keeps the pointer usable if the search finds nothing; the name check
    // then fails instead.
    LeaderboardItemController* last = world.Entries().back();
    for (auto* entry : world.Entries())
        if (entry->Position() == 100) last = entry;
    EXPECT_EQ(TextOf(last->GetNode(), "Name"), "XX player 100");
    EXPECT_EQ(TextOf(last->GetNode(), "Score"), std::to_string(100000 - 100));

    content->anchoredPosition.y = 0;
    Frames(1);
    visible = VisibleRanks(world);
    EXPECT_EQ(*std::min_element(visible.begin(), visible.end()), 1) << "one jump back to the top";
}

TEST_F(LeaderboardScreen, StaleRankingsAskTheServerAndASavedRecordMakesThemStale) {
    SignedInWithCachedBoards(5, 5);
    Open();
    ASSERT_TRUE(Shown("Middle"));
    screenNode->SetShown(false);
    EXPECT_TRUE(screen->WorldList().Entries().empty()) << "hiding the screen destroys its entries";

    // The time stamp was set to now a moment ago, so it is the save, not age, that makes the
    // second opening ask the server.
    PlayerDataService::SavePlayerData();
    Open();
    EXPECT_TRUE(Shown("Loading"));
    EXPECT_FALSE(Shown("Middle"));
    EXPECT_TRUE(log.Contains("Player Server Connect from source Leaderboard"));

    // The reply's event shows the models.
    GameEvent::RaiseByType(GameEventType::LeaderboardsLoaded);
    // No frame runs between the event and these checks: the screen has to switch panels while the
    // event is being raised. The boards are still the cached ones, hence five entries again.
    EXPECT_TRUE(Shown("Middle"));
    EXPECT_FALSE(Shown("Loading"));
    EXPECT_EQ(screen->WorldList().Entries().size(), 5u);
}

TEST_F(LeaderboardScreen, SignInCutsTheNameToFifteenAndKeepsTheGuessedLocation) {
    Open();
    EXPECT_TRUE(Shown("SignIn"));
    EXPECT_FALSE(Shown("Middle"));
    EXPECT_FALSE(Shown("Loading"));
    EXPECT_EQ(PlayerDataService::Data().CountryCode, "US") << "the device's guess";
    EXPECT_EQ(TextOf(*screenNode, "LocationText"), "United States");

    auto* field = Engine::FindNode(*screenNode, "NameInputField")->GetComponent<Engine::InputField>();
    screen->LoadLeaderboardsFirstTime();
    EXPECT_TRUE(Shown("SignIn")) << "an empty name signs nobody in";
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "player.gd"));

    // Twenty letters go in, and after one frame the field itself holds the first fifteen, before
    // signing in reads it.
    field->SetText("Abcdefghijklmnopqrst");
    Frames(1);
    EXPECT_EQ(field->text, "Abcdefghijklmno");
    screen->LoadLeaderboardsFirstTime();
    EXPECT_EQ(PlayerDataService::Data().Name, "Abcdefghijklmno");
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "player.gd")) << "signing in saves the record";
    EXPECT_FALSE(Shown("SignIn"));
    EXPECT_TRUE(Shown("Loading"));
}

TEST_F(LeaderboardScreen, LocationChooserListsTheCountriesAndAppliesTheChoice) {
    PlayerDataService::Data().CountryCode = "FR";
    Open();
    screen->OpenLocationSelector();
    SelectorPopupController* popup = SelectorPopupController::Current();
    ASSERT_TRUE(popup);
    Frames(1);
    Engine::Node* list = popup->ListPanel();
    ASSERT_EQ(list->ChildCount(), TranslationService::CountryTranslations().size());
    LocationSelectorItemController* germany = nullptr;
    int marked = 0;
    for (size_t i = 0; i < list->ChildCount(); ++i) {
        auto* item = list->Child(i)->GetComponent<LocationSelectorItemController>();
        // Selecting is left until after the loop, so that the marks are checked while FR is still
        // the choice.
        if (item->Key() == "DE") germany = item;
        Engine::Node* selected = Engine::FindNode(*list->Child(i), "Background_Selected");
        ASSERT_TRUE(selected);
        if (selected->IsShown()) {
            ++marked;
            EXPECT_EQ(item->Key(), "FR");
        }
    }
    // The check inside the loop says nothing if no item is marked, so the marks are counted as
    // well.
    EXPECT_EQ(marked, 1) << "only the record's country is marked";
    ASSERT_TRUE(germany);

    germany->OnSelected();
    EXPECT_EQ(PlayerDataService::Data().CountryCode, "DE");
    EXPECT_EQ(TextOf(*screenNode, "LocationText"), "Germany");
    EXPECT_EQ(SelectorPopupController::Current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "player.gd")) << "the sign-in saves, not the choice";
}

}  // namespace
