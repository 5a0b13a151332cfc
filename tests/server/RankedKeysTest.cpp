#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <set>

#include "server/RankedKeys.h"

namespace Wispmarsh::Server {
namespace {

// Random inserts and erases (many of them repeats or misses) against an ordered set, with block
// sizes small enough that blocks split, empty and merge all the time.
TEST(RankedKeys, AnswersLikeAnOrderedSetThroughSplitsAndMerges) {
    for (const size_t blockSize : {2, 3, 8, 512}) {
        SCOPED_TRACE(blockSize);
        RankedKeys keys(blockSize);
        std::set<RankedKeys::Key> reference;
        std::mt19937 random(static_cast<uint32_t>(blockSize));
        std::uniform_int_distribution<int32_t> value(-40, 40);
        for (int step = 0; step < 20000; ++step) {
            const RankedKeys::Key key{value(random), value(random)};
            // Phases of mostly adding and mostly removing, so the set grows and shrinks.
            const bool adding = (step / 2000) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
            if (adding) {
                ASSERT_EQ(keys.Insert(key), reference.insert(key).second) << step;
            } else {
                ASSERT_EQ(keys.Erase(key), reference.erase(key) == 1) << step;
            }
            ASSERT_EQ(keys.Size(), reference.size()) << step;
            const RankedKeys::Key probe{value(random), step % 7 == 0 ? INT_MIN : value(random)};
            ASSERT_EQ(keys.CountBelow(probe),
                      static_cast<size_t>(std::distance(reference.begin(), reference.lower_bound(probe))))
                << step;
        }
        std::vector<RankedKeys::Key> inOrder;
        keys.ForEach([&](const RankedKeys::Key& k) {
            inOrder.push_back(k);
            return true;
        });
        EXPECT_EQ(inOrder, std::vector<RankedKeys::Key>(reference.begin(), reference.end()));
        EXPECT_EQ(keys.CountBelow({INT_MAX, INT_MAX}), reference.size());
        EXPECT_EQ(keys.CountBelow({INT_MIN, INT_MIN}), 0u);
    }
}

TEST(RankedKeys, ForEachStopsWhenAsked) {
    RankedKeys keys(4);
    for (int32_t i = 0; i < 50; ++i) {
        keys.Insert({i, 0});
    }
    std::vector<int32_t> seen;
    keys.ForEach([&](const RankedKeys::Key& k) {
        seen.push_back(k.first);
        return seen.size() < 10;
    });
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.back(), 9);
    RankedKeys empty;
    EXPECT_EQ(empty.CountBelow({0, 0}), 0u);
    EXPECT_FALSE(empty.Erase({0, 0}));
}

}  // namespace
}  // namespace Wispmarsh::Server
