// Pipe-end data, accumulated losses, hydraulic grades and static heads on small networks
// whose loop tables are built directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "hydraulics/hydraulic_grade.h"
#include "hydraulics/pipe_end_data.h"
#include "hydraulics/static_heads.h"
#include "network/loop_pipe_index.h"
#include "state/run_failure.h"
#include "support/expect_failure.h"
#include "support/test_support.h"

namespace zef {
namespace {

using testing::expect_failure;
using testing::TestRun;

struct Loop {
    std::vector<std::string> nodes;  // closed when the last name repeats the first
    std::vector<double> losses;      // head loss of each pipe
    std::vector<int> reversed = {};  // reversal flag of each pipe; empty = none reversed
};
struct Control {
    std::string name;
    float change;
};

// Builds the loop tables, the nodes (ground height 100 + node number, in order of first
// appearance), the pressure-control nodes and the per-case tables of the case head.
void build(TestRun& t, const std::vector<Loop>& loops, const std::vector<Control>& controls) {
    CalcState& s = t.st;
    s.low_water_level = 50;
    s.high_water_level = 60;
    s.loop_count = static_cast<int32_t>(loops.size());
    size_t most = 0;
    for (const Loop& l : loops) most = std::max(most, l.nodes.size() - 1);
    s.max_loop_pipe_count = static_cast<float>(most);
    const auto P = static_cast<int32_t>(most), L = s.loop_count;
    s.loop_pipe_count.create(L);
    s.loop_open.create(L);
    for (Table2<std::string>* tb : {&s.loop_pipe_from, &s.loop_pipe_to}) tb->create(P, L);
    for (Table2<float>* tb : {&s.loop_pipe_reversed, &s.loop_pipe_link, &s.loop_pipe_control_mark}) tb->create(P, L);
    s.loop_pipe_head_loss.create(P, L);
    s.node_label.create(500);
    std::vector<std::string> names;
    std::map<std::pair<std::string, std::string>, int> links;
    for (int32_t i = 1; i <= L; ++i) {
        const Loop& l = loops[static_cast<size_t>(i - 1)];
        s.loop_pipe_count(i) = static_cast<float>(l.nodes.size() - 1);
        s.loop_open(i) = l.nodes.front() == l.nodes.back() ? 0 : 1;
        for (const std::string& n : l.nodes)
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        for (int32_t j = 1; j < static_cast<int32_t>(l.nodes.size()); ++j) {
            const std::string& a = l.nodes[static_cast<size_t>(j - 1)];
            const std::string& b = l.nodes[static_cast<size_t>(j)];
            s.loop_pipe_from(j, i) = a;
            s.loop_pipe_to(j, i) = b;
            s.loop_pipe_head_loss(j, i) = l.losses[static_cast<size_t>(j - 1)];
            if (!l.reversed.empty())
                s.loop_pipe_reversed(j, i) = static_cast<float>(l.reversed[static_cast<size_t>(j - 1)]);
            auto key = std::minmax(a, b);
            auto it = links.try_emplace({key.first, key.second}, static_cast<int>(links.size()) + 1).first;
            s.loop_pipe_link(j, i) = static_cast<float>(it->second);
        }
    }
    s.node_count = static_cast<float>(names.size());
    s.ground_height.create(static_cast<int64_t>(names.size()));
    for (size_t n = 1; n <= names.size(); ++n) {
        s.node_label(static_cast<int64_t>(n)) = names[n - 1];
        s.ground_height(static_cast<int64_t>(n)) = static_cast<float>(100 + n);
    }
    s.pressure_node_count = static_cast<int32_t>(controls.size());
    s.pressure_node_name.create(s.pressure_node_count);
    s.pressure_change.create(s.pressure_node_count);
    for (int32_t m = 1; m <= s.pressure_node_count; ++m) {
        s.pressure_node_name(m) = controls[static_cast<size_t>(m - 1)].name;
        s.pressure_change(m) = controls[static_cast<size_t>(m - 1)].change;
    }
}

// The head steps of one case, as the case loop runs them; returns the pressure change the
// closed loops share from then on.
float run_heads(TestRun& t) {
    if (t.st.pressure_node_count > 0) mark_control_pipes(t.run);
    const LoopPipeIndex index(t.st);
    float closed_loop_pressure_change = 0;
    collect_pipe_end_data(t.run, index, closed_loop_pressure_change);
    compute_hydraulic_grade(t.run, index);
    compute_static_heads(t.run, index);
    return closed_loop_pressure_change;
}

using Field = Table2<float> CalcState::*;
constexpr Field S = &CalcState::pipe_start_loss_total;
constexpr Field E = &CalcState::pipe_end_loss_total;
constexpr Field GS = &CalcState::pipe_start_grade;
constexpr Field GE = &CalcState::pipe_end_grade;
constexpr Field K = &CalcState::pipe_control_head_change;
constexpr Field SS = &CalcState::pipe_start_static_head;
constexpr Field SE = &CalcState::pipe_end_static_head;
constexpr Field MARK = &CalcState::loop_pipe_control_mark;
constexpr Field START_VALUE = &CalcState::pipe_start_control_value;
constexpr Field END_VALUE = &CalcState::pipe_end_control_value;
constexpr Field START_GROUND = &CalcState::pipe_start_ground_height;
constexpr Field END_GROUND = &CalcState::pipe_end_ground_height;

struct Expect {
    Field field;
    std::vector<double> values;  // positions 1, 2, ... of the loop
};
struct Scenario {
    const char* name;
    std::vector<Loop> loops;
    std::vector<Control> controls;
    std::vector<std::pair<int32_t, Expect>> expected;  // by loop
};

const Scenario kScenarios[] = {
    {"no control nodes: rounded losses, later loops continue or start from the source",
     {{{"A", "B", "C"}, {1.2344, 0.5006}}, {{"B", "D"}, {0.3337}}, {{"X", "Y"}, {0.1004}}},
     {},
     {{1, {S, {0, 1.234}}},
      {1, {E, {1.234, 1.735}}},
      {1, {GS, {50, 48.766}}},
      {1, {GE, {48.766, 48.265}}},
      {1, {SS, {60, 60}}},
      {1, {SE, {60, 60}}},
      {1, {START_GROUND, {101, 102}}},
      {1, {END_GROUND, {102, 103}}},
      // continues the loss of pipe 1 of loop 1 with its own loss not rounded
      {2, {S, {1.234}}},
      {2, {E, {1.5677}}},
      {2, {GS, {48.766}}},
      {2, {GE, {48.4323}}},
      {2, {START_GROUND, {102}}},
      {2, {END_GROUND, {104}}},
      {3, {S, {0}}},
      {3, {E, {0.1}}},
      {3, {GS, {50}}},
      {3, {GE, {49.9}}},
      {3, {SS, {60}}},
      {3, {SE, {60}}}}},
    {"open paths with a booster pump and a pressure-reducing valve",
     {{{"R", "A", "C", "P", "V", "B"}, {1.0004, 0.5002, 2.0006, 0.5, 0.25}},
      {{"V", "D"}, {0.3}},
      {{"X", "Y"}, {0.1004}},
      {{"Z", "B", "F"}, {0.2, 0.3}},
      {{"W", "Q"}, {1.0}},
      {{"V", "T", "G"}, {0.1, 0.2}, {1, 1}}},
     {{"P", 55}, {"V", -35}, {"Q", 52}, {"T", -30}},
     {{1, {MARK, {0, 0, 1, 1, 0}}},
      {1, {END_VALUE, {0, 0, 55, -35, 0}}},
      // the pump sets the grade to 55, the valve to 35; walk 2 uses the unrounded losses
      {1, {GS, {50, 49, 48.4998, 55, 35}}},
      {1, {GE, {49, 48.4998, 55, 35, 34.75}}},
      {1, {K, {0, 0, 6.5, 20, 0}}},
      // the pump restarts the loss, the valve adds its head change
      {1, {S, {0, 1, 0, 2.0006, 22.0006}}},
      {1, {E, {1, 1.5, 2.0006, 22.0006, 22.2506}}},
      {1, {SS, {60, 60, 60, 60, 35}}},
      {1, {SE, {60, 60, 60, 35, 35}}},
      {2, {GS, {35}}},
      {2, {GE, {34.7}}},
      {2, {S, {22.0006}}},
      {2, {E, {22.3006}}},
      {2, {SS, {35}}},
      {2, {SE, {35}}},
      // a later loop meeting nothing starts from the source in every walk
      {3, {GS, {50}}},
      {3, {GE, {49.9}}},
      {3, {S, {0}}},
      {3, {E, {0.1}}},
      {3, {SS, {60}}},
      {3, {SE, {60}}},
      // meets loop 1 at its second pipe only
      {4, {SS, {60, 35}}},
      {4, {SE, {60, 35}}},
      // a pump on the first pipe of a loop meeting nothing
      {5, {GS, {50}}},
      {5, {GE, {52}}},
      {5, {K, {2}}},
      {5, {S, {0}}},
      {5, {E, {1}}},
      {5, {SS, {60}}},
      {5, {SE, {60}}},
      // reversed pipes starting at valves; walk 2 passes the second like a plain pipe, so its
      // end loss, which walk 3 leaves unchanged, follows the walk-2 losses
      {6, {MARK, {1, 1}}},
      {6, {START_VALUE, {-35, -30}}},
      {6, {END_VALUE, {-30, 0}}},
      {6, {GS, {35, 34.9}}},
      {6, {GE, {34.9, 34.9}}},
      {6, {K, {0.1, 0}}},
      {6, {S, {22.0006, 22.1006}}},
      {6, {E, {22.1006, 2.8006}}},
      {6, {SS, {35, 35}}},
      {6, {SE, {35, 60}}}}},
    {"closed loop with valves at a forward and a reversed pipe",
     {{{"R", "V1", "A", "V2", "R"}, {1.0004, 2.0, -2.9379, -0.0625}, {0, 0, 1, 1}}, {{"A", "V1"}, {0.4}, {1}}},
     {{"V2", -20}, {"V1", -10}},
     // marked: end of a forward pipe, start of a reversed pipe; not the start of a forward pipe
     {{1, {MARK, {1, 0, 0, 1}}},
      {1, {END_VALUE, {-10, 0, 0, 0}}},
      {1, {START_VALUE, {0, 0, 0, -10}}},
      {1, {GS, {50, 10, 8, 10.9379}}},
      {1, {GE, {10, 8, 10.9379, 49.9379}}},
      {1, {K, {40, 0, 0, 39}}},
      // -0.0625 rounds half up to -0.062; the reversed valve pipe keeps its walk-1 end loss
      {1, {S, {0, 40, 42, 0.062}}},
      {1, {E, {40, 42, 39.062, 0}}},
      {1, {SS, {60, 10, 10, 10}}},
      {1, {SE, {10, 10, 10, 60}}},
      // an open path ending at a control node gets its value unmarked
      {2, {MARK, {0}}},
      {2, {END_VALUE, {-10}}},
      {2, {START_VALUE, {0}}},
      {2, {GS, {8}}},
      {2, {GE, {7.6}}},
      {2, {S, {42}}},
      {2, {E, {42.4}}},
      {2, {SS, {10}}},
      {2, {SE, {10}}}}},
    {"two control nodes of the same name: a marked pipe takes the last",
     {{{"R", "V"}, {1.0}}},
     {{"V", -35}, {"V", -40}},
     {{1, {END_VALUE, {-40}}}}},
};

TEST(Heads, ScenariosGiveTheExpectedTables) {
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        TestRun t;
        build(t, sc.loops, sc.controls);
        run_heads(t);
        EXPECT_EQ(t.st.pipe_end_control_value.created(), !sc.controls.empty());
        EXPECT_EQ(t.st.pipe_start_control_value.created(), !sc.controls.empty());
        for (const auto& [loop, ex] : sc.expected) {
            const Table2<float>& table = t.st.*ex.field;
            for (size_t j = 1; j <= ex.values.size(); ++j)
                EXPECT_NEAR(table(static_cast<int64_t>(j), loop), ex.values[j - 1], 5e-5)
                    << table.name() << " pipe " << j << " loop " << loop;
        }
    }
}

TEST(Heads, ClosedLoopValvesShareTheFirstPressureChangeForTheRun) {
    TestRun t;
    build(t, kScenarios[2].loops, kScenarios[2].controls);
    const float shared = run_heads(t);
    // V1 ends pipe 1 of the loop, so its -10 wins over V2's -20, which comes first in the list.
    EXPECT_FLOAT_EQ(t.st.pressure_change(1), -10);
    EXPECT_FLOAT_EQ(t.st.pressure_change(2), -10);
    EXPECT_FLOAT_EQ(shared, -10);
    EXPECT_FLOAT_EQ(t.st.closed_loop_control_head, 39);  // walk-1 end grade 49 of pipe 1, minus 10
}

TEST(Heads, NonFiniteOrHugeLossFailsNamingThePipe) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e39}) {
        TestRun t;
        build(t, {{{"A", "B", "C"}, {1.0, bad}}}, {});
        const LoopPipeIndex index(t.st);
        float shared = 0;
        collect_pipe_end_data(t.run, index, shared);
        SCOPED_TRACE(bad);
        const std::string cause = expect_failure([&] { compute_hydraulic_grade(t.run, index); }).what();
        EXPECT_NE(cause.find("管網 1 の管路 2"), std::string::npos) << cause;
        EXPECT_EQ(t.run.step, Step::HydraulicGrade);
    }
}

}  // namespace
}  // namespace zef
