/*
 * Produces repeatable pseudo-random numbers and maps them to integer and float ranges. Each draw,
 * whatever its type, advances the one generator inside a RandomSource, so a replay needs the same
 * calls in the same order as well as the same seed. Random forwards to a single shared source that
 * takes its first seed from the clocks.
 */
#include "engine/platform/Random.h"

#include <algorithm>
#include <chrono>

namespace Engine {

Pcg32::Pcg32(std::uint64_t seed, std::uint64_t stream) {
    // The increment must be odd for the generator to run through all 2^64 states, hence the forced
    // low bit.
    _increment = (stream << 1u) | 1u;
    Next();
    _state += seed;
    Next();
}

std::uint32_t Pcg32::Next() {
    std::uint64_t old = _state;
    _state = old * 6364136223846793005ULL + _increment;
    auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rotation = static_cast<std::uint32_t>(old >> 59u);
    // The mask keeps the left shift at 0 when rotation is 0; a shift by 32 would be undefined.
    return (xorShifted >> rotation) | (xorShifted << ((0u - rotation) & 31u));
}

// With bound 3 the threshold is 2^32 mod 3 = 1, so only r = 0 is redrawn and the 4294967295 values
// left divide evenly by 3.
std::uint32_t Pcg32::NextBounded(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Values below 2^32 mod bound would make the low results more likely; draw again instead.
    std::uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        std::uint32_t r = Next();
        if (r >= threshold) return r % bound;
    }
}

void RandomSource::Seed(std::uint64_t seed) {
    _seed = seed;
    _generator = Pcg32(seed);
}

int RandomSource::Range(int min, int maxInclusive) {
    if (min > maxInclusive) std::swap(min, maxInclusive);
    std::int64_t span = static_cast<std::int64_t>(maxInclusive) - min + 1;
    // The full int range has a span of 2^32, which would become 0 as a 32-bit bound, so a raw draw
    // is used.
    if (span > 0xFFFFFFFFLL) return static_cast<int>(static_cast<std::int32_t>(_generator.Next()));
    return static_cast<int>(
        min + static_cast<std::int64_t>(_generator.NextBounded(static_cast<std::uint32_t>(span))));
}

float RandomSource::Range(float min, float max) {
    // In double, so that the width of a range as wide as the float type does not overflow.
    double r = static_cast<double>(min) + (static_cast<double>(max) - static_cast<double>(min)) * Value();
    float lo = std::min(min, max), hi = std::max(min, max);
    // Narrowing to float can round just past an end, so the result is clamped.
    return std::clamp(static_cast<float>(r), lo, hi);
}

float RandomSource::Value() {
    // The top 24 bits fit a float exactly; the largest result is 16777215/16777216, still below 1.
    return static_cast<float>(_generator.Next() >> 8) * (1.0f / 16777216.0f);
}

RandomSource& Random::Source() {
    static RandomSource source(ClockSeed());
    return source;
}

void Random::Seed(std::uint64_t seed) {
    Source().Seed(seed);
}
std::uint64_t Random::CurrentSeed() {
    return Source().CurrentSeed();
}
int Random::Range(int min, int maxInclusive) {
    return Source().Range(min, maxInclusive);
}
float Random::Range(float min, float max) {
    return Source().Range(min, max);
}
float Random::Value() {
    return Source().Value();
}

std::uint64_t ClockSeed() {
    auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    auto steady = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64 finaliser
    std::uint64_t z = wall ^ (steady << 1u) ^ 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30u)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27u)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31u);
}

}  // namespace Engine
