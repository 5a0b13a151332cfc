/*
 * Splits a total into near-equal counting steps by integer division, handing out the remainder
 * from the front.
 */
#include "screens/CollectionSteps.h"

#include <algorithm>

namespace Wispmarsh {

std::vector<int> SplitIntoSteps(int total, int cycles) {
    total = std::max(total, 0);
    cycles = std::max(cycles, 1);
    if (cycles >= total) return std::vector<int>(static_cast<std::size_t>(total), 1);
    std::vector<int> steps(static_cast<std::size_t>(cycles), total / cycles);
    // For 1234 and 20: 1234 - 20 * 61 = 14.
    const int remainder = total - cycles * (total / cycles);
    for (int i = 0; i < remainder; ++i) ++steps[static_cast<std::size_t>(i)];
    return steps;
}

}  // namespace Wispmarsh
