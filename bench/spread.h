// spread.h - every Google Benchmark here reports the median of its
// repetitions with their spread (smallest and largest), not one run: on a
// shared machine a single run says little.
#pragma once

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

// Repetitions of each benchmark (a setting of the benchmark's own, which
// --benchmark_repetitions does not override).
const int kRepetitions = 9;

// Has `b` report only the aggregates of its repetitions: mean, median, standard
// deviation, and min and max, the spread.
inline void withSpread(benchmark::internal::Benchmark* b)
{
    b->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}
