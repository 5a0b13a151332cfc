/*
 * Draws every number from one 64-bit Mersenne Twister, created on first use and guarded by the
 * mutex stored beside it. Arguments are checked and the distributions built before the lock is
 * taken, so it covers only the draw itself.
 */
#include "net/Vantorel.Wispmarsh.Common/StaticRandom.h"

#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>

namespace Vantorel::Wispmarsh::Common::Util {

namespace {

struct Generator {
    std::mutex lock;
    std::mt19937_64 engine{
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
};

Generator& Shared() {
    static Generator generator;
    return generator;
}

}  // namespace

int32_t StaticRandom::Next(int32_t maxValue) {
    // Checked here so that the error names maxValue; the two-argument form would complain about
    // minValue.
    if (maxValue < 0) {
        throw std::out_of_range("StaticRandom.Next: maxValue is negative");
    }
    return Next(0, maxValue);
}

int32_t StaticRandom::Next(int32_t minValue, int32_t maxValue) {
    if (minValue > maxValue) {
        throw std::out_of_range("StaticRandom.Next: minValue is greater than maxValue");
    }
    // An empty range must not reach the distribution, whose lower bound may not exceed its upper
    // one.
    if (minValue == maxValue) {
        return minValue;
    }
    // Both bounds are inclusive, hence the minus 1: Next(5, 8) gives 5, 6 or 7.
    std::uniform_int_distribution<int64_t> range(minValue, static_cast<int64_t>(maxValue) - 1);
    auto& g = Shared();
    std::lock_guard guard(g.lock);
    return static_cast<int32_t>(range(g.engine));
}

double StaticRandom::NextDouble() {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto& g = Shared();
    std::lock_guard guard(g.lock);
    return unit(g.engine);
}

void StaticRandom::NextByte(std::span<uint8_t> buffer) {
    auto& g = Shared();
    std::lock_guard guard(g.lock);
    // Each 64-bit draw fills up to eight bytes, lowest byte first. A 10-byte buffer takes two
    // draws and uses two bytes of the second.
    for (size_t i = 0; i < buffer.size(); i += 8) {
        uint64_t word = g.engine();
        for (size_t k = i; k < buffer.size() && k < i + 8; ++k, word >>= 8) {
            buffer[k] = static_cast<uint8_t>(word);
        }
    }
}

}  // namespace Vantorel::Wispmarsh::Common::Util
