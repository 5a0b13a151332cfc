/*
 * Checks the random generator against known output, then the ranges, repeatability and spread of
 * the draws built on it. Each RandomSource has its own state and moves on with every draw, while
 * the Random functions share one state for the whole process. All seeds are constants, so the
 * statistical checks give the same result in each run and can't fail by chance now and then.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <map>
#include <vector>

#include "engine/platform/Random.h"

using Engine::Pcg32;
using Engine::RandomSource;

namespace {

TEST(RandomTest, GeneratorMatchesThePublishedPcg32Sequence) {
    // First outputs of pcg32 seeded with (42, 54) in the reference implementation.
    Pcg32 generator(42u, 54u);
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (std::uint32_t value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(RandomTest, SameSeedGivesSameDrawsDifferentSeedDoesNot) {
    // The three kinds of draw are mixed in a fixed order, so the lists match only if each kind
    // takes the same amount from the generator every time. Integers from -5 to 5 fit a float
    // exactly.
    auto draws = [](std::uint64_t seed) {
        RandomSource source(seed);
        std::vector<float> out;
        for (int i = 0; i < 200; ++i) {
            out.push_back(static_cast<float>(source.Range(-5, 5)));
            out.push_back(source.Range(-2.0f, 3.0f));
            out.push_back(source.Value());
        }
        return out;
    };
    EXPECT_EQ(draws(1234), draws(1234));
    EXPECT_NE(draws(1234), draws(1235));

    Engine::Random::Seed(99);
    EXPECT_EQ(Engine::Random::CurrentSeed(), 99u);
    int first = Engine::Random::Range(0, 1000000);
    // Seeding again restarts the shared sequence, so the next draw repeats the first one.
    Engine::Random::Seed(99);
    EXPECT_EQ(Engine::Random::Range(0, 1000000), first);
}

TEST(RandomTest, IntegerRangesReachBothEndsAndNothingOutside) {
    // Both ends are included and may be given in reverse: 5 and 1 mean 1 to 5. Equal ends allow
    // one value, and the last two cases lie at the edges of int.
    struct Case {
        int min, max;
    } cases[] = {{0, 2}, {-3, 3}, {7, 7}, {5, 1}, {INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 2}};
    RandomSource source(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        int lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        std::map<int, int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = source.Range(c.min, c.max);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            ++seen[v];
        }
        // The range -3 to 3 must show 3 - (-3) + 1 = 7 different values. With 2000 draws, missing
        // one is practically impossible.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(hi - lo + 1));
    }
    // The whole int range: no overflow, both signs appear.
    bool negative = false, positive = false;
    // This range has 2^32 values, one more than an unsigned 32-bit number can hold, so its size
    // needs special care.
    for (int i = 0; i < 100; ++i) {
        int v = source.Range(INT_MIN, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(RandomTest, IntegerDrawsAreUniform) {
    RandomSource source(2024);
    constexpr int kDraws = 60000;
    std::vector<int> counts(6);
    for (int i = 0; i < kDraws; ++i) ++counts[source.Range(0, 5)];
    // Chi-square with 5 degrees of freedom; 20.5 is the 0.1% critical value.
    double chi = 0;
    // Each of the six values is expected 10000 times. A count of 10100 adds 100 * 100 / 10000 = 1
    // to the sum.
    for (int c : counts) chi += (c - kDraws / 6.0) * (c - kDraws / 6.0) / (kDraws / 6.0);
    EXPECT_LT(chi, 20.5);
}

TEST(RandomTest, FloatDrawsStayWithinTheirEnds) {
    struct Case {
        float min, max;
    } cases[] = {{0.0f, 1.0f}, {-1.0f, 1.0f},       {3.0f, -2.0f},
                 {1.5f, 1.5f}, {-FLT_MAX, FLT_MAX}, {1e-30f, 2e-30f}};
    RandomSource source(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        float lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        // Both start at the opposite end, so any draw within the range can move them.
        float smallest = hi, largest = lo;
        for (int i = 0; i < 5000; ++i) {
            float v = source.Range(c.min, c.max);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
        // Spread over the range, not stuck at one end.
        if (lo != hi) {
            // The draws must come within one percent of both ends. For -2 to 3 that means one
            // below -1.95 and one above 2.95.
            EXPECT_LT(smallest, lo + (hi - lo) * 0.01f + FLT_MIN);
            EXPECT_GT(largest, hi - (hi - lo) * 0.01f - FLT_MIN);
        }
    }
    // Unlike a float range, which may return its upper end, Value() must stay below 1.
    for (int i = 0; i < 100000; ++i) {
        float v = source.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}

}  // namespace
