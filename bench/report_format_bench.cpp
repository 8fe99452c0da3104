// Formatting report numbers with their pictures: the cost of one number, for Single and
// Double values of the magnitudes the reports print.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "io/number_format.h"

namespace {

// Makes 1024 values that start at 0.0123 and grow by about 1.37 times a step, with every seventh
// one negative. Past 5000 they restart near 0.0123, so the sample spans hundredths to thousands.
std::vector<double> sample_values() {
    std::vector<double> v;
    double x = 0.0123;
    for (int k = 0; k < 1024; ++k) {
        v.push_back((k % 7 == 0 ? -x : x));
        x = x * 1.37 + 0.011;
        if (x > 5000) x = 0.0123 + k * 0.001;
    }
    return v;
}

void BM_AppendSingle(benchmark::State& state) {
    const auto values = sample_values();
    std::string line;
    size_t k = 0;
    for (auto _ : state) {
        line.clear();
        // k & 1023 cycles through the 1024 values. The float cast selects the Single overload.
        zef::append_right(line, "####0.##0", static_cast<float>(values[k++ & 1023]));
        // Keeps the formatted line from being optimised away.
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_AppendSingle);

void BM_AppendDouble(benchmark::State& state) {
    const auto values = sample_values();
    std::string line;
    size_t k = 0;
    for (auto _ : state) {
        line.clear();
        zef::append_right(line, "####0.##0", values[k++ & 1023]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_AppendDouble);

void BM_AppendGrouped(benchmark::State& state) {
    const auto values = sample_values();
    std::string line;
    size_t k = 0;
    for (auto _ : state) {
        line.clear();
        // Times 100, the values reach up to 500000, so the grouping commas of the picture are
        // exercised.
        zef::append_right(line, "####,##0", static_cast<float>(values[k++ & 1023] * 100));
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_AppendGrouped);

}  // namespace

BENCHMARK_MAIN();
