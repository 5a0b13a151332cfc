// DateTime: a point in time as a tick count (100 ns since 0001-01-01 00:00:00) plus a kind tag.
// The wire form of a date-time is its tick count; the kind never travels.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace Vantorel::Serialization {

enum class DateTimeKind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

struct DateTime {
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr int64_t TicksPerDay = 24 * TicksPerHour;
    // Ticks of 9999-12-31 23:59:59.9999999, the last representable instant.
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;
    // Ticks of 1970-01-01 00:00:00.
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    int64_t Ticks = 0;
    DateTimeKind Kind = DateTimeKind::Unspecified;

    constexpr DateTime() = default;
    // Throws std::out_of_range when ticks lie outside 0 ... MaxTicks.
    explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    // Calendar constructor; throws std::out_of_range for an invalid date or time.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }
    static DateTime UtcNow();
    static DateTime FromTimePoint(std::chrono::system_clock::time_point tp,
                                  DateTimeKind kind = DateTimeKind::Utc);
    static bool IsValidTicks(int64_t ticks) { return ticks >= 0 && ticks <= MaxTicks; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>((Ticks / TicksPerHour) % 24); }
    int Minute() const { return static_cast<int>((Ticks / TicksPerMinute) % 60); }
    int Second() const { return static_cast<int>((Ticks / TicksPerSecond) % 60); }
    int Millisecond() const { return static_cast<int>((Ticks / TicksPerMillisecond) % 1000); }

    // Saturates at the representable range instead of failing.
    DateTime AddSeconds(double seconds) const;
    DateTime AddTicks(int64_t ticks) const;
    // Seconds from `earlier` to this instant (negative when this one is earlier).
    double SecondsSince(const DateTime& earlier) const {
        return static_cast<double>(Ticks - earlier.Ticks) / static_cast<double>(TicksPerSecond);
    }
    std::chrono::system_clock::time_point ToTimePoint() const;

    // Instants compare by tick count only, as the kind is not part of the value.
    friend constexpr bool operator==(const DateTime& a, const DateTime& b) { return a.Ticks == b.Ticks; }
    friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a.Ticks <=> b.Ticks;
    }
};

}  // namespace Vantorel::Serialization
