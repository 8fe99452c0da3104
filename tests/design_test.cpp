// The least-cost design engine: its network solver against the calculation's loop balancing,
// the search on the two-loop benchmark network, and the EPANET input it reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "design/design_search.h"
#include "design/epanet_design.h"
#include "design/network_solver.h"
#include "design/project_design.h"
#include "driver/run_driver.h"
#include "export/inp_export.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::TestRun;

// Each final-pass case's network as the EPANET export writes it, with the case's results.
class NetworkKeeper : public ResultsObserver {
public:
    struct Kept {
        std::string input;
        bool plain = true;  // the file expresses the whole case (no warning of the export)
        CaseResults results;
    };
    std::vector<Kept> cases;
    void case_done(const Run& run, const CaseResults& results) override {
        if (!results.final_pass) return;
        std::vector<std::string> warnings;
        Kept k{network_input_file(run, results, warnings), true, results};
        k.plain = warnings.empty();
        cases.push_back(std::move(k));
    }
};

class DesignSolver : public zef::testing::ScratchFolderTest {
protected:
    DesignSolver() : ScratchFolderTest("zef_design_") {}
};

// The engine's Newton solver, by either method, on the network of every final case of the
// looped test projects (their own diameters, the calculation's Hazen-Williams law) gives the
// flows and grades of the calculation's loop balancing.
TEST_F(DesignSolver, AgreesWithTheLoopBalancing) {
    int compared = 0, in_loops = 0;
    for (const char* project :
         {"loops_design.dat", "loop_pages.dat", "given_flows.dat", "long_chain.dat", "days_table.dat"}) {
        SCOPED_TRACE(project);
        TestRun t;
        NetworkKeeper kept;
        RunSettings settings;
        settings.results = &kept;
        t.st.data_file_path = (fs::path(ZEF_SOURCE_DIR "/tests/data/golden") / project).string();
        t.run.report.path = (dir_ / "report.txt").string();
        ASSERT_EQ(run_calculation(t.run, settings), RunOutcome::Completed) << t.ui.lines.back();
        for (const NetworkKeeper::Kept& k : kept.cases) {
            if (!k.plain) continue;
            EpanetDesignInput input;
            std::string why;
            ASSERT_TRUE(read_epanet_design(k.input, {}, 0, input, why)) << why;
            input.problem.law = {10.666, 1.85, 4.87};
            for (const auto method : {NetworkSolver::Method::nodes, NetworkSolver::Method::loops}) {
                NetworkSolver solver(input.problem, method);
                SCOPED_TRACE(solver.in_loops() ? "loops" : "nodes");
                in_loops += solver.in_loops();
                std::vector<double> r, flows, heads;
                link_resistances(input.problem, largest_design(input.problem), r);
                ASSERT_TRUE(solver.solve(r, input.problem.demands[0], flows, heads));

                std::map<std::string, float> grade;
                for (const NodeResult& n : k.results.nodes)
                    if (n.has_row) grade.emplace(input_file_id(n.name), n.grade);
                double largest_flow = 0;
                for (std::size_t l = 0; l < flows.size(); ++l)
                    largest_flow = std::max(largest_flow, std::abs(flows[l]));
                for (std::size_t l = 0; l < input.problem.links.size(); ++l) {
                    const PipeResult* pipe = k.results.pipe_of_link(std::stoi(input.problem.links[l].name));
                    ASSERT_NE(pipe, nullptr);
                    // The export's demands have three decimals of L/s; the balancing stops within its
                    // head tolerance.
                    EXPECT_NEAR(flows[l], pipe->flow, 1e-3 * largest_flow + 1e-5)
                        << "link " << input.problem.links[l].name;
                }
                for (std::size_t i = 0; i < input.problem.nodes.size(); ++i) {
                    const auto g = grade.find(input.problem.nodes[i].name);
                    if (g == grade.end()) continue;
                    EXPECT_NEAR(heads[i], g->second, 0.01) << "node " << input.problem.nodes[i].name;
                }
            }
            ++compared;
        }
    }
    EXPECT_GT(in_loops, 0);
    EXPECT_GT(compared, 0);
}

// The two-loop network (six junctions, eight pipes, a reservoir at 210 m, 30 m of pressure at
// every junction, fourteen sizes in inches) as the benchmark publishes it.
const char* const kTwoLoop =
    "[JUNCTIONS]\n 2 150 100\n 3 160 100\n 4 155 120\n 5 150 270\n 6 165 330\n 7 160 200\n"
    "[RESERVOIRS]\n 1 210\n"
    "[PIPES]\n"
    " 1 1 2 1000 0.0001 130 0 Open\n 2 2 3 1000 0.0001 130 0 Open\n 3 2 4 1000 0.0001 130 0 Open\n"
    " 4 4 5 1000 0.0001 130 0 Open\n 5 4 6 1000 0.0001 130 0 Open\n 6 6 7 1000 0.0001 130 0 Open\n"
    " 7 3 5 1000 0.0001 130 0 Open\n 8 5 7 1000 0.0001 130 0 Open\n"
    "[OPTIONS]\n Units CMH\n Headloss H-W\n[END]\n";
const char* const kTwoLoopCosts =
    "Diameter (inches),Unit-Cost ($/m)\n1,2\n2,5\n3,8\n4,11\n6,16\n8,23\n10,32\n12,50\n14,60\n16,90\n18,130\n"
    "20,170\n22,300\n24,550\n";

// Networks for the solver's two methods, each pipe taking the two-loop network's sizes: that
// network; two reservoirs joined by a pipe, a loop between them and a branch; a grid of
// sixteen junctions fed at a corner; a tree without loops.
std::string grid_network() {
    std::ostringstream s;
    s << "[JUNCTIONS]\n";
    for (int j = 0; j < 16; ++j) s << " J" << j << " " << 100 + j % 3 << " 20\n";
    s << "[RESERVOIRS]\n R 160\n[PIPES]\n P0 R J0 300 0.0001 130 0 Open\n";
    for (int j = 0; j < 16; ++j) {
        if (j % 4 < 3) s << " H" << j << " J" << j << " J" << j + 1 << " 500 0.0001 130 0 Open\n";
        if (j < 12) s << " V" << j << " J" << j << " J" << j + 4 << " 500 0.0001 130 0 Open\n";
    }
    s << "[OPTIONS]\n Units CMH\n Headloss H-W\n[END]\n";
    return s.str();
}
const char* const kTwoSources =
    "[JUNCTIONS]\n 2 100 50\n 3 95 80\n 4 90 60\n 5 92 40\n 6 85 30\n"
    "[RESERVOIRS]\n 1 140\n 7 135\n"
    "[PIPES]\n"
    " 1 1 2 800 0.0001 130 0 Open\n 2 2 3 600 0.0001 130 0 Open\n 3 4 3 700 0.0001 130 0 Open\n"
    " 4 4 7 900 0.0001 130 0 Open\n 5 2 5 500 0.0001 130 0 Open\n 6 5 4 400 0.0001 130 0 Open\n"
    " 7 5 6 300 0.0001 130 0 Open\n 8 1 7 2000 0.0001 130 0 Open\n"
    "[OPTIONS]\n Units CMH\n Headloss H-W\n[END]\n";
const char* const kTree =
    "[JUNCTIONS]\n 2 100 50\n 3 95 80\n 4 90 60\n"
    "[RESERVOIRS]\n 1 140\n"
    "[PIPES]\n 1 1 2 800 0.0001 130 0 Open\n 2 2 3 600 0.0001 130 0 Open\n 3 2 4 700 0.0001 130 0 Open\n"
    "[OPTIONS]\n Units CMH\n Headloss H-W\n[END]\n";

// On a walk of designs, each solve started from the flows of the design before: the nodal
// system and the loops' system give the flows and heads of a solve to a far tighter
// tolerance, within what the default tolerance promises.
TEST(NetworkSolverMethods, BothGiveTheConvergedFlowsAndHeads) {
    std::vector<CatalogueEntry> catalogue;
    std::string why;
    ASSERT_TRUE(read_catalogue(kTwoLoopCosts, catalogue, why)) << why;
    const struct {
        const char* name;
        std::string text;
    } networks[] = {{"two loops", kTwoLoop}, {"two sources", kTwoSources}, {"grid", grid_network()}, {"tree", kTree}};
    for (const auto& [name, text] : networks) {
        SCOPED_TRACE(name);
        EpanetDesignInput input;
        ASSERT_TRUE(read_epanet_design(text, catalogue, 0, input, why)) << why;
        const DesignProblem& p = input.problem;
        NetworkSolver nodes(p, NetworkSolver::Method::nodes), loops(p, NetworkSolver::Method::loops),
            exact(p, NetworkSolver::Method::nodes);
        ASSERT_TRUE(loops.in_loops());
        ASSERT_FALSE(nodes.in_loops());
        // A link of almost no flow converges slowly at so tight a tolerance.
        exact.tolerance = 1e-10;
        exact.max_iterations = 1000;
        std::vector<double> r, node_flows, node_heads, loop_flows, loop_heads, flows, heads;
        std::mt19937 random(5);
        Design d(p.links.size(), 10);
        for (int e = 0; e < 300; ++e) {
            SCOPED_TRACE(e);
            for (int& s : d) s = std::clamp(s + static_cast<int>(random() % 3) - 1, 7, 13);
            link_resistances(p, d, r);
            ASSERT_TRUE(nodes.solve(r, p.demands[0], node_flows, node_heads));
            ASSERT_TRUE(loops.solve(r, p.demands[0], loop_flows, loop_heads));
            flows.clear();
            ASSERT_TRUE(exact.solve(r, p.demands[0], flows, heads));
            double sum = 0, node_error = 0, loop_error = 0;
            for (std::size_t k = 0; k < flows.size(); ++k) {
                sum += std::abs(flows[k]);
                node_error += std::abs(node_flows[k] - flows[k]);
                loop_error += std::abs(loop_flows[k] - flows[k]);
            }
            EXPECT_LE(node_error, 1e-5 * sum);
            EXPECT_LE(loop_error, 1e-5 * sum);
            for (std::size_t i = 0; i < heads.size(); ++i) {
                EXPECT_NEAR(node_heads[i], heads[i], 1e-4) << "node " << p.nodes[i].name;
                EXPECT_NEAR(loop_heads[i], heads[i], 1e-4) << "node " << p.nodes[i].name;
            }
        }
    }
}

// The search from a fixed seed finds the proven optimum, $419,000, and the file written back
// carries its diameters in the pipes' diameter fields, every other byte as it was.
TEST(DesignSearch, FindsTheTwoLoopOptimum) {
    std::vector<CatalogueEntry> catalogue;
    EpanetDesignInput input;
    std::string why;
    ASSERT_TRUE(read_catalogue(kTwoLoopCosts, catalogue, why)) << why;
    ASSERT_TRUE(read_epanet_design(kTwoLoop, catalogue, 30, input, why)) << why;
    DesignSearchSettings settings;
    settings.seed = 7;
    settings.max_evaluations = 20000;
    const DesignSearchResult r = search_design(input.problem, settings);
    ASSERT_TRUE(r.feasible);
    EXPECT_DOUBLE_EQ(r.evaluation.cost, 419000);
    EXPECT_GE(r.evaluation.worst_margin, 0);
    EXPECT_LE(r.evaluations, 20000);

    const std::string written = write_epanet_design(kTwoLoop, input, r.best);
    std::vector<CatalogueEntry> own;  // the written file read with its own diameters
    EpanetDesignInput again;
    ASSERT_TRUE(read_epanet_design(written, own, 30, again, why)) << why;
    for (std::size_t k = 0; k < r.best.size(); ++k)
        EXPECT_NEAR(again.problem.links[k].sizes[0].diameter,
                    input.problem.links[k].sizes[static_cast<std::size_t>(r.best[k])].diameter, 1e-9);
    // Blanking the diameter fields of both leaves the same text.
    auto without_diameters = [](std::string text) {
        const std::size_t pipes = text.find("[PIPES]");
        for (std::size_t line = text.find('\n', pipes) + 1; text.compare(line, 9, "[OPTIONS]") != 0;
             line = text.find('\n', line) + 1) {
            std::size_t field = line;
            for (int f = 0; f < 4; ++f) field = text.find(' ', text.find_first_not_of(' ', field));
            field = text.find_first_not_of(' ', field);
            text.erase(field, text.find(' ', field) - field);
        }
        return text;
    };
    EXPECT_EQ(without_diameters(written), without_diameters(kTwoLoop));
    EXPECT_NE(written, kTwoLoop);
}

// A network no size can serve is refused before any search: the evaluation of the largest
// sizes names the junction that stays below its minimum.
TEST(DesignSearch, NamesTheJunctionThatNoSizeServes) {
    std::vector<CatalogueEntry> catalogue;
    EpanetDesignInput input;
    std::string why;
    ASSERT_TRUE(read_catalogue(kTwoLoopCosts, catalogue, why)) << why;
    ASSERT_TRUE(read_epanet_design(kTwoLoop, catalogue, 50, input, why)) << why;  // 6 stands at 165 m
    DesignSearchSettings settings;
    settings.max_evaluations = 1000;
    const DesignSearchResult r = search_design(input.problem, settings);
    EXPECT_FALSE(r.feasible);
    EXPECT_EQ(r.evaluations, 1);
    ASSERT_GE(r.evaluation.worst_node, 0);
    EXPECT_EQ(input.problem.nodes[static_cast<std::size_t>(r.evaluation.worst_node)].name, "6");
}

// What the reader refuses, each with its cause.
TEST(DesignInput, RefusesWhatItCannotDesign) {
    std::vector<CatalogueEntry> catalogue;
    std::string why;
    ASSERT_TRUE(read_catalogue(kTwoLoopCosts, catalogue, why)) << why;
    const struct {
        std::string text;
        std::string cause;
    } cases[] = {
        {std::string(kTwoLoop) + "[PUMPS]\n 9 1 2 HEAD 1\n", "ポンプ"},
        {"[JUNCTIONS]\n 2 0 1\n[RESERVOIRS]\n 1 10\n[PIPES]\n 1 1 2 10 100 130\n[OPTIONS]\n Units GPM\n", "GPM"},
        {"[JUNCTIONS]\n 2 0 1\n 3 0 1\n[RESERVOIRS]\n 1 10\n[PIPES]\n 1 1 2 10 100 130\n[OPTIONS]\n Units LPS\n",
         "節点 3"},
        {"[JUNCTIONS]\n 2 0 1\n[RESERVOIRS]\n 1 10\n[PIPES]\n 1 1 2 10 100 130\n[OPTIONS]\n Units LPS\n"
         " Headloss D-W\n",
         "D-W"},
    };
    for (const auto& c : cases) {
        EpanetDesignInput input;
        EXPECT_FALSE(read_epanet_design(c.text, catalogue, 30, input, why)) << c.text;
        EXPECT_NE(why.find(c.cause), std::string::npos) << why;
    }
}

class ProjectDesignTest : public zef::testing::ScratchFolderTest {
protected:
    ProjectDesignTest() : ScratchFolderTest("zef_project_design_") {}

    // The sample project copied into the test's folder, with `edit` applied to its bytes.
    std::string sample(const std::string& name, const std::function<std::string(std::string)>& edit = nullptr) {
        std::ifstream in(ZEF_SOURCE_DIR "/examples/RAV.DAT", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << (edit ? edit(bytes.str()) : bytes.str());
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static ProjectDesignSettings settings(double min_head) {
        ProjectDesignSettings s;
        s.min_head = min_head;
        s.search.seed = 3;
        s.search.threads = 1;
        s.search.max_evaluations = 4000;
        return s;
    }
};

// A minimum head that no diameter can give is refused before the search (nothing is written),
// naming the nodes and why: above the source, below a reducing valve's level, behind a fixed
// link that is too small; and a link too fast at any diameter.
TEST_F(ProjectDesignTest, NamesTheInfeasibleNodesBeforeTheSearch) {
    const struct {
        std::string name;
        double min_head;
        std::map<std::string, double> per_node;
        std::string fixed_link_edit;  // the fixed link 7-10 given this diameter field
        double max_velocity;
        std::vector<std::string> causes;
    } cases[] = {
        {"high.dat",
         30,
         {},
         "",
         0,
         {"節点 3 に必要な水位", "水源の水位 61.500 m", "節点 18 は減圧弁 14 の二次側水位 45.000 m"}},
        {"small.dat", 5, {{"10", 20}}, " 7,10,11,  ,  50,", 0, {"節点 10（水位", "口径の決まった管路 7–10"}},
        {"fast.dat", 5, {}, "", 1.0, {"管路 1–2 は口径", "上限 1 m/s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sample(c.name, [&](std::string bytes) {
            if (!c.fixed_link_edit.empty()) {
                const std::string original = " 7,10,11,  , 300,";
                const size_t at = bytes.find(original);
                EXPECT_NE(at, std::string::npos);
                bytes.replace(at, original.size(), c.fixed_link_edit);
            }
            return bytes;
        });
        ProjectDesignSettings s = settings(c.min_head);
        s.node_min_head = c.per_node;
        s.max_velocity = c.max_velocity;
        ProjectDesignResult r;
        std::string why;
        EXPECT_FALSE(design_project(path, s, r, why));
        for (const std::string& cause : c.causes) EXPECT_NE(why.find(cause), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(fs::path(path).parent_path() / (fs::path(path).stem().string() + "_最適.DAT")));
    }
}

// The sample project at the lowest effective head its rule design gives: the written data file
// differs from the original only in the designed diameter fields, its own calculation meets
// the minimum head at every node with a demand in every period, and it costs less.
TEST_F(ProjectDesignTest, WritesOnlyTheDesignedDiametersAndMeetsTheHeadInTheCalculation) {
    const std::string path = sample("RAV.DAT");
    ProjectCalculation rule;
    std::string why;
    ASSERT_TRUE(calculate_project(path, rule, why)) << why;
    float min_head = 1e30f;
    for (const CaseResults& c : rule.cases)
        for (const NodeResult& n : c.nodes)
            if (n.has_row && n.demand > 1e-9f && n.name != c.nodes.front().name)
                min_head = std::min(min_head, n.effective());

    ProjectDesignResult r;
    ASSERT_TRUE(design_project(path, settings(min_head), r, why)) << why;
    ASSERT_EQ(fs::path(r.data_out).filename(), fs::u8path("RAV_最適.DAT"));
    ProjectCalculation best;
    ASSERT_TRUE(calculate_project(r.data_out, best, why)) << why;

    // Field by field: only the topology's diameter fields that read 1 changed, each to a
    // nominal diameter of the price table; the bytes between the fields are the same.
    const std::string before = read(path), after = read(r.data_out);
    ASSERT_EQ(rule.fields.size(), best.fields.size());
    int changed = 0;
    size_t at_before = 0, at_after = 0;
    for (size_t k = 0; k < rule.fields.size(); ++k) {
        const FieldRecord &a = rule.fields[k], &b = best.fields[k];
        const std::string gap_a = before.substr(at_before, a.begin - at_before);
        const std::string gap_b = after.substr(at_after, b.begin - at_after);
        const bool designed = a.section == static_cast<int>(Section::Topology) && a.field >= 5 && a.field <= 7 &&
                              a.is_number && a.value == 1;
        if (designed) {
            // A wider number may take the field's leading blanks.
            auto trimmed = [](std::string g) { return g.erase(g.find_last_not_of(' ') + 1); };
            EXPECT_EQ(trimmed(gap_a), trimmed(gap_b)) << "before field " << k;
            EXPECT_NE(std::find(rule.nominal_mm.begin(), rule.nominal_mm.end(), static_cast<float>(b.value)),
                      rule.nominal_mm.end())
                << b.text;
            changed += b.value != 1;
        } else {
            EXPECT_EQ(gap_a, gap_b) << "before field " << k;
            EXPECT_EQ(before.substr(a.begin, a.end - a.begin), after.substr(b.begin, b.end - b.begin)) << "field " << k;
        }
        at_before = a.end;
        at_after = b.end;
    }
    EXPECT_EQ(before.substr(at_before), after.substr(at_after));
    EXPECT_EQ(changed, static_cast<int>(r.links.size()));

    // The calculation of the written file: every node with a demand at the minimum head, in
    // every period, and a lower construction cost than the rule's.
    ASSERT_EQ(best.cases.size(), rule.cases.size());
    for (const CaseResults& c : best.cases) {
        for (const NodeResult& n : c.nodes) {
            if (n.has_row && n.demand > 1e-9f && n.name != c.nodes.front().name) {
                EXPECT_GE(n.effective() + 1e-4f, min_head) << c.period_name << " " << n.name;
            }
        }
    }
    EXPECT_EQ(r.rule_cost, rule.cost_total);
    EXPECT_EQ(r.best_cost, best.cost_total);
    EXPECT_LT(best.cost_total, rule.cost_total);
    EXPECT_TRUE(fs::exists(r.report));
}

}  // namespace
