// Splitting a counted total into the end screen's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "screens/CollectionSteps.h"

using Wispmarsh::SplitIntoSteps;

namespace {

// The parentheses matter: braces would make a vector of the two numbers instead of `times` copies
// of `value`.
std::vector<int> Repeat(int value, int times) {
    return std::vector<int>(static_cast<std::size_t>(times), value);
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CollectionSteps, SplitsAsTheCountShowsThem) {
    struct Row {
        int total, cycles;
        std::vector<int> steps;
    };
    // 1234 over 20 is 61 with 14 left over, so the first 14 steps carry one more: 14 * 62 + 6 * 61
    // = 1234. Totals below the cycle count give steps of 1, never zeros.
    const Row rows[] = {
        {1234, 20, Join(Repeat(62, 14), Repeat(61, 6))},
        {7, 20, Repeat(1, 7)},  // a distance of 7.9 counts 7
        {20, 20, Repeat(1, 20)},
        {21, 20, Join({2}, Repeat(1, 19))},
        {0, 20, {}},
        {5, 1, {5}},
        {5, 0, {5}},  // at least one step
        {-3, 20, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SplitIntoSteps(row.total, row.cycles), row.steps) << row.total << " in " << row.cycles;
}

TEST(CollectionSteps, StepsSumToTheTotalAndDifferByAtMostOneLargerFirst) {
    for (int cycles : {1, 3, 20}) {
        for (int total = 0; total <= 200; ++total) {
            std::vector<int> steps = SplitIntoSteps(total, cycles);
            ASSERT_EQ(std::accumulate(steps.begin(), steps.end(), 0), total);
            ASSERT_LE(steps.size(), static_cast<std::size_t>(std::max(cycles, 1)));
            // A total of 0 has no steps, and front() and back() need at least one.
            if (steps.empty()) continue;
            // Sorted when read from the back means never increasing from the front, so the larger
            // steps come first.
            ASSERT_TRUE(std::is_sorted(steps.rbegin(), steps.rend()));
            ASSERT_LE(steps.front() - steps.back(), 1);
        }
    }
}

}  // namespace
