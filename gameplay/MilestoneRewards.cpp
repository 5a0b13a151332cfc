/*
 * Works out which milestones a run newly reached and draws an accessory and a congratulation for
 * them. RewardPool turns the status list and the accessory table into candidates, and
 * ChooseRewardAccessory draws one index from those. The only state changed is the caller's
 * milestone count and the random source.
 */
#include "gameplay/MilestoneRewards.h"

#include <array>
#include <limits>

#include "shell/Models.h"

namespace Wispmarsh {

std::vector<int> CollectReachedMilestones(const std::vector<float>& milestones, float distanceMade,
                                          std::uint8_t& milestoneCount) {
    std::vector<int> reached;
    // The record counts milestones in one byte: a longer list cannot be counted beyond it.
    const std::size_t countable =
        std::min<std::size_t>(milestones.size(), std::numeric_limits<std::uint8_t>::max());
    for (std::size_t i = 0; i < countable; ++i) {
        if (milestones[i] > distanceMade) break;
        // With milestones 100, 200, 300, 400, a distance of 350 and a count of 2, the first two
        // are skipped, index 2 is reported and the count becomes 3, then 400 ends the walk.
        if (i >= milestoneCount) {
            milestoneCount = static_cast<std::uint8_t>(i + 1);
            reached.push_back(static_cast<int>(i));
        }
    }
    return reached;
}

std::vector<RewardCandidate> RewardPool(const std::vector<AccessoryStatus>& statuses,
                                        const std::vector<const AccessorieMasterData*>& table) {
    std::vector<RewardCandidate> pool;
    for (std::size_t i = 1; i < table.size(); ++i) {
        RewardCandidate c;
        c.index = static_cast<int>(i);
        c.available = i < statuses.size() && statuses[i] != AccessoryStatus::NotAvailable;
        // A null entry stays in the pool with a sum of 0, so it can be drawn only by the
        // fallbacks.
        if (const AccessorieMasterData* entry = table[i])
            for (std::size_t a = 0; a < AccessorieMasterData::kAttributeCount; ++a)
                c.bonusSum += entry->AttributeBonus(a);
        pool.push_back(c);
    }
    return pool;
}

int ChooseRewardAccessory(const std::vector<RewardCandidate>& pool, Engine::RandomSource& random) {
    if (pool.empty()) return -1;
    std::array<std::vector<int>, 3> bySum;  // bonus sums 1, 2, 3
    std::vector<int> notAvailable;
    for (const RewardCandidate& c : pool) {
        if (c.available) continue;
        notAvailable.push_back(c.index);
        if (c.bonusSum >= 1 && c.bonusSum <= 3)
            bySum[static_cast<std::size_t>(c.bonusSum - 1)].push_back(c.index);
    }
    // Nothing is missing, so the draw runs over the whole pool.
    if (notAvailable.empty())
        return pool[static_cast<std::size_t>(random.Range(0, int(pool.size()) - 1))].index;

    const int r = random.Range(1, 10);
    // The entries are positions in bySum, one below the bonus sum: r = 8 tries sum 2, then 1, then
    // 3.
    std::array<int, 3> order = r <= 6   ? std::array<int, 3>{0, 1, 2}
                               : r <= 9 ? std::array<int, 3>{1, 0, 2}
                                        : std::array<int, 3>{2, 0, 1};
    for (int list : order) {
        const auto& candidates = bySum[static_cast<std::size_t>(list)];
        if (!candidates.empty())
            return candidates[static_cast<std::size_t>(random.Range(0, int(candidates.size()) - 1))];
    }
    // No accessory with a bonus sum of 1 to 3 is left: any one still missing is handed out, so the
    // reward is never lost to an unusual table.
    return notAvailable[static_cast<std::size_t>(random.Range(0, int(notAvailable.size()) - 1))];
}

std::string_view ChooseCongratulationKey(Engine::RandomSource& random) {
    constexpr int count = static_cast<int>(std::size(kCongratulationKeys));
    return kCongratulationKeys[random.Range(0, count - 1)];
}

}  // namespace Wispmarsh
