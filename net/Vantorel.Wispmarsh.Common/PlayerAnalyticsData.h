// Server-side figures: per-player analytics and per-day statistics.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "net/Vantorel.Serialization/DateTime.h"
#include "net/Vantorel.Serialization/Record.h"

namespace Vantorel::Wispmarsh::Common::DTOs {

// The fields mean the same as those of the same names in PlayerData.
struct PlayerAnalyticsData {
    // The zero initialisers here and below matter: without them a default-initialised record would
    // hold indeterminate numbers.
    int32_t Id = 0;
    Serialization::DateTime CreationDate;
    Serialization::DateTime LastLoginDate;
    int16_t LoginDays = 0;
    int16_t LoginsLastDay = 0;
    int32_t Xp = 0;
    // A set of flags held as one number, not a count: with two flags worth 1 and 4 unlocked it
    // would be 5.
    int32_t Spiders = 0;
    int32_t RecordDistance = 0;
    bool VideoWatched = false;
    std::vector<uint8_t> OwnAds;

    friend bool operator==(const PlayerAnalyticsData&, const PlayerAnalyticsData&) = default;
};

// One day's totals and averages. The struct only carries the figures; it neither computes them nor
// checks that they agree with each other.
struct PlayerStatistics {
    Serialization::DateTime Date;
    int32_t Installs = 0;
    int32_t UniquePlayers = 0;
    int32_t Logins = 0;
    float AveragePlaytime = 0;
    int32_t AveragePlaytimeCheckIndex = 0;
    float AverageActivePlayersCount = 0;
    // A float, unlike the int32 index of the playtime average. The traits below pass the member's
    // type on with its pointer, so changing it here changes the type the serializer sees.
    float AverageActivePlayersCountCheckIndex = 0;
    int32_t PeakPlayersCount = 0;
    float Revenue = 0;
    float ArpDau = 0;
    std::vector<int32_t> Retentions;  // an array: an empty count keeps what the constructor set

    // Floats are compared exactly: averages that differ in the last bit make two records unequal,
    // and a record holding a NaN is unequal even to itself.
    friend bool operator==(const PlayerStatistics&, const PlayerStatistics&) = default;
};

}  // namespace Vantorel::Wispmarsh::Common::DTOs

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::PlayerAnalyticsData> {
    using T = Vantorel::Wispmarsh::Common::DTOs::PlayerAnalyticsData;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.PlayerAnalyticsData";
    // Listed in declared order, but names decide the wire order: CreationDate goes first, then Id,
    // and Xp goes last.
    static constexpr auto Fields =
        std::make_tuple(Field("Id", &T::Id), Field("CreationDate", &T::CreationDate),
                        Field("LastLoginDate", &T::LastLoginDate), Field("LoginDays", &T::LoginDays),
                        Field("LoginsLastDay", &T::LoginsLastDay), Field("Xp", &T::Xp),
                        Field("Spiders", &T::Spiders), Field("RecordDistance", &T::RecordDistance),
                        Field("VideoWatched", &T::VideoWatched), Field("OwnAds", &T::OwnAds));
};

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::PlayerStatistics> {
    using T = Vantorel::Wispmarsh::Common::DTOs::PlayerStatistics;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.PlayerStatistics";
    // Retentions is the one entry made with ArrayField, which gives it the empty-count rule noted
    // at the member; a fresh record starts with an empty vector, so it stays empty then. By name,
    // ArpDau is first on the wire although Date is declared first.
    static constexpr auto Fields = std::make_tuple(
        Field("Date", &T::Date), Field("Installs", &T::Installs), Field("UniquePlayers", &T::UniquePlayers),
        Field("Logins", &T::Logins), Field("AveragePlaytime", &T::AveragePlaytime),
        Field("AveragePlaytimeCheckIndex", &T::AveragePlaytimeCheckIndex),
        Field("AverageActivePlayersCount", &T::AverageActivePlayersCount),
        Field("AverageActivePlayersCountCheckIndex", &T::AverageActivePlayersCountCheckIndex),
        Field("PeakPlayersCount", &T::PeakPlayersCount), Field("Revenue", &T::Revenue),
        Field("ArpDau", &T::ArpDau), ArrayField("Retentions", &T::Retentions));
};
