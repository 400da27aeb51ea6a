// What every benchmark shares: the smoke run of CI and the comparison with a standard tool.
//
// A smoke run (VELTRIX_BENCH_SMOKE=1) works on a small input and runs each benchmark once, only
// to show that the benchmark still runs; its figures mean nothing and nothing checks them.
//
// A comparison times our code and the standard tool alternately, round after round in the same
// run, and prints the ratio of each round as min/median/max with its target and whether the
// median meets it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace veltrixbench {

inline bool SmokeRun() {
    const char* value = std::getenv("VELTRIX_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// `full` in a measuring run, `smoke` in a smoke run.
template <class T> T Sized(T full, T smoke) {
    return SmokeRun() ? smoke : full;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F> double TimeSeconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return SecondsSince(start);
}

// Min, median and max of a few measurements.
struct TSpread {
    double Min = 0, Median = 0, Max = 0;
    size_t Count = 0;
};
inline TSpread SpreadOf(std::vector<double> values) {
    TSpread spread;
    spread.Count = values.size();
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    spread.Min = values.front();
    spread.Max = values.back();
    spread.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
}

// Prints measurements that have a target of their own (not a ratio), e.g. a delay in ms.
inline void PrintSpread(const std::string& what, const std::vector<double>& values,
                        const std::string& unit, const std::string& target, bool met) {
    if (values.empty())
        return;
    const TSpread s = SpreadOf(values);
    std::printf("%s: %.1f / %.1f / %.1f %s (min/median/max of %zu rounds), target %s: %s%s\n",
                what.c_str(), s.Min, s.Median, s.Max, unit.c_str(), s.Count, target.c_str(),
                met ? "met" : "not met", SmokeRun() ? " (smoke run, not a measurement)" : "");
}

// Ratios of our time to the tool's, one per round, per comparison.
class TComparisons {
public:
    // `what` names both sides, e.g. "container unpack / tar -xf"; the target is an upper bound.
    void Add(const std::string& what, double target, double ours, double tool) {
        TComparison& c = FComparisons[what];
        c.Target = target;
        if (ours > 0 && tool > 0)
            c.Ratios.push_back(ours / tool);
    }

    void Print() const {
        for (const auto& [what, c] : FComparisons) {
            if (c.Ratios.empty())
                continue;
            const TSpread r = SpreadOf(c.Ratios);
            std::printf("%s: %.2f / %.2f / %.2f (min/median/max of %zu rounds), target at most "
                        "%.2f: %s%s\n",
                        what.c_str(), r.Min, r.Median, r.Max, r.Count, c.Target,
                        r.Median <= c.Target ? "met" : "not met",
                        SmokeRun() ? " (smoke run, not a measurement)" : "");
        }
        std::fflush(stdout);
    }

private:
    struct TComparison {
        double Target = 0;
        std::vector<double> Ratios;
    };
    std::map<std::string, TComparison> FComparisons;
};

inline TComparisons& Comparisons() {
    static TComparisons comparisons;
    return comparisons;
}

// The console report that also remembers whether a benchmark could not run.
class TReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) {
                std::fprintf(stderr, "%s could not run: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
                FFailed = true;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    bool Failed() const { return FFailed; }

private:
    bool FFailed = false;
};

// The main of a benchmark program: runs the benchmarks, then prints the comparisons. `prepare`
// runs after the arguments are read and before the first benchmark; `finish` after the last.
// Exits with 1 when a benchmark could not run.
template <class Prepare, class Finish>
int RunBenchmarks(int argc, char** argv, Prepare prepare, Finish finish) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    prepare();
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Comparisons().Print();
    finish();
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}

inline int RunBenchmarks(int argc, char** argv) {
    return RunBenchmarks(
        argc, argv, [] {}, [] {});
}

} // namespace veltrixbench
