/*
 * Sorts a copy of the figures once and picks the spread from it by position, so each number
 * printed is one of the given values and never an average of two.
 */
#include "gameplay/autoplay/RunSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Wispmarsh {

float RunSpread::Percentile(const std::vector<float>& sorted, float percent) {
    if (sorted.empty()) return 0;
    const auto n = static_cast<double>(sorted.size());
    // The rank counts from 1: for 5 values, 50 percent gives ceil(2.5) = 3, which is index 2. Zero
    // percent gives rank 0, which the clamp below lifts to 1 so that the subtraction cannot wrap.
    const auto rank = static_cast<std::size_t>(std::ceil(std::clamp(percent, 0.0f, 100.0f) / 100.0 * n));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

RunSpread RunSpread::Of(std::vector<float> values) {
    RunSpread s;
    s.count = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    s.median = Percentile(values, 50);
    s.p90 = Percentile(values, 90);
    return s;
}

std::string RunSpread::Describe(int decimals) const {
    std::string out;
    char number[64];
    for (const auto& [name, value] :
         {std::pair{"min", min}, {"median", median}, {"p90", p90}, {"max", max}}) {
        std::snprintf(number, sizeof number, "%.*f", decimals, static_cast<double>(value));
        if (!out.empty()) out += "  ";
        out += std::string(name) + " " + number;
    }
    return out;
}

}  // namespace Wispmarsh
