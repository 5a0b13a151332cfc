/*
 * Converts between tick counts, calendar fields and system_clock time points. Both calendar
 * directions use the chrono day count from 1970, shifted by a constant to the tick origin in year
 * 1. The constructors that take values throw on bad input, whereas the Add methods saturate, with
 * AddSeconds reducing its argument to ticks and leaving the limits to AddTicks.
 */
#include "net/Vantorel.Serialization/DateTime.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Vantorel::Serialization {

namespace {

using namespace std::chrono;

// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kDaysToUnixEpoch = DateTime::UnixEpochTicks / DateTime::TicksPerDay;

// The division drops the time of day. Tick 0 gives day -719162 relative to 1970, which is
// 0001-01-01.
year_month_day CivilDate(int64_t ticks) {
    const int64_t days = ticks / DateTime::TicksPerDay - kDaysToUnixEpoch;
    return year_month_day{sys_days{std::chrono::days{days}}};
}

}  // namespace

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : Ticks(ticks), Kind(kind) {
    if (!IsValidTicks(ticks)) {
        throw std::out_of_range("DateTime ticks out of range: " + std::to_string(ticks));
    }
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : Kind(kind) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
        throw std::out_of_range("DateTime component out of range");
    }
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // ok() knows month lengths and leap years: 29 February passes for 2024 and throws for 2023.
    if (!ymd.ok()) {
        throw std::out_of_range("DateTime day out of range for its month");
    }
    // 1970-01-02 is day 1 for sys_days and day 719163 here.
    const int64_t days = sys_days{ymd}.time_since_epoch().count() + kDaysToUnixEpoch;
    Ticks = days * TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute + second * TicksPerSecond +
            millisecond * TicksPerMillisecond;
}

DateTime DateTime::UtcNow() {
    return FromTimePoint(system_clock::now(), DateTimeKind::Utc);
}

DateTime DateTime::FromTimePoint(system_clock::time_point tp, DateTimeKind kind) {
    // Anything finer than 100 ns is cut off toward zero.
    const int64_t units =
        duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(tp.time_since_epoch()).count();
    DateTime result;
    result.Ticks = units + UnixEpochTicks;
    result.Kind = kind;
    return result;
}

system_clock::time_point DateTime::ToTimePoint() const {
    return system_clock::time_point{duration_cast<system_clock::duration>(
        duration<int64_t, std::ratio<1, 10'000'000>>{Ticks - UnixEpochTicks})};
}

int DateTime::Year() const {
    return static_cast<int>(CivilDate(Ticks).year());
}
int DateTime::Month() const {
    return static_cast<int>(static_cast<unsigned>(CivilDate(Ticks).month()));
}
int DateTime::Day() const {
    return static_cast<int>(static_cast<unsigned>(CivilDate(Ticks).day()));
}

DateTime DateTime::AddTicks(int64_t ticks) const {
    DateTime result = *this;
    // Comparing with MaxTicks - ticks avoids forming Ticks + ticks, which could overflow int64_t
    // for a large argument.
    if (ticks > 0 && Ticks > MaxTicks - ticks) {
        result.Ticks = MaxTicks;
    } else if (ticks < 0 && Ticks < -ticks) {
        result.Ticks = 0;
    } else {
        result.Ticks = Ticks + ticks;
    }
    return result;
}

DateTime DateTime::AddSeconds(double seconds) const {
    if (std::isnan(seconds)) {
        return *this;
    }
    const double ticks = seconds * static_cast<double>(TicksPerSecond);
    // Converting a double beyond the int64_t range has no usable result, so large and infinite
    // values are cut here. A shift by MaxTicks already reaches the limit from any valid instant.
    if (ticks >= static_cast<double>(MaxTicks)) {
        return AddTicks(MaxTicks);
    }
    if (ticks <= -static_cast<double>(MaxTicks)) {
        return AddTicks(-MaxTicks);
    }
    return AddTicks(static_cast<int64_t>(std::llround(ticks)));
}

}  // namespace Vantorel::Serialization
