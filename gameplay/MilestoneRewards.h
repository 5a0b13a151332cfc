// MilestoneRewards: which distance milestones a run passed for the first time, and which accessory
// each announcement hands out.
//
//   auto reached = CollectReachedMilestones(GameService::Milestones()->values, distance, data.Milestone);
//   int k = ChooseRewardAccessory(RewardPool(statuses, table), Engine::Random::Source());
//
// The reward prefers small accessories: among those not yet available it draws r in 1..10 and looks
// in the list of bonus sum 1 first for r <= 6, sum 2 first for r = 7..9 and sum 3 first for r = 10,
// falling back in the order of the table below; the accessory is then drawn from the first list that
// is not empty. When every accessory is already available any of them (never index 0) is shown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/platform/Random.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace Wispmarsh {

class AccessorieMasterData;

using AccessoryStatus = Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

// Indices of the milestones passed by distanceMade that the player had not passed before, oldest
// first; milestoneCount (the record's count of milestones ever passed) grows with them. The list
// is ascending, so the walk stops at the first milestone beyond the distance.
std::vector<int> CollectReachedMilestones(const std::vector<float>& milestones, float distanceMade,
                                          std::uint8_t& milestoneCount);

// One accessory of the table as the reward draw sees it.
struct RewardCandidate {
    int index = 0;
    bool available = false;  // status New or Checked
    int bonusSum = 0;        // sum of its attributeBonus entries
};

// The accessories from index 1 upward; a status the record does not hold yet counts as NotAvailable.
std::vector<RewardCandidate> RewardPool(const std::vector<AccessoryStatus>& statuses,
                                        const std::vector<const AccessorieMasterData*>& table);

// The accessory index to hand out, or -1 when the pool is empty. Draws from random only.
int ChooseRewardAccessory(const std::vector<RewardCandidate>& pool, Engine::RandomSource& random);

// The four congratulation keys, one drawn per announcement.
inline constexpr std::string_view kCongratulationKeys[] = {"#Awesome", "#Cool", "#Great", "#Perfect"};
std::string_view ChooseCongratulationKey(Engine::RandomSource& random);

}  // namespace Wispmarsh
