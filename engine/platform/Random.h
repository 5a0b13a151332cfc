// Random: the one seedable random source for every gameplay draw, so a seeded run replays exactly.
//
// The generator is PCG32 (XSH RR, 64-bit state) with our own mapping to ranges, so a seed gives the
// same draws with every compiler and standard library (std::uniform_*_distribution does not).
// Random is the process-wide source, seeded from the clock until Seed() is called; RandomSource is
// the same thing as a value, for a subsystem that wants a stream of its own. Main thread only.
//
//   Engine::Random::Seed(1234);
//   int kind = Engine::Random::Range(0, 2);          // 0, 1 or 2
//   float x = Engine::Random::Range(-1.0f, 1.0f);    // within [-1, 1]
#pragma once

#include <cstdint>

namespace Engine {

class Pcg32 {
public:
    static constexpr std::uint64_t kDefaultStream = 0xda3e39cb94b95bdbULL;

    explicit Pcg32(std::uint64_t seed = 0x853c49e6748fea9bULL, std::uint64_t stream = kDefaultStream);
    std::uint32_t Next();
    // Uniform in [0, bound), without modulo bias; bound 0 gives 0.
    std::uint32_t NextBounded(std::uint32_t bound);

private:
    std::uint64_t _state = 0;
    std::uint64_t _increment = 0;
};

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed) { Seed(seed); }

    void Seed(std::uint64_t seed);
    std::uint64_t CurrentSeed() const { return _seed; }
    // Uniform over [min, maxInclusive]; the ends are swapped if given in the wrong order.
    int Range(int min, int maxInclusive);
    // Uniform between the two ends, never outside them (either order).
    float Range(float min, float max);
    // Uniform in [0, 1), a multiple of 2^-24.
    float Value();
    std::uint32_t NextUInt32() { return _generator.Next(); }

private:
    Pcg32 _generator;
    std::uint64_t _seed = 0;
};

class Random {
public:
    static void Seed(std::uint64_t seed);
    // The seed in use (the clock seed until Seed() is called): log it to replay a run.
    static std::uint64_t CurrentSeed();
    static int Range(int min, int maxInclusive);
    static float Range(float min, float max);
    static float Value();
    static RandomSource& Source();
};

// A seed from the wall and steady clocks, mixed so that close start times give unrelated seeds.
std::uint64_t ClockSeed();

}  // namespace Engine
