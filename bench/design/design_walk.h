// What the design speed measurements share: a network read for the engine, and a random walk
// of designs (one or two pipes changed a size per step) among the upper half of the sizes,
// where a search spends its evaluations (the smallest sizes of a wide catalogue give heads
// far below any elevation).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "design/design_search.h"
#include "design/epanet_design.h"

namespace design_bench {

inline std::string read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool read_network(const char* inp, const char* catalogue_file, zef::EpanetDesignInput& input) {
    std::vector<zef::CatalogueEntry> catalogue;
    std::string why;
    if (!zef::read_catalogue(read_whole(catalogue_file), catalogue, why) ||
        !zef::read_epanet_design(read_whole(inp), catalogue, 0, input, why)) {
        std::fprintf(stderr, "%s: %s\n", inp, why.c_str());
        return false;
    }
    return true;
}

inline std::vector<zef::Design> design_walk(const zef::DesignProblem& p, long count) {
    std::mt19937_64 random(12345);
    std::vector<zef::Design> designs;
    zef::Design d(p.links.size());
    for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<int>(p.links[k].sizes.size()) * 3 / 4;
    std::uniform_int_distribution<std::size_t> pick(0, d.size() - 1);
    for (long e = 0; e < count; ++e) {
        for (int t = 0; t < 1 + static_cast<int>(random() % 2); ++t) {
            const std::size_t k = pick(random);
            const int top = static_cast<int>(p.links[k].sizes.size()) - 1;
            d[k] = std::clamp(d[k] + (random() % 2 ? 1 : -1), (top + 1) / 2, top);
        }
        designs.push_back(d);
    }
    return designs;
}

// The engine's evaluations per second over the designs, each evaluation warm-started from the
// one before: the median of the rates of blocks of 1000 designs (a block slowed by another
// program, or run before a JIT has compiled the code, leaves it alone) and the overall rate.
struct EngineSpeed {
    double median_rate = 0, overall_rate = 0, iterations_per_evaluation = 0;
};
inline EngineSpeed engine_speed(const zef::DesignProblem& p, const std::vector<zef::Design>& designs) {
    zef::DesignEvaluator evaluator(p);
    std::vector<double> rates;
    double total = 0;
    constexpr std::size_t kBlock = 1000;
    for (std::size_t from = 0; from < designs.size(); from += kBlock) {
        const std::size_t to = std::min(designs.size(), from + kBlock);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t e = from; e < to; ++e) evaluator.evaluate(designs[e]);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += seconds;
        rates.push_back(static_cast<double>(to - from) / seconds);
    }
    std::sort(rates.begin(), rates.end());
    EngineSpeed s;
    s.median_rate = rates[rates.size() / 2];
    s.overall_rate = static_cast<double>(designs.size()) / total;
    s.iterations_per_evaluation =
        static_cast<double>(evaluator.solver_iterations()) / static_cast<double>(designs.size());
    return s;
}

}  // namespace design_bench
