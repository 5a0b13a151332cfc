// A console reporter that also remembers each benchmark's time per iteration, so a benchmark's
// main can print ratios between runs of the same binary.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                counters[run.run_name.function_name] = run.counters;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
    double Counter(const std::string& name, const std::string& counter) const {
        auto it = counters.find(name);
        if (it == counters.end()) {
            return 0.0;
        }
        auto c = it->second.find(counter);
        return c == it->second.end() ? 0.0 : static_cast<double>(c->second);
    }
    // Prints how many times faster `fast` is than `slow` (time ratio slow / fast).
    void PrintRatio(const char* label, const std::string& slow, const std::string& fast) const {
        const double s = Time(slow);
        const double f = Time(fast);
        if (s > 0 && f > 0) {
            std::printf("%-58s %8.2fx\n", label, s / f);
        }
    }

    std::map<std::string, double> times;
    std::map<std::string, benchmark::UserCounters> counters;
};
