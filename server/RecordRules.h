// RecordRules: what the server accepts from a client. A record a client sends is never taken
// whole: its server-kept fields (id, dates, login figures) are ignored, and every other field
// is taken only when it is valid, so one bad field does not cost the player the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace Wispmarsh::Server {

using PlayerData = Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using AccessoryStatus = Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

constexpr int MaxPlayerNameLength = 15;
constexpr uint8_t MaxUpgradeLevel = 10;
constexpr int32_t AllSpiderBits = 1 | 2 | 4 | 8 | 16;
constexpr size_t MaxAccessories = 64;
constexpr size_t MaxOwnAds = 64;
// The world leaderboard's country code; no player lives there.
constexpr std::string_view WorldCountry = "XX";

// A two-letter key of the country table.
bool IsKnownCountry(std::string_view code);
// At most 15 characters of printable text, well-formed UTF-8; empty is allowed (no name).
bool IsValidPlayerName(std::string_view name);
// Copies the valid client-owned fields of sent into stored; returns the names of the rejected ones.
// An empty name or country is no change: the stored one stays.
std::vector<std::string> MergeClientRecord(PlayerData& stored, const PlayerData& sent);
// A game's record with less XP than the stored one was played on a copy that missed later
// progress (XP never goes down): taking it would undo that progress. The game itself keeps the
// record with more XP when the two meet, so the stored one stays whole.
bool IsStaleRecord(const PlayerData& stored, const PlayerData& sent);

}  // namespace Wispmarsh::Server
