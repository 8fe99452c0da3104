// Loop balancing, diameter selection, pipe types and pipe velocities on loop tables built
// directly in the state.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hydraulics/diameter_selection.h"
#include "hydraulics/loop_balancing.h"
#include "hydraulics/pipe_velocity.h"
#include "hydraulics/power_term.h"
#include "network/loop_pipe_index.h"
#include "state/numeric.h"
#include "support/expect_failure.h"
#include "support/grid_network.h"
#include "support/test_support.h"

namespace zef {
namespace {

using testing::expect_failure;
using testing::TestRun;

// One pipe as a loop table holds it: the link it belongs to, its signed flow (positive along the
// loop's order, negative against it), diameter in metres, length and C value; 0.2 m, 100 m and C
// 130 unless a test gives others.
struct Pipe {
    float link;
    double flow;
    float diameter = 0.2f;
    float length = 100;
    float c = 130;
};

// An open path has its closure fixed at 0.00009 and gets no flow correction; a closed loop is
// corrected until its head losses sum to within the tolerance.
struct Loop {
    bool open;
    std::vector<Pipe> pipes;
};

// Loop tables as the network model and the flow set-up leave them; pipe j of loop i runs
// from node "S<i>-<j>" to "E<i>-<j>".
void load_loops(CalcState& s, const std::vector<Loop>& loops, float tolerance) {
    // Every two-dimensional table is sized by the longest loop (rows) and the loop count
    // (columns), so shorter loops leave their lower rows unused.
    const int32_t n = static_cast<int32_t>(loops.size());
    int32_t most = 0;
    for (const auto& l : loops) most = std::max(most, static_cast<int32_t>(l.pipes.size()));
    s.loop_count = n;
    s.max_loop_pipe_count = static_cast<float>(most);
    s.head_tolerance = tolerance;
    // Mode 1 makes the balancing print one progress line per loop and iteration; the tests below
    // count those lines.
    s.progress_mode = 1;
    s.loop_pipe_count.create(n);
    s.loop_open.create(n);
    s.loop_number.create(n);
    // Tables are indexed from 1 as (pipe, loop); the saved diameter, type, type name and gradient
    // are only created here, not filled.
    for (Table2<float>* t :
         {&s.loop_pipe_link, &s.loop_pipe_diameter, &s.loop_pipe_given_diameter, &s.loop_pipe_saved_diameter,
          &s.loop_pipe_length, &s.loop_pipe_c_value, &s.loop_pipe_type, &s.loop_pipe_gradient})
        t->create(most, n);
    for (Table2<std::string>* t : {&s.loop_pipe_from, &s.loop_pipe_to, &s.loop_pipe_type_name}) t->create(most, n);
    // Flows and head losses are kept apart from the Single tables: the tests compare them as
    // Doubles, bit for bit.
    s.loop_pipe_flow.create(most, n);
    s.loop_pipe_head_loss.create(most, n);
    for (int32_t i = 1; i <= n; ++i) {
        const Loop& loop = loops[static_cast<size_t>(i - 1)];
        // Counts and flags are stored as floats, as the state keeps them, so callers cast them
        // back to integers.
        s.loop_pipe_count(i) = static_cast<float>(loop.pipes.size());
        s.loop_open(i) = loop.open ? 1.0f : 0.0f;
        s.loop_number(i) = static_cast<float>(i);
        for (int32_t j = 1; j <= static_cast<int32_t>(loop.pipes.size()); ++j) {
            const Pipe& p = loop.pipes[static_cast<size_t>(j - 1)];
            const std::string id = std::to_string(i) + "-" + std::to_string(j);
            s.loop_pipe_from(j, i) = "S" + id;
            s.loop_pipe_to(j, i) = "E" + id;
            s.loop_pipe_link(j, i) = p.link;
            s.loop_pipe_flow(j, i) = p.flow;
            s.loop_pipe_diameter(j, i) = p.diameter;
            s.loop_pipe_given_diameter(j, i) = p.diameter;
            s.loop_pipe_length(j, i) = p.length;
            s.loop_pipe_c_value(j, i) = p.c;
        }
    }
}

// Head loss per unit length by the formula written out, factor by factor.
double naive_gradient(float c, float d, double q) {
    // Hazen–Williams in its SI form: 10.666 · C^-1.85 · D^-4.87 · |Q|^1.85, each power taken on
    // its own so the result can be compared exactly with the implementation.
    return 10.666 * std::pow(static_cast<double>(c), -1.85) * std::pow(static_cast<double>(d), -4.87) *
           std::pow(std::fabs(q), 1.85);
}

// Length that gives the pipe the head loss |h| at the flow q.
float length_for_loss(double h, float c, float d, double q) {
    // Inverts the gradient: the length at which the pipe loses |h| metres at flow q; the sign of
    // the loss then comes only from the sign of the flow.
    return static_cast<float>(std::fabs(h) / naive_gradient(c, d, q));
}

// Reads the counter of a progress line: "修正回数  = 5  管網番号 = 1 …" gives 5; std::stoi throws on a
// line of another form.
int counter_of(const std::string& line) {
    const std::string head = "修正回数  = ";
    return std::stoi(line.substr(head.size(), line.find("  管網番号") - head.size()));
}

// The balancing transcribed step by step, with the scans in loop order, as the oracle for
// the indexed, column-wise implementation.
struct ReferenceBalancing {
    // Indexed [loop][pipe] from 1; row and column 0 stay zero, so the running sum at pipe 1 adds
    // 0.
    std::vector<std::vector<double>> q, h;
    // Mirrors correction_count, raised through a Double addition and cast back, as the Single
    // counter is.
    float count = 0;
    // Starts at 10 for every loop so the first loop always makes at least one iteration.
    std::vector<float> closure;

    explicit ReferenceBalancing(const CalcState& s) {
        const int32_t L = s.loop_count;
        auto n = [&](int32_t i) { return static_cast<int32_t>(s.loop_pipe_count(i)); };
        // The first occurrence of pipe j's link in a loop before i (earlier) or after i, scanning
        // loops then pipes in order; {0, 0} when there is none.
        auto first = [&](int32_t j, int32_t i, bool earlier) {
            for (int32_t l = 1; l <= L; ++l)
                for (int32_t p = 1; p <= n(l); ++p)
                    if ((earlier ? l < i : l > i) && s.loop_pipe_link(p, l) == s.loop_pipe_link(j, i))
                        return std::pair<int32_t, int32_t>{p, l};
            return std::pair<int32_t, int32_t>{0, 0};
        };
        // One more column than the longest loop, for the 1-based pipe index.
        const size_t P = static_cast<size_t>(s.max_loop_pipe_count) + 1;
        q.assign(static_cast<size_t>(L) + 1, std::vector<double>(P, 0));
        h = q;
        std::vector<std::vector<float>> lt(q.size(), std::vector<float>(P, 0)), rt = lt;
        std::vector<float> corr(q.size(), 0);
        closure.assign(q.size(), 10);
        // The counter goes on from the state's value, so successive calls of one case keep
        // counting.
        count = s.correction_count;
        for (int32_t i = 1; i <= L; ++i)
            for (int32_t j = 1; j <= n(i); ++j) q[i][j] = s.loop_pipe_flow(j, i);
        // Each loop is waited for in turn, but only once: a loop already passed is not checked
        // again when later iterations move its closure.
        for (int32_t k = 1; k <= L; ++k) {
            while (closure[k] > s.head_tolerance) {
                count = static_cast<float>(count + 1.0);
                for (int32_t i = 1; i <= L; ++i)
                    for (int32_t j = 1; j <= n(i); ++j) {
                        // A link seen in an earlier loop copies that occurrence negated, since a
                        // shared pipe runs the opposite way in the two loops.
                        auto [p, l] = first(j, i, true);
                        if (l) {
                            h[i][j] = -h[l][p];
                            q[i][j] = -q[l][p];
                        } else {
                            double x = 10.666 * std::pow(static_cast<double>(s.loop_pipe_c_value(j, i)), -1.85) *
                                       std::pow(static_cast<double>(s.loop_pipe_diameter(j, i)), -4.87) *
                                       std::pow(std::fabs(q[i][j]), 1.85) * s.loop_pipe_length(j, i);
                            h[i][j] = q[i][j] < 0 ? -x : x;
                        }
                        lt[i][j] = static_cast<float>(h[i][j] + lt[i][j - 1]);
                        // The closure is taken at the loop's last pipe from the Single running
                        // sum; open paths always report 0.00009.
                        if (j == n(i)) closure[i] = s.loop_open(i) != 0 ? 0.00009f : std::fabs(lt[i][j]);
                    }
                for (int32_t i = 1; i <= L; ++i)
                    for (int32_t j = 1; j <= n(i); ++j) {
                        // A zero flow becomes 1E-15 so h/Q below never divides by zero; the head
                        // loss was already taken at zero, so it stays 0.
                        if (q[i][j] == 0) q[i][j] = 1E-15;
                        if (s.loop_open(i) != 0) continue;
                        // Σ(h/Q) is summed in Single, divided by 1000 term by term.
                        float r = static_cast<float>(h[i][j] / q[i][j] / 1000);
                        rt[i][j] = static_cast<float>(static_cast<double>(r) + rt[i][j - 1]);
                        if (j < n(i)) continue;
                        float sum = rt[i][j] == 0 ? static_cast<float>(1E-15) : rt[i][j];
                        // The Hardy Cross correction -Σh / (1.85·Σ(h/Q)): with Σh = 0.5 and
                        // Σ(h/Q)/1000 = 0.1 it gives -0.5 / 0.185 / 1000 = -0.0027027.
                        corr[i] = static_cast<float>(-static_cast<double>(lt[i][j]) / (1.85 * sum) / 1000);
                    }
                // Loops are updated in order, so a later occurrence copies a flow that was already
                // corrected in this pass.
                for (int32_t i = 1; i <= L; ++i) {
                    if (s.loop_open(i) != 0) continue;
                    for (int32_t j = 1; j <= n(i); ++j) {
                        auto [p, l] = first(j, i, true);
                        auto [pm, m] = first(j, i, false);
                        // A first occurrence shared with a later loop takes its own correction
                        // minus that loop's; an open later loop's correction is always 0.
                        if (l) q[i][j] = -q[l][p];
                        else if (m) q[i][j] = q[i][j] + corr[i] - static_cast<double>(corr[m]);
                        else q[i][j] = q[i][j] + corr[i];
                    }
                }
            }
        }
    }
};

// ---------------------------------------------------------------------------------------
// Loop balancing

TEST(LoopBalancing, MatchesTheStepByStepBalancingBitForBit) {
    // A small grid with open paths of three pipes, and a tolerance tight enough to need several
    // iterations.
    bench::GridParameters params;
    params.cells = 4;
    params.path_grid_pipes = 3;
    params.path_branch_pipes = 3;
    params.head_tolerance = 0.002f;
    const bench::GridNetwork net = bench::make_grid_network(params);
    TestRun t;
    bench::load_grid_network(t.run, net);
    // The reference must be built before balance_loops, which overwrites the flows it starts from.
    const ReferenceBalancing ref(t.st);

    balance_loops(t.run, LoopPipeIndex(t.run.st));

    // More than five iterations, so the exact comparison covers flows corrected many times over.
    ASSERT_GT(ref.count, 5);
    // A closed loop passed early ends above the tolerance: the comparison covers the single
    // round over the loops.
    bool drifted = false;
    // At least one closed loop must end above the tolerance, proving the case where a passed loop
    // is not revisited is exercised.
    for (int32_t i = 1; i <= t.st.loop_count; ++i)
        drifted = drifted || (t.st.loop_open(i) == 0 && ref.closure[i] > t.st.head_tolerance);
    EXPECT_TRUE(drifted);
    // Exact equality: the indexed implementation must do the same operations in the same order as
    // the reference.
    EXPECT_EQ(t.st.correction_count, ref.count);
    for (int32_t i = 1; i <= t.st.loop_count; ++i) {
        EXPECT_EQ(t.st.loop_closure_error(i), ref.closure[i]) << "loop " << i;
        for (int32_t j = 1; j <= static_cast<int32_t>(t.st.loop_pipe_count(i)); ++j) {
            EXPECT_EQ(t.st.loop_pipe_flow(j, i), ref.q[i][j]) << "pipe " << j << " of loop " << i;
            EXPECT_EQ(t.st.loop_pipe_head_loss(j, i), ref.h[i][j]) << "pipe " << j << " of loop " << i;
        }
    }
}

// The loop waited for last within the tolerance, continuity at every node, shared links
// opposite.
void check_balanced_grid(const bench::GridNetwork& net) {
    TestRun t;
    bench::load_grid_network(t.run, net);
    balance_loops(t.run, LoopPipeIndex(t.run.st));
    const CalcState& s = t.st;

    // The closed loops come first and the open paths never hold back, so the last closed
    // loop is the last one iterations were made for: its head losses, those of the last
    // iteration, close within the tolerance, and so does the last loop of the table.
    int32_t last_closed = 0;
    for (int32_t i = 1; i <= s.loop_count; ++i)
        if (s.loop_open(i) == 0) last_closed = i;
    ASSERT_GT(last_closed, 0);
    // Σh of the last closed loop, from the head losses of the final iteration.
    double sum = 0;
    for (int32_t j = 1; j <= static_cast<int32_t>(s.loop_pipe_count(last_closed)); ++j)
        sum += s.loop_pipe_head_loss(j, last_closed);
    EXPECT_LE(std::fabs(sum), s.head_tolerance);
    EXPECT_LE(s.loop_closure_error(last_closed), s.head_tolerance);
    EXPECT_LE(s.loop_closure_error(s.loop_count), s.head_tolerance);

    // Flow of every link in its own direction: the first closed-loop occurrence, or the
    // first flow for a link outside the closed loops.
    std::vector<double> link_flow(net.links.size());
    std::vector<bool> set(net.links.size(), false);
    for (size_t k = 0; k < net.links.size(); ++k) link_flow[k] = net.links[k].flow;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const auto& loop = net.loops[static_cast<size_t>(i - 1)];
        for (int32_t j = 1; j <= static_cast<int32_t>(loop.pipes.size()); ++j) {
            const auto& lp = loop.pipes[static_cast<size_t>(j - 1)];
            // Only the first closed-loop occurrence gives a link its flow; forward turns the flow
            // in loop order into the link's direction.
            if (loop.open || set[static_cast<size_t>(lp.link)]) continue;
            set[static_cast<size_t>(lp.link)] = true;
            link_flow[static_cast<size_t>(lp.link)] = lp.forward ? s.loop_pipe_flow(j, i) : -s.loop_pipe_flow(j, i);
        }
    }
    // Flows are Double and the Single corrections of a loop cancel at each of its nodes, so
    // continuity holds to the rounding of the additions, far below a Single's resolution.
    std::vector<double> net_inflow(net.node_names.size(), 0);
    // Flow into a node minus flow out of it must equal the node's demand; index 0 is left out of
    // the check.
    for (size_t k = 0; k < net.links.size(); ++k) {
        net_inflow[static_cast<size_t>(net.links[k].to)] += link_flow[k];
        net_inflow[static_cast<size_t>(net.links[k].from)] -= link_flow[k];
    }
    for (size_t n = 1; n < net.node_names.size(); ++n)
        EXPECT_NEAR(net_inflow[n], net.demand[n], 1e-12) << net.node_names[n];
    // Occurrences of a shared link leave with opposite head losses; in two closed loops with
    // opposite flows too (an open path keeps the flow it copied before the last update).
    const LoopPipeIndex index(t.st);
    for (int32_t i = 1; i <= s.loop_count; ++i)
        for (int32_t j = 1; j <= static_cast<int32_t>(s.loop_pipe_count(i)); ++j) {
            // The earlier occurrence of the same link, which this one copies; not found for a
            // first occurrence.
            LoopPipeRef m = index.master(j, i);
            if (!m.found()) continue;
            EXPECT_EQ(s.loop_pipe_head_loss(j, i), -s.loop_pipe_head_loss(m.pipe, m.loop));
            if (s.loop_open(i) == 0) {
                EXPECT_EQ(s.loop_pipe_flow(j, i), -s.loop_pipe_flow(m.pipe, m.loop));
            }
        }
}

TEST(LoopBalancing, GridNetworkClosesTheLastLoopAndKeepsContinuity) {
    // With seed 5 some closed loops passed early drift above the tolerance while later ones
    // are waited for; they are not tested again.
    for (uint64_t seed : {bench::GridParameters{}.seed, uint64_t{5}}) {
        SCOPED_TRACE(seed);
        bench::GridParameters params;
        params.seed = seed;
        check_balanced_grid(bench::make_grid_network(params));
    }
}

TEST(LoopBalancing, CorrectionIsMinusHeadSumOverResistanceSum) {
    // Σh = 0.75 - 0.25 = 0.5 m and Σ(h/Q) = 75 + 25 = 100, so the resistance sum is 0.1.
    const float c = 130, d = 0.2f;
    const Pipe forward{1, 0.01, d, length_for_loss(0.75, c, d, 0.01), c};
    const Pipe back{2, -0.01, d, length_for_loss(0.25, c, d, 0.01), c};
    TestRun t;
    load_loops(t.st, {{false, {forward, back}}}, 1.0f);  // one iteration brings Σh to 0.5 <= 1
    balance_loops(t.run, LoopPipeIndex(t.run.st));

    EXPECT_EQ(t.st.correction_count, 1);
    EXPECT_NEAR(t.st.loop_resistance_sum(1), 0.1, 1e-6);
    // -0.5 / (1.85 · 0.1) / 1000 = -0.0027027.
    EXPECT_NEAR(t.st.loop_flow_correction(1), -0.0027027, 1e-7);
    // The closure is measured before the correction, so it is the 0.5 m of the starting flows.
    EXPECT_NEAR(t.st.loop_closure_error(1), 0.5, 1e-6);
    // Neither link is shared, so both pipes take the same correction.
    EXPECT_EQ(t.st.loop_pipe_flow(1, 1), 0.01 + static_cast<double>(t.st.loop_flow_correction(1)));
    EXPECT_EQ(t.st.loop_pipe_flow(2, 1), -0.01 + static_cast<double>(t.st.loop_flow_correction(1)));
    ASSERT_EQ(t.ui.lines.size(), 1u);
    EXPECT_EQ(t.ui.lines[0],
              "修正回数  = 1  管網番号 = 1  計算精度  (Σh) = ｜" + number_text(t.st.loop_closure_error(1)) + "｜");
}

TEST(LoopBalancing, SharedLinkTakesBothCorrectionsAndTheLaterOccurrenceCopiesIt) {
    // Link 7 stands in closed loops 1 and 2 and in open path 3.
    TestRun t;
    load_loops(t.st,
               {{false, {{1, 0.03}, {7, 0.01}, {2, -0.02}}},
                {false, {{7, -0.01}, {3, 0.02}, {4, -0.015}}},
                {true, {{7, 0.01}, {5, 0.0}}}},
               1.0f);
    balance_loops(t.run, LoopPipeIndex(t.run.st));
    const CalcState& s = t.st;
    // A tolerance of 1 m lets one iteration close both loops.
    ASSERT_EQ(s.correction_count, 1);
    const double c1 = s.loop_flow_correction(1), c2 = s.loop_flow_correction(2);
    EXPECT_NE(c1, 0);
    EXPECT_NE(c2, 0);
    EXPECT_EQ(s.loop_flow_correction(3), 0);
    // Loop 1 holds link 7's first occurrence and loop 2 the next one, so it takes c1 minus loop
    // 2's correction.
    EXPECT_EQ(s.loop_pipe_flow(2, 1), 0.01 + c1 - c2);
    EXPECT_EQ(s.loop_pipe_flow(1, 2), -s.loop_pipe_flow(2, 1));
    EXPECT_EQ(s.loop_pipe_head_loss(1, 2), -s.loop_pipe_head_loss(2, 1));
    EXPECT_EQ(s.loop_pipe_flow(1, 1), 0.03 + c1);
    EXPECT_EQ(s.loop_pipe_flow(2, 2), 0.02 + c2);
    // The open path is not corrected: its copy of link 7 is the master's flow before the update.
    EXPECT_EQ(s.loop_pipe_flow(1, 3), -0.01);
    EXPECT_EQ(s.loop_pipe_flow(2, 3), 1E-15);
}

TEST(LoopBalancing, OpenPathsOnlyMakeOneIteration) {
    TestRun t;
    load_loops(t.st, {{true, {{1, 0.02}, {2, 0.0}}}, {true, {{3, -0.01}}}}, 0.0001f);
    // Open paths report 0.00009, below the 0.0001 tolerance, so a single iteration is enough: the
    // counter goes from 4 to 5.
    t.st.correction_count = 4;  // carried over from an earlier call of the case
    balance_loops(t.run, LoopPipeIndex(t.run.st));
    const CalcState& s = t.st;
    EXPECT_EQ(s.correction_count, 5);
    EXPECT_EQ(t.ui.lines, (std::vector<std::string>{"修正回数  = 5  管網番号 = 1  計算精度  (Σh) = ｜0.00009｜",
                                                    "修正回数  = 5  管網番号 = 2  計算精度  (Σh) = ｜0.00009｜"}));
    EXPECT_EQ(s.loop_pipe_flow(1, 1), 0.02);
    EXPECT_EQ(s.loop_pipe_flow(2, 1), 1E-15);
    EXPECT_EQ(s.loop_pipe_flow(1, 2), -0.01);
    // Loss over the default 100 m pipe of 0.2 m and C 130.
    EXPECT_EQ(s.loop_pipe_head_loss(1, 1), naive_gradient(130, 0.2f, 0.02) * 100);
    // Negative flow gives a negative head loss of the same size.
    EXPECT_EQ(s.loop_pipe_head_loss(1, 2), -(naive_gradient(130, 0.2f, 0.01) * 100));
    // The zero flow is swapped for 1E-15 only after its head loss was taken.
    EXPECT_EQ(s.loop_pipe_head_loss(2, 1), 0);
}

// With no loops nothing iterates and nothing is printed, yet the velocity and gradient tables are
// still created.
TEST(LoopBalancing, NoLoopsMakesNoIteration) {
    TestRun t;
    load_loops(t.st, {}, 0.001f);
    t.st.correction_count = 3;
    balance_loops(t.run, LoopPipeIndex(t.run.st));
    EXPECT_EQ(t.st.correction_count, 3);
    EXPECT_TRUE(t.ui.lines.empty());
    EXPECT_TRUE(t.st.loop_pipe_velocity.created());
    EXPECT_TRUE(t.st.loop_pipe_hydraulic_gradient.created());
}

// The balancing's power function must be std::pow itself, value for value: flows over every
// magnitude a run meets, both signs' magnitudes, zero, the tiny stand-in and special values.
TEST(LoopBalancing, PowerFunctionGivesTheBitsOfStdPow) {
    // Compared at the exponent 1.85 the balancing uses; a fixed seed keeps the 200000 random flows
    // the same on every run.
    const PowerFunction power = power_function();
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> exponent(-20.0, 6.0);
    std::vector<double> flows = {0.0, 1e-15, 1.0, 0.5, 1e300, INFINITY, NAN, 5e-324};
    for (int n = 0; n < 200000; ++n) flows.push_back(std::pow(10.0, exponent(random)));
    // Neighbours of a few flows, where a different rounding would show first.
    for (double x : {0.001, 0.0125, 0.3}) {
        double y = x;
        for (int n = 0; n < 1000; ++n) flows.push_back(y = std::nextafter(y, 1.0));
    }
    int differing = 0;
    for (double q : flows) {
        // Volatile keeps the compiler from evaluating std::pow on a known constant, so both sides
        // are runtime calls.
        volatile double base = q;
        const double expected = std::pow(base, 1.85);
        const double got = power(base, 1.85);
        // Results are compared as bit patterns; two NaNs count as equal whatever their bits.
        if (std::bit_cast<uint64_t>(expected) != std::bit_cast<uint64_t>(got) &&
            !(std::isnan(expected) && std::isnan(got)))
            ++differing;
    }
    EXPECT_EQ(differing, 0);
}

// Each case spoils one value of a valid two-loop table; the cause must name the loop, the pipe and
// the value, and the run must stay at the balancing step.
TEST(LoopBalancing, RefusesDataWithoutDefinedHeadLoss) {
    struct Case {
        const char* name;
        std::function<void(CalcState&)> spoil;
        std::vector<std::string> cause_parts;
    };
    // The diameter is stored in metres but reported in mm; a tolerance of -1 m can never be met,
    // so the iteration limit is reached.
    const std::vector<Case> cases = {
        {"zero diameter",
         [](CalcState& s) { s.loop_pipe_diameter(1, 2) = 0; },
         {"管網 2 の管路 1（S2-1 → E2-1）", "口径 0 mm が正の値ではありません"}},
        {"negative diameter, in mm as written",
         [](CalcState& s) { s.loop_pipe_diameter(2, 1) = -0.15f; },
         {"管網 1 の管路 2", "口径 -150 mm が正の値ではありません"}},
        {"negative C", [](CalcState& s) { s.loop_pipe_c_value(2, 1) = -1; }, {"管網 1 の管路 2", "Ｃ値 -1"}},
        {"negative length", [](CalcState& s) { s.loop_pipe_length(2, 2) = -5; }, {"管網 2 の管路 2", "延長 -5 m"}},
        {"infinite head loss", [](CalcState& s) { s.loop_pipe_flow(1, 1) = 1e200; }, {"管網 1 の管路 1", "損失水頭"}},
        {"no convergence",
         [](CalcState& s) { s.head_tolerance = -1; },
         {"管網 1 が 10000 回の修正計算で収束しません", "許容値 -1 m）。一般パラメータの計算は正の値にしてください"}},
        {"closed loop without pipes", [](CalcState& s) { s.loop_pipe_count(2) = 0; }, {"管網 2 に管路がありません"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        load_loops(t.st, {{false, {{1, 0.02}, {2, -0.01}}}, {false, {{3, 0.01}, {4, -0.02}}}}, 0.001f);
        t.st.progress_mode = 0;
        c.spoil(t.st);
        const std::string cause = expect_failure([&] { balance_loops(t.run, LoopPipeIndex(t.run.st)); }).what();
        for (const std::string& part : c.cause_parts) EXPECT_NE(cause.find(part), std::string::npos) << cause;
        EXPECT_EQ(t.run.step, Step::BalanceLoops);
    }
}

// ---------------------------------------------------------------------------------------
// Diameter selection

struct DesignRun {
    // Declared before s so the reference binds to an already constructed run.
    TestRun t;
    CalcState& s = t.st;

    // One open path: its head losses come straight from the flows, without corrections.
    explicit DesignRun(std::vector<Pipe> pipes, std::vector<Loop> more = {}) {
        // The designed pipes become loop 1, an open path, so their head losses come from the flows
        // without corrections.
        more.insert(more.begin(), Loop{true, std::move(pipes)});
        load_loops(s, more, 0.001f);
        s.progress_mode = 0;
        // Three periods with case 3 being computed; every case has a tentative diameter of 150 and
        // a tentative gradient of 2.
        s.period_count = 3;
        s.current_case = 3;
        s.tentative_diameter.create(20);
        s.tentative_gradient.create(20);
        for (int c = 1; c <= 3; ++c) {
            s.tentative_diameter(c) = 150;
            s.tentative_gradient(c) = 2;
        }
        // Nominal diameters and their bands are in mm while loop diameters are in metres: 0.0995 m
        // is 99.5 mm, inside 95–105, so it rounds to 0.1 m.
        s.diameter_count = 2;
        s.nominal_diameter.create(2);
        s.band_min_diameter.create(2);
        s.band_max_diameter.create(2);
        s.nominal_diameter(1) = 100, s.band_min_diameter(1) = 95, s.band_max_diameter(1) = 105;
        s.nominal_diameter(2) = 150, s.band_min_diameter(2) = 140, s.band_max_diameter(2) = 160;
    }
};

TEST(DiameterSelection, DesignsRoundsAndAppliesMinimums) {
    const float c = 130;
    // Flow that gives 0.15 m the tentative gradient 2 per mille.
    const double q_tentative = std::pow(0.002 / naive_gradient(c, 0.15f, 1.0), 1 / 1.85);
    struct Case {
        const char* name;
        float given;
        double flow;
        float tentative_min;
        float min;
        float expected;
        double tolerance;
        float balanced_with;  // diameter of the tentative balancing; 0 = fixed pipe, no gradient
    };
    const std::vector<Case> cases = {
        {"gradient equal to the tentative one", 0.001f, q_tentative, 0, 0, 0.15f, 1e-6, 0.15f},
        {"tentative minimum, rounded to nominal", 0.001f, 0.001, 0.0995f, 0.05f, 0.1f, 0, 0.15f},
        {"no rounding without a minimum diameter", 0.001f, 0.001, 0.0995f, 0, 0.0995f, 0, 0.15f},
        {"no band matches", 0.001f, 0.001, 0.12f, 0.05f, 0.12f, 0, 0.15f},
        {"fixed 150 mm", 0.15f, 0.001, 0, 0.05f, 0.15f, 0, 0},
        {"fixed below the minimum diameter", 0.15f, 0.001, 0, 0.2f, 0.2f, 0, 0},
        {"10 mm balanced as given, then designed", 0.01f, 1e-6, 0.0995f, 0.05f, 0.1f, 0, 0.01f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DesignRun r({{1, k.flow, k.given, 100, c}});
        r.s.tentative_min_diameter = k.tentative_min;
        r.s.min_diameter = k.min;
        select_diameters(r.t.run, LoopPipeIndex(r.t.run.st));
        // A fixed pipe is expected to keep a gradient of 0; the other rows take the gradient of
        // the diameter they were balanced with.
        const double gradient = k.balanced_with == 0 ? 0 : naive_gradient(c, k.balanced_with, k.flow);
        EXPECT_NEAR(r.s.loop_pipe_gradient(1, 1), gradient, gradient * 1e-6);
        EXPECT_NEAR(r.s.loop_pipe_diameter(1, 1), k.expected, k.tolerance);
        // The saved diameter must follow the chosen one.
        EXPECT_EQ(r.s.loop_pipe_saved_diameter(1, 1), r.s.loop_pipe_diameter(1, 1));
    }
}

TEST(DiameterSelection, KeepsTheLargestDiameterOverTheCases) {
    // Link 1 stands in both paths; cases 3, 2, 1 design every pipe as 0.10, 0.15 and 0.125 m.
    DesignRun r({{1, 0.001, 0.001f}}, {{true, {{2, 0.001, 0.001f}, {1, -0.001, 0.001f}}}});
    // Indexed by case number; entry 0 is unused.
    const float designed[] = {0, 0.125f, 0.15f, 0.10f};
    // The running maximum over cases 3, 2, 1: 0.10, then max(0.10, 0.15) = 0.15, then max(0.15,
    // 0.125) = 0.15.
    const float kept[] = {0, 0.15f, 0.15f, 0.10f};
    for (int32_t c = 3; c >= 1; --c) {
        r.s.current_case = c;
        r.s.tentative_min_diameter = designed[c];
        select_diameters(r.t.run, LoopPipeIndex(r.t.run.st));
        // Both occurrences of the shared link 1 and the other pipe must all hold the kept
        // diameter.
        for (auto [j, i] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
            EXPECT_EQ(r.s.loop_pipe_diameter(j, i), kept[c]) << "case " << c << " loop " << i;
            EXPECT_EQ(r.s.loop_pipe_saved_diameter(j, i), kept[c]) << "case " << c << " loop " << i;
        }
    }
}

TEST(DiameterSelection, BalancingCounterRunsOnIntoTheFinalBalancing) {
    // A fixed 0.2 m open path with no flow and one closed loop: two progress lines per iteration.
    DesignRun r({{9, 0.0, 0.2f, 50}}, {{false, {{1, 0.03, 0.001f}, {2, 0.01, 0.001f}, {3, -0.02, 0.001f}}}});
    r.s.progress_mode = 1;
    r.s.head_tolerance = 0.0001f;
    r.s.tentative_min_diameter = 0.05f;
    select_diameters(r.t.run, LoopPipeIndex(r.t.run.st));
    const size_t first_call = r.t.ui.lines.size();
    assign_pipe_types(r.t.run);
    balance_loops(r.t.run, LoopPipeIndex(r.t.run.st));
    ASSERT_GT(first_call, 2u);
    ASSERT_GT(r.t.ui.lines.size(), first_call);
    // Line k carries counter k/2 + 1 across both calls, so the final balancing goes on from the
    // count the diameter selection left.
    for (size_t k = 0; k < r.t.ui.lines.size(); ++k)
        EXPECT_EQ(counter_of(r.t.ui.lines[k]), static_cast<int>(k / 2 + 1));
}

// Case 3 is the current case, and its tentative gradient must not be 0.
TEST(DiameterSelection, ZeroTentativeGradientFailsNamingTheCase) {
    DesignRun r({{1, 0.001, 0.001f}});
    r.s.tentative_gradient(3) = 0;
    EXPECT_NE(std::string(expect_failure([&] { select_diameters(r.t.run, LoopPipeIndex(r.t.run.st)); }).what())
                  .find("計算ケース 3 の仮勾配が 0"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Pipe types

TEST(PipeTypes, TypeByNumberThenByDiameterThenByOldName) {
    struct Case {
        const char* name;
        float type;
        float diameter;
        const char* old_name;
        const char* expected_name;
        float expected_c;
    };
    // The types are DCIP for 300–1000 mm with C 130 and PVC for 50–300 mm with C 140; the rows
    // expect PVC to take C 150 from 0.175 m up, a type number outside 1–2 to fall back to the
    // diameter, and a diameter in no range to keep the old name.
    const std::vector<Case> cases = {
        {"number wins over diameter", 1, 0.2f, "", "DCIP", 130},
        {"PVC by diameter, large", 0, 0.2f, "", "PVC", 150},
        {"PVC at 0.175 m", 0, 0.175f, "", "PVC", 150},
        {"PVC below 0.175 m", 0, 0.15f, "", "PVC", 140},
        {"number beyond the types", 5, 0.15f, "", "PVC", 140},
        {"outside every range keeps an unknown name", 0, 2.0f, "SP", "SP", 110},
        {"outside every range keeps a known name", 0, 0.04f, "DCIP", "DCIP", 130},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestRun t;
        CalcState& s = t.st;
        load_loops(s, {{true, {{1, 0.01, k.diameter, 100, 110}}}}, 0.001f);
        s.loop_pipe_type(1, 1) = k.type;
        s.loop_pipe_type_name(1, 1) = k.old_name;
        s.pipe_type_count = 2;
        s.pipe_type_name.create(2);
        s.type_c_value.create(10);
        s.type_min_diameter.create(2);
        s.type_max_diameter.create(2);
        s.pipe_type_name(1) = "DCIP", s.type_c_value(1) = 130, s.type_min_diameter(1) = 300,
        s.type_max_diameter(1) = 1000;
        s.pipe_type_name(2) = "PVC", s.type_c_value(2) = 140, s.type_min_diameter(2) = 50, s.type_max_diameter(2) = 300;
        assign_pipe_types(t.run);
        EXPECT_EQ(s.loop_pipe_type_name(1, 1), k.expected_name);
        EXPECT_EQ(s.loop_pipe_c_value(1, 1), k.expected_c);
    }
}

// ---------------------------------------------------------------------------------------
// Pipe velocity and hydraulic gradient

TEST(PipeVelocity, HazenWilliamsGradientAndVelocity) {
    TestRun t;
    CalcState& s = t.st;
    // 10.666 · 110^-1.85 · 0.1^-4.87 · 0.01^1.85 ≈ 0.0264 per metre for pipes 1 and 3.
    load_loops(s, {{false, {{1, 0.01, 0.1f, 100, 110}, {2, 0.0, 0.1f, 100, 110}, {3, -0.01, 0.1f, 100, 110}}}}, 0.001f);
    s.loop_pipe_velocity.create(3, 1);
    s.loop_pipe_hydraulic_gradient.create(3, 1);
    compute_pipe_velocities(t.run);
    EXPECT_NEAR(s.loop_pipe_hydraulic_gradient(1, 1), 0.02639, 0.000005);
    EXPECT_NEAR(s.loop_pipe_velocity(1, 1), 1.28, 0.005);
    EXPECT_EQ(s.loop_pipe_hydraulic_gradient(2, 1), 0);
    EXPECT_EQ(s.loop_pipe_velocity(2, 1), 0);
    // A reversed flow gives the same gradient and velocity as the forward one: both are stored as
    // magnitudes.
    EXPECT_EQ(s.loop_pipe_hydraulic_gradient(3, 1), s.loop_pipe_hydraulic_gradient(1, 1));
    EXPECT_EQ(s.loop_pipe_velocity(3, 1), s.loop_pipe_velocity(1, 1));
}

}  // namespace
}  // namespace zef
