// The design engine's hydraulic evaluation against EPANET's toolkit on the same networks and
// designs, in one run: per network a random walk of designs (one or two pipes changed a
// size per step); each side sets every pipe's diameter and solves. Prints evaluations per
// second of both, the ratio, and the largest head difference between the two solvers.
//
//   epanet_side_by_side NETWORK.inp COSTS.csv [EVALUATIONS]
//   epanet_side_by_side --check NETWORK.inp MIN_PRESSURE   (the lowest junction pressure, by EPANET)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "design/design_search.h"
#include "design/epanet_design.h"
#include "epanet2_2.h"

namespace {

std::string read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    std::vector<zef::CatalogueEntry> catalogue;
    zef::EpanetDesignInput input;
    std::string why;
    if (!zef::read_catalogue(read_whole(argv[2]), catalogue, why) ||
        !zef::read_epanet_design(read_whole(argv[1]), catalogue, 0, input, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const zef::DesignProblem& p = input.problem;

    // The walk of designs, the same for both sides, among the upper half of the sizes (where a
    // search spends its evaluations; the smallest sizes of a wide catalogue give heads far
    // below any elevation).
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
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    for (std::size_t e = 0; e < designs.size(); ++e) {
        for (std::size_t k = 0; k < p.links.size(); ++k)
            EN_setlinkvalue(ph, link_index[k], EN_DIAMETER,
                            p.links[k].sizes[static_cast<std::size_t>(designs[e][k])].diameter * 1000);
        long t = 0;
        EN_initH(ph, EN_NOSAVE);
        EN_runH(ph, &t);
        for (std::size_t i = 0; i < p.nodes.size(); ++i)
            EN_getnodevalue(ph, node_index[i], EN_HEAD, &epanet_heads[e][i]);
    }
    const double epanet_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    EN_closeH(ph);
    EN_deleteproject(ph);

    // The engine: each evaluation sets every link's resistance from its size and solves from
    // the flows of the design before.
    zef::DesignEvaluator evaluator(p);
    double largest_difference = 0;
    std::vector<double> head_sum(p.nodes.size(), 0.0);
    t0 = Clock::now();
    for (std::size_t e = 0; e < designs.size(); ++e) {
        evaluator.evaluate(designs[e]);
        const std::vector<double>& h = evaluator.heads()[0];
        for (std::size_t i = 0; i < h.size(); ++i) head_sum[i] += h[i];
    }
    const double engine_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // The comparison, outside the timing: the same designs solved again.
    zef::DesignEvaluator again(p);
    for (std::size_t e = 0; e < designs.size(); ++e) {
        again.evaluate(designs[e]);
        for (std::size_t i = 0; i < p.nodes.size(); ++i)
            largest_difference = std::max(largest_difference, std::abs(again.heads()[0][i] - epanet_heads[e][i]));
    }
    std::printf("%s: %zu nodes, %zu pipes, %ld evaluations\n", argv[1], p.nodes.size(), p.links.size(), count);
    std::printf("  EPANET toolkit: %10.0f evaluations/s\n", static_cast<double>(count) / epanet_seconds);
    std::printf("  design engine:  %10.0f evaluations/s  (%.1f times EPANET's)\n",
                static_cast<double>(count) / engine_seconds, epanet_seconds / engine_seconds);
    std::printf("  Newton iterations per evaluation: %.2f\n",
                static_cast<double>(evaluator.solver_iterations()) / static_cast<double>(count));
    std::printf("  largest head difference: %.4f m (head sum %.1f)\n", largest_difference, head_sum[0]);
    return 0;
}
