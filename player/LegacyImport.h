// The preference keys the game uses, and the one-time import of a player's progress from the
// keys of the earlier storage scheme (which the game reads but never writes or deletes).
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/platform/PreferenceStore.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace Wispmarsh {

namespace PreferenceKeys {
inline constexpr std::string_view deaths = "deaths";
inline constexpr std::string_view language = "language";
// Earlier scheme.
inline constexpr std::string_view playerDataSaved = "playerDataSaved";
inline constexpr std::string_view playerXP = "playerXP";
inline constexpr std::string_view autoTarget = "autoTarget";
inline constexpr std::string_view swingPower = "swingPower";
inline constexpr std::string_view maximumEnergy = "maximumEnergy";
inline constexpr std::string_view restorationRate = "restorationRate";
inline constexpr std::string_view flyEnergyBoost = "flyEnergyBoost";
inline constexpr std::string_view tutorialPlayed = "tutorialPlayed";
inline constexpr std::string_view recordDistance = "recordDistance";
inline constexpr std::string_view introPlayed = "introPlayed";
inline constexpr std::string_view lastPlayed = "lastPlayed";
inline constexpr std::string_view avaliableAccessories = "avaliableAccessories";  // + index
inline constexpr std::string_view newAccessories = "newAccessories";              // + index
inline constexpr std::string_view selectedAccessory = "selectedAccessory";
inline constexpr std::string_view milestones = "milestones";  // + index
inline constexpr std::string_view spiderMenuChecked = "spiderMenuChecked";
inline constexpr std::string_view activeSpiders = "activeSpiders";
inline constexpr std::string_view selectedSpider = "selectedSpider";
}  // namespace PreferenceKeys

namespace LegacyImport {

// True when the earlier scheme holds a player's progress.
bool Available(const Engine::PreferenceStore& prefs);

// Fills a new record from the earlier keys. accessoryCount is the size of the accessory table
// (the record's Accessories must already hold that many entries), milestoneCount the number of
// distance milestones. Values the record cannot hold are mended rather than wrapped: upgrade
// levels are kept within 0..10, an accessory index outside the table selects none, and an XP
// float outside the 32-bit range is clamped.
void Apply(Vantorel::Wispmarsh::Common::DTOs::PlayerData& record, const Engine::PreferenceStore& prefs,
           std::size_t accessoryCount, std::size_t milestoneCount);

}  // namespace LegacyImport

}  // namespace Wispmarsh
