// The design engine's hydraulic evaluations per second on a network, alone: built natively and
// with emscripten (run by node) by bench/design-bench.sh.
//
//   design_speed NETWORK.inp COSTS.csv [EVALUATIONS]
#include <cstdlib>

#include "design_walk.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NETWORK.inp COSTS.csv [EVALUATIONS]\n", argv[0]);
        return 2;
    }
    const long count = argc >= 4 ? std::atol(argv[3]) : 20000;
    zef::EpanetDesignInput input;
    if (!design_bench::read_network(argv[1], argv[2], input)) return 2;
    const design_bench::EngineSpeed s =
        design_bench::engine_speed(input.problem, design_bench::design_walk(input.problem, count));
    std::printf("%s: %.0f evaluations/s (median of blocks of 1000; %.0f overall; %.2f Newton iterations each)\n",
                argv[1], s.median_rate, s.overall_rate, s.iterations_per_evaluation);
    return 0;
}
