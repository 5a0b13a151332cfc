/*
 * Turns a player record into JSON and back, one key per field. ToJson writes the keys in a fixed
 * order, while FromJson walks the keys it is given and converts each value with a checked helper.
 * Both directions share the same name tables for enumerations, and DateText and ParseDate mirror
 * each other. The helpers take the key along so that an error can name the field.
 */
#include "player/nrbf/PlayerDataJson.h"

#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

namespace Wispmarsh::PlayerDataJson {

namespace {

using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::DateTimeKind;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

// Being noreturn, it lets ParseDate and Parse end in a call to it without returning a value.
[[noreturn]] void Bad(const std::string& field, const std::string& what) {
    throw std::invalid_argument("field " + field + ": " + what);
}

// The fraction is the tick remainder within the second, padded to seven digits because a tick is
// 100 nanoseconds: 5000000 left over prints as ".5000000". The final "L" is this format's own
// mark, which ParseDate understands but ISO-8601 does not have.
std::string DateText(const DateTime& d) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%s", d.Year(), d.Month(), d.Day(),
                  d.Hour(), d.Minute(), d.Second(),
                  static_cast<long long>(d.Ticks % DateTime::TicksPerSecond),
                  d.Kind == DateTimeKind::Utc     ? "Z"
                  : d.Kind == DateTimeKind::Local ? "L"
                                                  : "");
    return text;
}

DateTime ParseDate(const nlohmann::json& j, const std::string& field) {
    // A bare tick count carries no kind and is taken as UTC, whereas a text without a mark becomes
    // a date of unspecified kind.
    if (j.is_number_integer()) {
        const auto ticks = j.get<int64_t>();
        if (!DateTime::IsValidTicks(ticks)) Bad(field, "tick count out of range");
        return DateTime(ticks, DateTimeKind::Utc);
    }
    if (!j.is_string()) Bad(field, "expected a date text or a tick count");
    const std::string s = j.get<std::string>();
    int y, mo, d, h, mi, sec;
    int used = 0;
    // %n stores how many characters were consumed but does not count as a conversion, so a full
    // match returns 6. The field widths are upper limits, so a month written as a single digit is
    // also accepted.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6) {
        Bad(field, "expected yyyy-mm-ddThh:mm:ss[.fffffff][Z]");
    }
    std::string rest = s.substr(static_cast<size_t>(used));
    int64_t fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        size_t digits = 1;
        // Index 0 is the point, so at most seven digits are taken. An eighth stays in the rest and
        // is refused below as unexpected text.
        while (digits < rest.size() && digits <= 7 && rest[digits] >= '0' && rest[digits] <= '9') {
            fraction = fraction * 10 + (rest[digits] - '0');
            ++digits;
        }
        // Scales a short fraction to ticks: ".25" gives 25 with digits at 3, and five
        // multiplications by ten make 2500000, a quarter of a second.
        for (size_t k = digits; k <= 7; ++k) fraction *= 10;
        rest = rest.substr(digits);
    }
    DateTimeKind kind = DateTimeKind::Unspecified;
    if (rest == "Z") {
        kind = DateTimeKind::Utc;
    } else if (rest == "L") {
        kind = DateTimeKind::Local;
    } else if (!rest.empty()) {
        Bad(field, "unexpected text after the time");
    }
    try {
        // The inner date is built from the calendar fields to get its ticks; the outer one adds
        // the fraction and the kind. The fraction is at most 9999999 ticks, so it never reaches
        // the next second.
        return DateTime(DateTime(y, mo, d, h, mi, sec).Ticks + fraction, kind);
    } catch (const std::out_of_range&) {
        Bad(field, "not a valid date");
    }
}

// Reads an integer and refuses what T cannot hold, so nothing is cut off silently. JSON numbers
// with a decimal point, even 3.0, are not integers here.
template <class T>
T Integer(const nlohmann::json& j, const std::string& field) {
    if (!j.is_number_integer()) Bad(field, "expected an integer");
    // Unsigned values are compared as uint64_t, since one above the int64_t range would turn
    // negative if read as signed. For uint8_t, 256 fails in whichever branch it lands, and -1
    // fails the lower limit in the signed one.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<T>::max())
                               : (j.get<int64_t>() < std::numeric_limits<T>::min() ||
                                  j.get<int64_t>() > static_cast<int64_t>(std::numeric_limits<T>::max()))) {
        Bad(field, "out of range");
    }
    return static_cast<T>(j.get<int64_t>());
}

// Null reads as an empty text, the counterpart of ToJson writing null for an empty one.
std::string Text(const nlohmann::json& j, const std::string& field) {
    if (j.is_null()) return {};
    if (!j.is_string()) Bad(field, "expected a text or null");
    return j.get<std::string>();
}

// Numbers such as 0 and 1 are not taken as flags.
bool Flag(const nlohmann::json& j, const std::string& field) {
    if (!j.is_boolean()) Bad(field, "expected true or false");
    return j.get<bool>();
}

// These names are the JSON form of the values and serve both directions, so renaming one makes
// JSON written earlier unreadable.
constexpr std::pair<const char*, SpiderType> kSpiders[] = {
    {"Vanilla", SpiderType::Vanilla},     {"Friendly", SpiderType::Friendly}, {"Catchy", SpiderType::Catchy},
    {"Challenge", SpiderType::Challenge}, {"King", SpiderType::King},         {"Zombie", SpiderType::Zombie}};
constexpr std::pair<const char*, AccessoryStatus> kStatuses[] = {
    {"NotAvailable", AccessoryStatus::NotAvailable},
    {"New", AccessoryStatus::New},
    {"Checked", AccessoryStatus::Checked}};

// A value outside the table gives "?", which Parse does not accept as a name.
template <class E, size_t N>
const char* NameOf(const std::pair<const char*, E> (&table)[N], E value) {
    for (const auto& [name, v] : table) {
        if (v == value) return name;
    }
    return "?";
}

// The comparison is exact, including case, and a number is refused even if it matches an
// enumerator.
template <class E, size_t N>
E Parse(const std::pair<const char*, E> (&table)[N], const nlohmann::json& j, const std::string& field) {
    if (!j.is_string()) Bad(field, "expected a name");
    for (const auto& [name, v] : table) {
        if (j.get<std::string>() == name) return v;
    }
    Bad(field, "unknown name " + j.get<std::string>());
}

}  // namespace

// The ordered JSON type keeps the keys in the order they are assigned here.
nlohmann::ordered_json ToJson(const PlayerData& p) {
    nlohmann::ordered_json j;
    j["Id"] = p.Id;
    j["Name"] = p.Name.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.Name);
    j["CountryCode"] =
        p.CountryCode.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.CountryCode);
    j["CreationDate"] = DateText(p.CreationDate);
    j["LastLoginDate"] = DateText(p.LastLoginDate);
    j["LoginDays"] = p.LoginDays;
    j["LoginsLastDay"] = p.LoginsLastDay;
    j["Xp"] = p.Xp;
    j["MaximumEnergy"] = p.MaximumEnergy;
    j["SwingPower"] = p.SwingPower;
    j["FlyEnergyBoost"] = p.FlyEnergyBoost;
    j["RestorationRate"] = p.RestorationRate;
    j["AutoTarget"] = p.AutoTarget;
    j["Spiders"] = p.Spiders;
    // Set up front so that a record without accessories gives an empty list; otherwise the key
    // would be absent.
    j["Accessories"] = nlohmann::ordered_json::array();
    for (AccessoryStatus s : p.Accessories) j["Accessories"].push_back(NameOf(kStatuses, s));
    j["Milestone"] = p.Milestone;
    j["RecordDistance"] = p.RecordDistance;
    j["SpiderMenuChecked"] = p.SpiderMenuChecked;
    j["IntroPlayed"] = p.IntroPlayed;
    j["TutorialCompleted"] = p.TutorialCompleted;
    j["VideoWatched"] = p.VideoWatched;
    j["OwnAds"] = p.OwnAds;
    j["SelectedSpider"] = NameOf(kSpiders, p.SelectedSpider);
    j["SelectedAccessory"] = p.SelectedAccessory;
    return j;
}

// Driven by the keys present, so an empty object gives a default record. An exception leaves the
// caller without a partly filled one.
PlayerData FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("the player record must be a JSON object");
    PlayerData p;
    for (const auto& [key, v] : j.items()) {
        if (key == "Id")
            p.Id = Integer<int32_t>(v, key);
        else if (key == "Name")
            p.Name = Text(v, key);
        else if (key == "CountryCode")
            p.CountryCode = Text(v, key);
        else if (key == "CreationDate")
            p.CreationDate = ParseDate(v, key);
        else if (key == "LastLoginDate")
            p.LastLoginDate = ParseDate(v, key);
        else if (key == "LoginDays")
            p.LoginDays = Integer<int16_t>(v, key);
        else if (key == "LoginsLastDay")
            p.LoginsLastDay = Integer<int16_t>(v, key);
        else if (key == "Xp")
            p.Xp = Integer<int32_t>(v, key);
        else if (key == "MaximumEnergy")
            p.MaximumEnergy = Integer<uint8_t>(v, key);
        else if (key == "SwingPower")
            p.SwingPower = Integer<uint8_t>(v, key);
        else if (key == "FlyEnergyBoost")
            p.FlyEnergyBoost = Integer<uint8_t>(v, key);
        else if (key == "RestorationRate")
            p.RestorationRate = Integer<uint8_t>(v, key);
        else if (key == "AutoTarget")
            p.AutoTarget = Integer<uint8_t>(v, key);
        else if (key == "Spiders")
            p.Spiders = Integer<int32_t>(v, key);
        else if (key == "Accessories") {
            if (!v.is_array()) Bad(key, "expected a list of accessory states");
            // One unknown name makes the whole record fail; bad elements are not skipped.
            for (const auto& e : v) p.Accessories.push_back(Parse(kStatuses, e, key));
        } else if (key == "Milestone")
            p.Milestone = Integer<uint8_t>(v, key);
        else if (key == "RecordDistance")
            p.RecordDistance = Integer<int32_t>(v, key);
        else if (key == "SpiderMenuChecked")
            p.SpiderMenuChecked = Flag(v, key);
        else if (key == "IntroPlayed")
            p.IntroPlayed = Flag(v, key);
        else if (key == "TutorialCompleted")
            p.TutorialCompleted = Flag(v, key);
        else if (key == "VideoWatched")
            p.VideoWatched = Flag(v, key);
        else if (key == "OwnAds") {
            if (!v.is_array()) Bad(key, "expected a list of bytes");
            for (const auto& e : v) p.OwnAds.push_back(Integer<uint8_t>(e, key));
        } else if (key == "SelectedSpider")
            p.SelectedSpider = Parse(kSpiders, v, key);
        else if (key == "SelectedAccessory")
            p.SelectedAccessory = Integer<uint8_t>(v, key);
        else
            Bad(key, "no such field");
    }
    return p;
}

}  // namespace Wispmarsh::PlayerDataJson
