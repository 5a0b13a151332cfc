// RunSpread: how a set of runs spread out - the smallest, the median, the 90th percentile and the
// largest of a figure (distance, flies) - as the sim prints it per spider type.
//
//   RunSpread d = RunSpread::Of(distances);   // nearest-rank percentiles; all 0 for no runs
//   std::printf("%s\n", d.Describe().c_str());   // "min 12  median 340  p90 910  max 1400"
#pragma once

#include <string>
#include <vector>

namespace Wispmarsh {

struct RunSpread {
    float min = 0;
    float median = 0;
    float p90 = 0;
    float max = 0;
    std::size_t count = 0;

    static RunSpread Of(std::vector<float> values);
    // The value at or below which `percent` of the values lie (nearest rank); 0 for no values.
    static float Percentile(const std::vector<float>& sorted, float percent);
    std::string Describe(int decimals = 0) const;
};

}  // namespace Wispmarsh
