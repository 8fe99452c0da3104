// The loop balancing against the reference it replaced, bit for bit. The test executable is
// linked with every call of zef::balance_loops routed through balance_and_compare() below
// (the linker's --wrap), so that whole runs compare each of their balancings: the reference
// and the balancing under test start from the same tables and must leave the same bits in
// every table they write, log the same lines and fail with the same cause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "hydraulics/loop_balancing.h"
#include "network/loop_pipe_index.h"
#include "reference_balancing.h"
#include "state/numeric.h"
#include "support/expect_failure.h"
#include "support/generated_project.h"
#include "support/grid_network.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace zef::equivalence {
namespace {

// What a balancing call runs: both and compares (the default), or one of them alone.
enum class Mode { Compare, ReferenceOnly, CurrentOnly };
Mode mode = Mode::Compare;
int compared_calls = 0;

template <class T>
std::vector<unsigned char> bytes_of(const Table2<T>& t) {
    if (!t.created()) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(t.column(0));
    return {p, p + sizeof(T) * (static_cast<size_t>(t.upper1()) + 1) * (static_cast<size_t>(t.upper2()) + 1)};
}

template <class T>
std::vector<unsigned char> bytes_of(Table1<T>& t) {
    if (!t.created()) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    return {p, p + sizeof(T) * (static_cast<size_t>(t.upper()) + 1)};
}

// Everything a balancing call leaves behind.
struct Outcome {
    std::vector<std::vector<unsigned char>> tables;
    float count = 0;
    std::vector<std::string> lines;
    std::string failure;
    std::exception_ptr error;
};

const char* const kTableNames[] = {"loop_pipe_flow",
                                   "loop_pipe_head_loss",
                                   "loop_pipe_loss_total",
                                   "loop_pipe_resistance",
                                   "loop_pipe_resistance_total",
                                   "loop_closure_error",
                                   "loop_resistance_sum",
                                   "loop_flow_correction",
                                   "loop_pipe_velocity",
                                   "loop_pipe_hydraulic_gradient"};

testing::ScriptedUi& ui_of(Run& run) { return dynamic_cast<testing::ScriptedUi&>(run.ui); }

template <class F>
Outcome outcome_of(Run& run, F&& balance) {
    testing::ScriptedUi& ui = ui_of(run);
    const size_t lines_before = ui.lines.size();
    Outcome o;
    try {
        balance(run);
    } catch (const RunFailure& e) {
        o.failure = e.what();
        o.error = std::current_exception();
    }
    CalcState& s = run.st;
    o.tables = {bytes_of(s.loop_pipe_flow),
                bytes_of(s.loop_pipe_head_loss),
                bytes_of(s.loop_pipe_loss_total),
                bytes_of(s.loop_pipe_resistance),
                bytes_of(s.loop_pipe_resistance_total),
                bytes_of(s.loop_closure_error),
                bytes_of(s.loop_resistance_sum),
                bytes_of(s.loop_flow_correction),
                bytes_of(s.loop_pipe_velocity),
                bytes_of(s.loop_pipe_hydraulic_gradient)};
    o.count = s.correction_count;
    o.lines.assign(ui.lines.begin() + static_cast<long>(lines_before), ui.lines.end());
    return o;
}

void expect_same(const Outcome& want, const Outcome& got) {
    EXPECT_EQ(got.failure, want.failure);
    EXPECT_EQ(got.count, want.count);
    EXPECT_TRUE(got.lines == want.lines) << "the progress lines differ";
    if (!want.failure.empty()) return;  // the tables a failed balancing leaves are not used
    for (size_t t = 0; t < want.tables.size(); ++t)
        EXPECT_TRUE(got.tables[t] == want.tables[t]) << kTableNames[t] << " differs";
}

// Takes back what a balancing call changed, so that the next one starts from the same tables.
struct Inputs {
    std::vector<double> flow, loss;
    float count;
    size_t lines, transcript;

    explicit Inputs(Run& run)
        : flow(column_data(run.st.loop_pipe_flow)),
          loss(column_data(run.st.loop_pipe_head_loss)),
          count(run.st.correction_count),
          lines(ui_of(run).lines.size()),
          transcript(ui_of(run).transcript.size()) {}

    static std::vector<double> column_data(Table2<double>& t) {
        const auto b = bytes_of(t);
        std::vector<double> v(b.size() / sizeof(double));
        if (!v.empty()) std::memcpy(v.data(), b.data(), b.size());
        return v;
    }
    static void put_back(Table2<double>& t, const std::vector<double>& v) {
        if (!v.empty()) std::memcpy(t.column(0), v.data(), v.size() * sizeof(double));
    }
    void restore(Run& run) const {
        put_back(run.st.loop_pipe_flow, flow);
        put_back(run.st.loop_pipe_head_loss, loss);
        run.st.correction_count = count;
        ui_of(run).lines.resize(lines);
        ui_of(run).transcript.resize(transcript);
    }
};

}  // namespace

// Every call of balance_loops lands here (see the file's head).
void balance_and_compare(Run& run, const LoopPipeIndex& index, bool wide_vectors,
                         void (*current)(Run&, const LoopPipeIndex&, bool)) {
    if (mode == Mode::ReferenceOnly) return reference::balance_loops_as_before(run);
    if (mode == Mode::CurrentOnly) return current(run, index, wide_vectors);
    ++compared_calls;
    const Inputs inputs(run);
    const Outcome want = outcome_of(run, reference::balance_loops_as_before);
    // Once without the wider vector instructions, then as the run asks.
    inputs.restore(run);
    const Outcome narrow = outcome_of(run, [&](Run& r) { current(r, index, false); });
    expect_same(want, narrow);
    inputs.restore(run);
    const Outcome got = outcome_of(run, [&](Run& r) { current(r, index, wide_vectors); });
    expect_same(want, got);
    if (got.error) std::rethrow_exception(got.error);
}

}  // namespace zef::equivalence

extern "C" void __real_zef_balance_loops(zef::Run& run, const zef::LoopPipeIndex& index, bool wide_vectors);
extern "C" void __wrap_zef_balance_loops(zef::Run& run, const zef::LoopPipeIndex& index, bool wide_vectors) {
    zef::equivalence::balance_and_compare(run, index, wide_vectors, __real_zef_balance_loops);
}

namespace zef::equivalence {
namespace {

namespace fs = std::filesystem;
using testing::expect_failure;
using testing::TestRun;

// ---------------------------------------------------------------------------------------
// Whole runs of generated projects

struct RunResult {
    std::string report;
    std::vector<std::string> transcript;
    RunOutcome outcome;
};

RunResult run_project(const bench::ProjectShape& shape, Mode how, const std::string& name) {
    const fs::path dir = zef::testing::scratch_path("zef_equivalence_" + name);
    fs::create_directories(dir);
    const fs::path file = dir / "project.dat";
    std::ofstream(file, std::ios::binary) << bench::generated_project(shape);
    TestRun t;
    t.st.data_file_path = file.string();
    t.run.report.path = (dir / "report.txt").string();
    mode = how;
    const RunOutcome outcome = run_calculation(t.run);
    mode = Mode::Compare;
    RunResult result{testing::read_file(t.run.report.path), t.ui.transcript, outcome};
    fs::remove_all(dir);
    return result;
}

// The first line where two texts differ, for the message of a failed comparison.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (a[k] != b[k]) return "line " + std::to_string(k + 1) + ": \"" + a[k] + "\" / \"" + b[k] + "\"";
    return "lengths " + std::to_string(a.size()) + " / " + std::to_string(b.size());
}

struct ProjectCase {
    const char* name;
    bench::ProjectShape shape;
};

// Test names and failures show a case by its name.
void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }

bench::ProjectShape shape_of(uint64_t seed, bool given, int pressure_nodes, bool paths_from_grid) {
    bench::ProjectShape s;
    s.seed = seed;
    s.given_diameters = given;
    s.pressure_nodes = pressure_nodes;
    s.paths_from_grid = paths_from_grid;
    return s;
}

bench::ProjectShape small(bench::ProjectShape s, int rows, int cols, int nodes, int days) {
    s.rows = rows;
    s.cols = cols;
    s.node_total = nodes;
    s.listed_branches = rows + cols;
    s.puddling_days = days;
    s.progress_mode = 1;
    return s;
}

class WholeRuns : public ::testing::TestWithParam<ProjectCase> {};

// Every balancing of the run matches the reference (balance_and_compare), and the report and
// the transcript are those of the same run with the reference balancing.
TEST_P(WholeRuns, EveryBalancingAndTheReportAsWithTheReference) {
    const ProjectCase& c = GetParam();
    compared_calls = 0;
    const RunResult got = run_project(c.shape, Mode::Compare, c.name);
    EXPECT_GT(compared_calls, 0);
    const RunResult want = run_project(c.shape, Mode::ReferenceOnly, std::string(c.name) + "_reference");
    EXPECT_EQ(got.outcome, RunOutcome::Completed);
    EXPECT_EQ(got.outcome, want.outcome);
    EXPECT_TRUE(got.report == want.report) << "the reports differ";
    EXPECT_TRUE(got.transcript == want.transcript) << first_difference(got.transcript, want.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedProjects, WholeRuns,
    ::testing::Values(ProjectCase{"capacity", {}}, ProjectCase{"capacity_given_pressure", shape_of(5, true, 4, true)},
                      ProjectCase{"designed_pressure", small(shape_of(1, false, 3, true), 5, 6, 150, 5)},
                      ProjectCase{"designed_seed3", small(shape_of(3, false, 0, false), 4, 7, 120, 3)},
                      ProjectCase{"given_seed4", small(shape_of(4, true, 2, true), 6, 4, 110, 2)}),
    [](const ::testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Balancings of generated grids, and the failures

// A grid network in the loop tables of a run with the progress lines on.
struct Grid {
    TestRun t;
    explicit Grid(const bench::GridParameters& p) {
        bench::load_grid_network(t.run, bench::make_grid_network(p));
        t.st.progress_mode = 1;
    }
};

bench::GridParameters grid(int cells, int segments, uint64_t seed, float tolerance) {
    bench::GridParameters p;
    p.cells = cells;
    p.segments = segments;
    p.path_grid_pipes = std::min(6, cells * segments / 2);
    p.path_branch_pipes = 5;
    p.seed = seed;
    p.head_tolerance = tolerance;
    return p;
}

// A ladder of closed loops of 3 to 7 pipes, each sharing a link with the one before (walked
// the other way), then an open path that shares links with the ladder and one that does not.
void load_ladder(CalcState& s, uint64_t seed, int32_t closed_loops) {
    bench::Random rnd{seed};
    struct Pipe {
        float link;
        double flow;
    };
    std::vector<std::vector<Pipe>> loops;
    float next_link = 1;
    for (int32_t i = 0; i < closed_loops; ++i) {
        std::vector<Pipe> loop;
        if (i > 0) loop.push_back({loops.back().back().link, -loops.back().back().flow});
        for (int n = 3 + rnd.pick(5) - (i > 0); n > 0; --n) loop.push_back({next_link++, rnd.uniform(-0.02, 0.02)});
        loops.push_back(loop);
    }
    loops.push_back(
        {{loops[0][1].link, -loops[0][1].flow}, {next_link++, 0.004}, {loops[1][2].link, loops[1][2].flow}});
    loops.push_back({{next_link++, 0.003}, {next_link++, 0.0}});
    int32_t most = 0;
    for (const auto& l : loops) most = std::max(most, static_cast<int32_t>(l.size()));
    const auto n = static_cast<int32_t>(loops.size());
    s.loop_count = n;
    s.max_loop_pipe_count = static_cast<float>(most);
    s.head_tolerance = 0.001f;
    s.progress_mode = 1;
    s.loop_pipe_count.create(n);
    s.loop_open.create(n);
    s.loop_number.create(n);
    for (Table2<float>* t : {&s.loop_pipe_link, &s.loop_pipe_diameter, &s.loop_pipe_length, &s.loop_pipe_c_value})
        t->create(most, n);
    s.loop_pipe_from.create(most, n);
    s.loop_pipe_to.create(most, n);
    s.loop_pipe_flow.create(most, n);
    s.loop_pipe_head_loss.create(most, n);
    static const float kDiameters[] = {0.1f, 0.15f, 0.2f, 0.3f};
    for (int32_t i = 1; i <= n; ++i) {
        const auto& loop = loops[static_cast<size_t>(i - 1)];
        s.loop_pipe_count(i) = static_cast<float>(loop.size());
        s.loop_open(i) = i > closed_loops ? 1.0f : 0.0f;
        s.loop_number(i) = static_cast<float>(i);
        for (int32_t j = 1; j <= static_cast<int32_t>(loop.size()); ++j) {
            s.loop_pipe_link(j, i) = loop[static_cast<size_t>(j - 1)].link;
            s.loop_pipe_flow(j, i) = loop[static_cast<size_t>(j - 1)].flow;
            s.loop_pipe_diameter(j, i) = kDiameters[rnd.pick(4)];
            s.loop_pipe_length(j, i) = static_cast<float>(50 + rnd.pick(250));
            s.loop_pipe_c_value(j, i) = static_cast<float>(110 + 10 * rnd.pick(4));
        }
    }
}

// An open path's closure error is 0.00009 whatever its flows: below that tolerance the
// balancing runs into its iteration limit, in the loop that the reference names.
TEST(LadderBalancing, IterationLimitAsWithTheReference) {
    TestRun t;
    load_ladder(t.st, 4, 2);
    t.st.head_tolerance = 0.00001f;
    t.st.progress_mode = 0;
    compared_calls = 0;
    const std::string cause = expect_failure([&] { balance_loops(t.run, LoopPipeIndex(t.run.st)); }).what();
    EXPECT_EQ(compared_calls, 1);
    EXPECT_NE(cause.find("管網 3 が 10000 回の修正計算で収束しません"), std::string::npos) << cause;
}

TEST(LadderBalancing, LoopsOfUnevenLengthAsWithTheReference) {
    for (uint64_t seed : {1, 2, 3}) {
        for (int32_t loops : {2, 7, 19}) {
            SCOPED_TRACE(std::to_string(loops) + " loops, seed " + std::to_string(seed));
            TestRun t;
            load_ladder(t.st, seed, loops);
            compared_calls = 0;
            balance_loops(t.run, LoopPipeIndex(t.run.st));
            EXPECT_EQ(compared_calls, 1);
            EXPECT_GT(t.st.correction_count, 1);
        }
    }
}

TEST(GridBalancing, SizesSeedsAndTolerancesAsWithTheReference) {
    const bench::GridParameters cases[] = {grid(10, 2, bench::GridParameters{}.seed, 0.01f),
                                           grid(10, 2, bench::GridParameters{}.seed, 0.001f), grid(6, 3, 5, 0.001f),
                                           grid(3, 1, 11, 0.0001f), grid(12, 1, 7, 0.002f)};
    for (const auto& p : cases) {
        SCOPED_TRACE(std::to_string(p.cells) + " cells, seed " + std::to_string(p.seed));
        Grid g(p);
        compared_calls = 0;
        balance_loops(g.t.run, LoopPipeIndex(g.t.run.st));
        // A second call continues from the balanced flows and counts on, as in the design pass.
        g.t.st.head_tolerance = std::max(g.t.st.head_tolerance / 2, 0.0001f);
        balance_loops(g.t.run, LoopPipeIndex(g.t.run.st));
        EXPECT_EQ(compared_calls, 2);
        EXPECT_GT(g.t.st.correction_count, 10);
    }
}

// Links that start without flow: their zero flows become tiny in the first iteration, in both
// occurrences of a shared link, which turns the sign of the later occurrence's resistance.
TEST(GridBalancing, LinksWithoutFlowAsWithTheReference) {
    for (int every : {3, 7}) {
        SCOPED_TRACE("every " + std::to_string(every) + "th link");
        Grid g(grid(4, 2, 9, 0.001f));
        CalcState& s = g.t.st;
        for (int32_t i = 1; i <= s.loop_count; ++i)
            for (int32_t j = 1; j <= count_of(s.loop_pipe_count(i)); ++j)
                if (static_cast<int>(s.loop_pipe_link(j, i)) % every == 0) s.loop_pipe_flow(j, i) = 0;
        compared_calls = 0;
        balance_loops(g.t.run, LoopPipeIndex(g.t.run.st));
        EXPECT_EQ(compared_calls, 1);
    }
}

// A failing balancing names the same pipe, loop or quantity as the reference, after the same
// progress lines, whichever loop of the layout meets the fault first.
TEST(GridBalancing, FailuresAsWithTheReference) {
    struct FailureCase {
        const char* what;  // part of the cause
        std::function<void(CalcState&)> spoil;
    };
    const FailureCase cases[] = {
        {"の損失水頭", [](CalcState& s) { s.loop_pipe_flow(3, 2) = std::nan(""); }},
        {"損失水頭の累計", [](CalcState& s) { s.loop_pipe_diameter(2, 4) = 1e-10f; }},
        {"損失水頭の累計",
         [](CalcState& s) {  // two pipes: the one in the lower loop is named
             s.loop_pipe_diameter(4, 3) = 1e-10f;
             s.loop_pipe_diameter(1, 1) = 1e-10f;
         }},
        {"の抵抗",
         [](CalcState& s) {
             s.loop_pipe_diameter(2, 3) = 5e-12f;  // a head loss near 1e30 m at 1e-13 m3/s
             s.loop_pipe_flow(2, 3) = 1e-13;
         }},
        {"口径", [](CalcState& s) { s.loop_pipe_diameter(1, 5) = 0; }},
        {"延長", [](CalcState& s) { s.loop_pipe_length(3, 4) = -1; }},
        {"管路がありません", [](CalcState& s) { s.loop_pipe_count(3) = 0; }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(grid(3, 1, 3, 0.001f));
        c.spoil(g.t.st);
        compared_calls = 0;
        const std::string cause = expect_failure([&] { balance_loops(g.t.run, LoopPipeIndex(g.t.run.st)); }).what();
        EXPECT_EQ(compared_calls, 1);
        EXPECT_NE(cause.find(c.what), std::string::npos) << cause;
    }
}

}  // namespace
}  // namespace zef::equivalence
