/*
 * Decides which parts of a player record sent by a client reach the stored one. MergeClientRecord
 * goes through the sent record field by field, writes what passes its check into stored and
 * collects the names of the rest, asking IsValidPlayerName and IsKnownCountry about the two texts.
 * The merge takes XP from 0 up, even when lower than the stored one, so IsStaleRecord has to be
 * asked before it, while stored still has its old XP.
 */
#include "server/RecordRules.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "net/Vantorel.Serialization/Utf8.h"

namespace Wispmarsh::Server {
namespace {

namespace Utf8 = Vantorel::Serialization::Utf8;

// ISO 3166-1 alpha-2, sorted: the keys of the game's country table.
constexpr std::array<std::string_view, 249> CountryCodes = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ", "BA",
    "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR", "BS", "BT", "BV",
    "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CU",
    "CV", "CW", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES",
    "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM",
    "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "ID", "IE",
    "IL", "IM", "IN", "IO", "IQ", "IR", "IS", "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM",
    "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY",
    "MA", "MC", "MD", "ME", "MF", "MG", "MH", "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT",
    "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU",
    "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA",
    "RE", "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM",
    "SN", "SO", "SR", "SS", "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL",
    "TM", "TN", "TO", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE",
    "VG", "VI", "VN", "VU", "WF", "WS", "YE", "YT", "ZA", "ZM", "ZW",
};

}  // namespace

// The binary search works only while the table stays sorted. Case counts: "DE" is found, "de" is
// not, and neither is the world leaderboard's "XX".
bool IsKnownCountry(std::string_view code) {
    return code.size() == 2 && std::binary_search(CountryCodes.begin(), CountryCodes.end(), code);
}

// An empty name never enters the loop and is valid.
bool IsValidPlayerName(std::string_view name) {
    size_t i = 0;
    int count = 0;
    while (i < name.size()) {
        const auto [cp, length] = Utf8::Decode(name, i);
        // Must come before the step forward: a zero length would leave i where it is and the loop
        // would not end.
        if (length == 0) {
            return false;
        }
        i += length;
        // Control characters, the replacement mark of broken input and invisible format marks
        // have no place in a name shown on a leaderboard.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD || (cp >= 0x200B && cp <= 0x200F) ||
            (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF) {
            return false;
        }
        // Characters as the game counts them: UTF-16 units.
        count += cp >= 0x10000 ? 2 : 1;
        // Seven emoji and one letter count 7 * 2 + 1 = 15 and pass; eight emoji count 16 and fail.
        if (count > MaxPlayerNameLength) {
            return false;
        }
    }
    return true;
}

// With 500 XP stored, 499 is stale but 500 is not, so the same record may be sent twice. A
// negative XP is not stale either: the merge rejects that field alone.
bool IsStaleRecord(const PlayerData& stored, const PlayerData& sent) {
    return sent.Xp >= 0 && sent.Xp < stored.Xp;
}

// Changes stored as it goes; a rejected field keeps its old value. Spiders and Accessories must be
// merged before the two selections, which are checked against them.
std::vector<std::string> MergeClientRecord(PlayerData& stored, const PlayerData& sent) {
    std::vector<std::string> rejected;
    // The value is unsigned, so only the upper limit needs a test: 10 is taken, 11 is rejected.
    auto level = [&](uint8_t& target, uint8_t value, const char* field) {
        if (value <= MaxUpgradeLevel) {
            target = value;
        } else {
            rejected.emplace_back(field);
        }
    };
    if (sent.Xp >= 0) {
        stored.Xp = sent.Xp;
    } else {
        rejected.emplace_back("Xp");
    }
    if (sent.RecordDistance >= 0) {
        stored.RecordDistance = sent.RecordDistance;
    } else {
        rejected.emplace_back("RecordDistance");
    }
    level(stored.MaximumEnergy, sent.MaximumEnergy, "MaximumEnergy");
    level(stored.SwingPower, sent.SwingPower, "SwingPower");
    level(stored.FlyEnergyBoost, sent.FlyEnergyBoost, "FlyEnergyBoost");
    level(stored.RestorationRate, sent.RestorationRate, "RestorationRate");
    level(stored.AutoTarget, sent.AutoTarget, "AutoTarget");
    // The five bits make 31. A value of 33 has bit 32 outside them and is rejected whole; its
    // valid bit 1 is not taken.
    if ((sent.Spiders & ~AllSpiderBits) == 0) {
        stored.Spiders = sent.Spiders;
    } else {
        rejected.emplace_back("Spiders");
    }
    // The list is taken whole or not at all. An enum can hold numbers without a name, so each
    // entry is compared with the three known ones.
    const bool accessoriesValid =
        !sent.Accessories.empty() && sent.Accessories.size() <= MaxAccessories &&
        std::all_of(sent.Accessories.begin(), sent.Accessories.end(), [](AccessoryStatus status) {
            return status == AccessoryStatus::NotAvailable || status == AccessoryStatus::New ||
                   status == AccessoryStatus::Checked;
        });
    if (accessoriesValid) {
        stored.Accessories = sent.Accessories;
    } else {
        rejected.emplace_back("Accessories");
    }
    stored.Milestone = sent.Milestone;
    stored.SpiderMenuChecked = sent.SpiderMenuChecked;
    stored.IntroPlayed = sent.IntroPlayed;
    stored.TutorialCompleted = sent.TutorialCompleted;
    stored.VideoWatched = sent.VideoWatched;
    if (sent.OwnAds.size() <= MaxOwnAds) {
        stored.OwnAds = sent.OwnAds;
    } else {
        rejected.emplace_back("OwnAds");
    }
    // Checked against the merged set, so a spider unlocked in the same record may be selected.
    const auto spider = static_cast<int32_t>(sent.SelectedSpider);
    // Zero or exactly one known bit: 8 & 7 is 0, but 6 & 5 is 4. The mask test comes first and
    // stops negative numbers, so spider - 1 cannot overflow.
    const bool spiderKnown =
        spider == 0 || ((spider & AllSpiderBits) == spider && (spider & (spider - 1)) == 0);
    // If Spiders was rejected above, this tests the set stored before.
    if (spiderKnown && (spider == 0 || (stored.Spiders & spider) != 0)) {
        stored.SelectedSpider = sent.SelectedSpider;
    } else {
        rejected.emplace_back("SelectedSpider");
    }
    // The index is compared with the size before it is used, and with the list as merged, which is
    // the old one if the sent list was rejected.
    if (sent.SelectedAccessory < stored.Accessories.size() &&
        stored.Accessories[sent.SelectedAccessory] != AccessoryStatus::NotAvailable) {
        stored.SelectedAccessory = sent.SelectedAccessory;
    } else {
        rejected.emplace_back("SelectedAccessory");
    }
    if (!IsValidPlayerName(sent.Name)) {
        rejected.emplace_back("Name");
    } else if (!sent.Name.empty()) {
        // A game without a name or location of its own (a new device before the leaderboards
        // screen) sends none; that keeps the stored one.
        stored.Name = sent.Name;
    }
    // An empty code fails the look-up too, but is not reported as rejected.
    if (IsKnownCountry(sent.CountryCode)) {
        stored.CountryCode = sent.CountryCode;
    } else if (!sent.CountryCode.empty()) {
        rejected.emplace_back("CountryCode");
    }
    return rejected;
}

}  // namespace Wispmarsh::Server
