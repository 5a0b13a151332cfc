// StaticRandom: one pseudo-random generator for the whole process, seeded from the clock when
// first used, shared by all threads under one lock. Ranges follow the usual half-open form:
// Next(max) is in [0, max), Next(min, max) in [min, max), NextDouble in [0, 1).
#pragma once

#include <cstdint>
#include <span>

namespace Vantorel::Wispmarsh::Common::Util {

class StaticRandom {
public:
    // max < 0 throws std::out_of_range; max 0 gives 0.
    static int32_t Next(int32_t maxValue);
    // min > max throws std::out_of_range; min == max gives min.
    static int32_t Next(int32_t minValue, int32_t maxValue);
    static double NextDouble();
    static void NextByte(std::span<uint8_t> buffer);
};

}  // namespace Vantorel::Wispmarsh::Common::Util
