#include "online/RankingWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Wispmarsh {

int FirstVisibleRow(float contentOffsetY, const RankingMetrics& metrics) {
    if (!(metrics.itemHeight > 0)) return 0;
    const double row =
        std::floor((static_cast<double>(contentOffsetY) - metrics.padding) / metrics.itemHeight);
    // A content offset is never this far out; the clamp keeps a broken one from overflowing.
    constexpr double limit = 1 << 28;
    return static_cast<int>(std::fmax(-limit, std::fmin(limit, row)));
}

float RowY(int rank, const RankingMetrics& metrics) {
    return metrics.itemHeight * static_cast<float>(1 - rank) - metrics.padding;
}

std::vector<int> Recycle(std::vector<RankingSlot>& slots, int first, const RankingMetrics& metrics) {
    std::vector<int> moved;
    const int64_t low = static_cast<int64_t>(first) + 1;
    const int64_t high = low + metrics.itemsOnScreen;
    // Each move takes the list one rank towards the window, so a jump of J rows costs about J
    // moves; the bound only guards against a window the slots could never fill.
    int64_t distance = 0;
    for (const RankingSlot& slot : slots)
        distance = std::max({distance, low - slot.rank, static_cast<int64_t>(slot.rank) - high});
    const int64_t bound = distance + static_cast<int64_t>(slots.size()) * 2 + 8;
    size_t i = 0;
    for (int64_t steps = 0; i < slots.size() && steps < bound; ++steps) {
        const int rank = slots[i].rank;
        if (rank >= low && rank <= high) {
            ++i;
            continue;
        }
        // Placed against the end it goes to, as that end stood before the move (itself, maybe).
        RankingSlot slot = slots[i];
        if (rank > high) {
            slot.y = slots.front().y + metrics.itemHeight;
            slot.rank = slots.front().rank - 1;
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
            slots.insert(slots.begin(), slot);
        } else {
            slot.y = slots.back().y - metrics.itemHeight;
            slot.rank = slots.back().rank + 1;
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
            slots.push_back(slot);
        }
        moved.push_back(slot.entry);
    }
    return moved;
}

}  // namespace Wispmarsh
