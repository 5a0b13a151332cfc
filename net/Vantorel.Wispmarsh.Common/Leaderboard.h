// Leaderboard records: one board (a country's, or the world's with the code "XX") and its entries.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "net/Vantorel.Serialization/Record.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace Vantorel::Wispmarsh::Common::DTOs {

// One row of a board. Equality compares all four fields while CompareTo looks at the distance
// alone, so two different rows can compare as 0 without being equal.
struct LeaderboardItem {
    int32_t Id = 0;
    std::string Name;
    std::string Country;
    int32_t RecordDistance = 0;

    LeaderboardItem() = default;
    // Country is taken from the player's CountryCode, so it is empty when the country is unknown.
    explicit LeaderboardItem(const PlayerData& player)
        : Id(player.Id),
          Name(player.Name),
          Country(player.CountryCode),
          RecordDistance(player.RecordDistance) {}

    // Longest distance first: 1 when this entry's distance is smaller, -1 when larger.
    int CompareTo(const LeaderboardItem& other) const {
        // With 500 here and 800 in other the result is 1, which sorts 800 first. Comparing rather
        // than subtracting avoids int32 overflow.
        if (RecordDistance < other.RecordDistance) {
            return 1;
        }
        return RecordDistance > other.RecordDistance ? -1 : 0;
    }
    friend bool operator==(const LeaderboardItem&, const LeaderboardItem&) = default;
};

struct Leaderboard {
    std::string Country;
    int32_t Position = 0;
    std::vector<LeaderboardItem> Items;

    Leaderboard() = default;
    explicit Leaderboard(std::string location) : Country(std::move(location)) {}
    friend bool operator==(const Leaderboard&, const Leaderboard&) = default;
};

}  // namespace Vantorel::Wispmarsh::Common::DTOs

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem> {
    using T = Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.LeaderboardItem";
    // Names are paired with members by hand, so a new member needs an entry here too. The wire
    // order is by name (Country, Id, Name, RecordDistance), whatever the order listed.
    static constexpr auto Fields =
        std::make_tuple(Field("Id", &T::Id), Field("Name", &T::Name), Field("Country", &T::Country),
                        Field("RecordDistance", &T::RecordDistance));
};

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::Leaderboard> {
    using T = Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.Leaderboard";
    // On the wire Items comes before Position, since names decide the order; renaming a field can
    // therefore move it.
    static constexpr auto Fields = std::make_tuple(
        Field("Country", &T::Country), Field("Position", &T::Position), Field("Items", &T::Items));
};
