/*
 * Reads progress from the preference store into a player record. Available tells whether there is
 * anything to import, and Apply does the work. The record must be freshly initialised, because
 * Milestone and Spiders are added to rather than set, and a distance, date or accessory entry that
 * is not taken over keeps the value it already had.
 */
#include "player/LegacyImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Wispmarsh::LegacyImport {

namespace {

using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::DateTimeKind;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;
namespace Keys = PreferenceKeys;

std::string Indexed(std::string_view key, std::size_t index) {
    return std::string(key) + std::to_string(index);
}

// Converting a float outside the int32_t range is undefined in C++, so the value is clamped as a
// double first: 12.9 gives 12, 3e9 gives 2147483647 and NaN gives 0.
int32_t Truncate(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double t = std::trunc(static_cast<double>(value));
    return static_cast<int32_t>(std::clamp(t, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Clamping comes before the narrowing, so a stored 260 gives 10 instead of wrapping to 4.
uint8_t Level(const Engine::PreferenceStore& prefs, std::string_view key) {
    return static_cast<uint8_t>(std::clamp(prefs.GetInt(key), 0, 10));
}

}  // namespace

bool Available(const Engine::PreferenceStore& prefs) {
    return prefs.GetInt(Keys::playerDataSaved) != 0;
}

void Apply(Vantorel::Wispmarsh::Common::DTOs::PlayerData& p, const Engine::PreferenceStore& prefs,
           std::size_t accessoryCount, std::size_t milestoneCount) {
    p.Xp = Truncate(prefs.GetFloat(Keys::playerXP));
    p.AutoTarget = Level(prefs, Keys::autoTarget);
    p.SwingPower = Level(prefs, Keys::swingPower);
    p.MaximumEnergy = Level(prefs, Keys::maximumEnergy);
    p.RestorationRate = Level(prefs, Keys::restorationRate);
    p.FlyEnergyBoost = Level(prefs, Keys::flyEnergyBoost);
    p.TutorialCompleted = prefs.GetInt(Keys::tutorialPlayed) == 1;
    // The earlier scheme wrote bogus record distances of 8000 and more; those are not imported.
    if (const float distance = prefs.GetFloat(Keys::recordDistance); distance < 8000.0f) {
        p.RecordDistance = Truncate(distance);
    }
    p.IntroPlayed = prefs.GetInt(Keys::introPlayed) == 1;

    const std::string lastPlayed = prefs.GetString(Keys::lastPlayed);
    int64_t ticks = 0;
    const auto [end, ec] = std::from_chars(lastPlayed.data(), lastPlayed.data() + lastPlayed.size(), ticks);
    // The whole text must be one number: "123x" stops before its end and leaves LastLoginDate
    // alone.
    if (!lastPlayed.empty() && ec == std::errc() && end == lastPlayed.data() + lastPlayed.size() &&
        DateTime::IsValidTicks(ticks)) {
        p.LastLoginDate = DateTime(ticks, DateTimeKind::Utc);
    }

    const std::size_t entries = std::min(accessoryCount, p.Accessories.size());
    // Entry 0 is left as the record had it; only later entries are imported.
    for (std::size_t i = 1; i < entries; ++i) {
        if (prefs.GetInt(Indexed(Keys::avaliableAccessories, i)) > 0) {
            p.Accessories[i] = AccessoryStatus::Checked;
        }
    }
    // This pass runs second, so an accessory flagged under both keys ends as New.
    for (std::size_t i = 1; i < entries; ++i) {
        if (prefs.GetInt(Indexed(Keys::newAccessories, i)) > 0) {
            p.Accessories[i] = AccessoryStatus::New;
        }
    }
    const int32_t selected = prefs.GetInt(Keys::selectedAccessory);
    p.SelectedAccessory =
        selected >= 0 && static_cast<std::size_t>(selected) < std::max<std::size_t>(accessoryCount, 1)
            ? static_cast<uint8_t>(selected)
            : 0;

    // Counting stops at the first zero, so stored values 5, 7, 0, 9 add 2 to Milestone.
    for (std::size_t i = 0; i < milestoneCount && i < 255; ++i) {
        if (prefs.GetFloat(Indexed(Keys::milestones, i)) == 0.0f) {
            break;
        }
        ++p.Milestone;
    }
    p.SpiderMenuChecked = prefs.GetInt(Keys::spiderMenuChecked) == 1;

    const std::string active = prefs.GetString(Keys::activeSpiders, "0000");
    // Character i stands for bit i: "1010" adds 1 and 4, giving 5. Characters missing from a short
    // text count as not active.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < active.size() && active[i] == '1') {
            p.Spiders += 1 << i;
        }
    }
    switch (prefs.GetInt(Keys::selectedSpider)) {
        case 1:
            p.SelectedSpider = SpiderType::Friendly;
            break;
        case 2:
            p.SelectedSpider = SpiderType::Catchy;
            break;
        case 3:
            p.SelectedSpider = SpiderType::Challenge;
            break;
        case 4:
            p.SelectedSpider = SpiderType::King;
            break;
        default:
            p.SelectedSpider = SpiderType::Vanilla;
            break;
    }
}

}  // namespace Wispmarsh::LegacyImport
