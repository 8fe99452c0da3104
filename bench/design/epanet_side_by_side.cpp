// The design engine's hydraulic evaluation against EPANET's toolkit on the same networks and
// designs, in one run: per network a random walk of designs (one or two pipes changed a
// size per step); each side sets every pipe's diameter and solves, the two taking turns in
// blocks of 100 designs. Prints evaluations per second of both, the ratio of their times and
// the median of the blocks' ratios, and the largest head difference between the two solvers.
//
//   epanet_side_by_side NETWORK.inp COSTS.csv [EVALUATIONS]
//   epanet_side_by_side --check NETWORK.inp MIN_PRESSURE   (the lowest junction pressure, by EPANET)
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "design_walk.h"
#include "epanet2_2.h"

namespace {

int check(const char* inp, double min_pressure) {
    EN_Project ph = nullptr;
    EN_createproject(&ph);
    if (EN_open(ph, inp, "/dev/null", "") > 100 || EN_solveH(ph) > 100) {
        std::fprintf(stderr, "EPANET cannot solve %s\n", inp);
        return 2;
    }
    int nodes = 0;
    EN_getcount(ph, EN_NODECOUNT, &nodes);
    double lowest = 1e300;
    char id[EN_MAXID + 1] = "", lowest_id[EN_MAXID + 1] = "";
    for (int i = 1; i <= nodes; ++i) {
        int type = 0;
        EN_getnodetype(ph, i, &type);
        if (type != EN_JUNCTION) continue;
        double p = 0;
        EN_getnodevalue(ph, i, EN_PRESSURE, &p);
        EN_getnodeid(ph, i, id);
        if (p < lowest) {
            lowest = p;
            std::snprintf(lowest_id, sizeof lowest_id, "%s", id);
        }
    }
    EN_deleteproject(ph);
    std::printf("EPANET: lowest pressure %.3f m at junction %s: %s\n", lowest, lowest_id,
                lowest >= min_pressure ? "meets the minimum" : "BELOW the minimum");
    return lowest >= min_pressure ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--check") return check(argv[2], std::atof(argv[3]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NETWORK.inp COSTS.csv [EVALUATIONS]\n", argv[0]);
        return 2;
    }
    const long count = argc >= 4 ? std::atol(argv[3]) : 20000;
    zef::EpanetDesignInput input;
    if (!design_bench::read_network(argv[1], argv[2], input)) return 2;
    const zef::DesignProblem& p = input.problem;
    const std::vector<zef::Design> designs = design_bench::design_walk(p, count);

    // EPANET: opened once, hydraulics opened once; per design every pipe's diameter, then a solve.
    EN_Project ph = nullptr;
    EN_createproject(&ph);
    if (EN_open(ph, argv[1], "/dev/null", "") > 100 || EN_openH(ph) > 100) {
        std::fprintf(stderr, "EPANET cannot open %s\n", argv[1]);
        return 2;
    }
    std::vector<int> link_index(p.links.size()), node_index(p.nodes.size());
    for (std::size_t k = 0; k < p.links.size(); ++k) EN_getlinkindex(ph, p.links[k].name.c_str(), &link_index[k]);
    for (std::size_t i = 0; i < p.nodes.size(); ++i) EN_getnodeindex(ph, p.nodes[i].name.c_str(), &node_index[i]);
    std::vector<std::vector<double>> epanet_heads(designs.size(), std::vector<double>(p.nodes.size()));
    // The engine: each evaluation sets every link's resistance from its size and solves from
    // the flows of the design before.
    zef::DesignEvaluator evaluator(p);
    // The two sides take turns in small blocks of designs, the one first in a block second in
    // the next, so that a change of the machine's load weighs on both alike; the ratio is the
    // median of the blocks' ratios, which a block disturbed by another program leaves alone.
    using Clock = std::chrono::steady_clock;
    double epanet_seconds = 0, engine_seconds = 0;
    std::vector<double> ratios;
    constexpr std::size_t kBlock = 100;
    for (std::size_t from = 0; from < designs.size(); from += kBlock) {
        const std::size_t to = std::min(designs.size(), from + kBlock);
        auto run_epanet = [&] {
            const auto t0 = Clock::now();
            for (std::size_t e = from; e < to; ++e) {
                for (std::size_t k = 0; k < p.links.size(); ++k)
                    EN_setlinkvalue(ph, link_index[k], EN_DIAMETER,
                                    p.links[k].sizes[static_cast<std::size_t>(designs[e][k])].diameter * 1000);
                long t = 0;
                EN_initH(ph, EN_NOSAVE);
                EN_runH(ph, &t);
                for (std::size_t i = 0; i < p.nodes.size(); ++i)
                    EN_getnodevalue(ph, node_index[i], EN_HEAD, &epanet_heads[e][i]);
            }
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        auto run_engine = [&] {
            const auto t0 = Clock::now();
            for (std::size_t e = from; e < to; ++e) evaluator.evaluate(designs[e]);
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        double epanet = 0, engine = 0;
        if ((from / kBlock) % 2 == 0) {
            epanet = run_epanet();
            engine = run_engine();
        } else {
            engine = run_engine();
            epanet = run_epanet();
        }
        epanet_seconds += epanet;
        engine_seconds += engine;
        ratios.push_back(epanet / engine);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    EN_closeH(ph);
    EN_deleteproject(ph);
    const double iterations = static_cast<double>(evaluator.solver_iterations()) / static_cast<double>(designs.size());

    // The comparison, outside the timing: the same designs solved again.
    zef::DesignEvaluator again(p);
    double largest_difference = 0;
    for (std::size_t e = 0; e < designs.size(); ++e) {
        again.evaluate(designs[e]);
        for (std::size_t i = 0; i < p.nodes.size(); ++i)
            largest_difference = std::max(largest_difference, std::abs(again.heads()[0][i] - epanet_heads[e][i]));
    }
    std::printf("%s: %zu nodes, %zu pipes, %ld evaluations\n", argv[1], p.nodes.size(), p.links.size(), count);
    std::printf("  EPANET toolkit: %10.0f evaluations/s\n", static_cast<double>(count) / epanet_seconds);
    std::printf(
        "  design engine:  %10.0f evaluations/s  (%.1f times EPANET's; median of %zu blocks %.1f, "
        "quarter of them below %.1f)\n",
        static_cast<double>(count) / engine_seconds, epanet_seconds / engine_seconds, ratios.size(), median,
        ratios[ratios.size() / 4]);
    std::printf("  Newton iterations per evaluation: %.2f\n", iterations);
    std::printf("  largest head difference between the two: %.4f m\n", largest_difference);
    return 0;
}
