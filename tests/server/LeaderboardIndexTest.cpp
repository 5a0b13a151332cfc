// The in-memory boards against a brute-force ranking, with the shared top lists in between:
// a list must change as soon as any of its entries does, and only then.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "server/LeaderboardIndex.h"

namespace {

using Wispmarsh::Server::BoardEntry;
using Wispmarsh::Server::LeaderboardIndex;

std::vector<BoardEntry> Expected(const std::map<int32_t, BoardEntry>& players, const std::string& country,
                                 size_t limit) {
    std::vector<BoardEntry> all;
    for (const auto& [id, e] : players) {
        if (country.empty() || e.country == country) {
            all.push_back(e);
        }
    }
    std::sort(all.begin(), all.end(), [](const BoardEntry& a, const BoardEntry& b) {
        return a.recordDistance != b.recordDistance ? a.recordDistance > b.recordDistance : a.id < b.id;
    });
    all.resize(std::min(all.size(), limit));
    return all;
}

void ExpectSame(const std::vector<BoardEntry>& expected, const std::vector<BoardEntry>& actual,
                const std::string& where) {
    ASSERT_EQ(expected.size(), actual.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].id, actual[i].id) << where << " rank " << i;
        EXPECT_EQ(expected[i].name, actual[i].name) << where << " rank " << i;
        EXPECT_EQ(expected[i].country, actual[i].country) << where << " rank " << i;
        EXPECT_EQ(expected[i].recordDistance, actual[i].recordDistance) << where << " rank " << i;
    }
}

TEST(LeaderboardIndex, SharedTopListsFollowEveryChangeThatReachesThem) {
    LeaderboardIndex index;
    std::map<int32_t, BoardEntry> players;
    std::mt19937 random(11);
    const std::vector<std::string> countries = {"", "DE", "FR"};
    constexpr int32_t Limit = 5;
    int reused = 0;
    for (int round = 0; round < 3000; ++round) {
        // Renames, moves up and down, moves between countries, new players; many of them
        // far below the top, where the lists must stay as they are.
        const int32_t id = 1 + static_cast<int32_t>(random() % 40);
        // Appended, not "p" + ...: GCC 12 at -O3 reports a false -Wrestrict on that form here.
        BoardEntry e = players.count(id) ? players[id]
                                         : BoardEntry{id, std::string("p").append(std::to_string(id)), "", 0};
        switch (random() % 4) {
            case 0:
                e.name = "n" + std::to_string(random() % 1000);
                break;
            case 1:
                e.recordDistance = static_cast<int32_t>(random() % 100);
                break;
            case 2:
                e.country = countries[random() % countries.size()];
                break;
            default:
                e.recordDistance = static_cast<int32_t>(random() % 5);
                break;
        }
        const auto before = index.TopSnapshot("", Limit);
        index.Upsert(e);
        players[id] = e;
        for (const auto& country : countries) {
            const auto snapshot = index.TopSnapshot(country, Limit);
            ExpectSame(Expected(players, country, Limit), *snapshot,
                       "round " + std::to_string(round) + " country '" + country + "'");
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        reused += index.TopSnapshot("", Limit) == before;
    }
    // Most changes happen below the top five of forty players: those reuse the list.
    EXPECT_GT(reused, 1000);
    // Another length is its own list.
    ExpectSame(Expected(players, "", 3), index.Top("", 3), "limit 3");
    EXPECT_TRUE(index.TopSnapshot("SE", Limit)->empty());
    EXPECT_TRUE(index.TopSnapshot("", 0)->empty());
}

}  // namespace
