/*
 * Tests agricultural demand, the distribution of initial flows through a branched network, and the
 * setting up of loop flows. Each test builds a CalcState by hand through the Net fixture. Net
 * sizes the per-node tables and fills slot tables with up to three incoming and three following
 * links per node. DemandNet adds one soil type, six periods and optional secondary sources to a
 * two-node network. Results are read back from the state tables, and failures come back as the
 * cause text returned by failure_of, which is empty when nothing failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demand/agricultural_demand.h"
#include "hydraulics/initial_flows.h"
#include "network/loop_pipe_index.h"
#include "state/run_failure.h"
#include "support/expect_failure.h"
#include "support/test_support.h"

namespace zef {
namespace {

using testing::failure_of;

// A network of nodes P1..Pn with the per-case tables of the distribution; links are
// numbered in the order they are added. Every node starts with the demand 1e-12.
struct Net {
    // t is declared before s, so the state exists before s is bound to t.st.
    testing::TestRun t;
    CalcState& s = t.st;
    int32_t nodes;
    // Counts links as they are added, so each new link's number is its position in the call order.
    int32_t links = 0;

    // The link slot tables are 3 by n, with a column per node. A node therefore holds at most
    // three incoming and three following links in these tables.
    explicit Net(int32_t n) : nodes(n) {
        s.node_count = static_cast<float>(n);
        s.node_label.create(n);
        s.node_in_count.create(n);
        s.node_out_count.create(n);
        s.node_in_link.create(3, n);
        s.branch_link.create(3, n);
        s.node_demand.create(n);
        s.following_link_flow.create(3, n);
        s.incoming_link_flow.create(3, n);
        s.node_onward_flow.create(n);
        for (int32_t i = 1; i <= n; ++i) {
            s.node_label(i) = "P" + std::to_string(i);
            s.node_demand(i) = 1e-12f;
        }
    }
    void link(int32_t from, int32_t to) {
        ++links;
        s.node_out_count(from) += 1;
        // The slot used is the count just incremented, so a node's first following link lands in
        // slot 1. Link numbers are stored as floats like the other table entries.
        s.branch_link(static_cast<int32_t>(s.node_out_count(from)), from) = static_cast<float>(links);
        s.node_in_count(to) += 1;
        s.node_in_link(static_cast<int32_t>(s.node_in_count(to)), to) = static_cast<float>(links);
    }
    void distribute() {
        // The total is zeroed here because this path calls the distribution alone, without the
        // demand step that precedes it in the case loop.
        s.total_outflow = 0;
        distribute_initial_flows(t.run);
    }
};

// Source P1 feeding P2, which holds soil, area, puddling day, misc supply and source data.
struct DemandNet : Net {
    // Sets up one soil with depths of 20, 10 and 100 and an area of 10000 at P2. The secondary
    // source tables are created with zero columns, so no source applies until add_source is
    // called.
    DemandNet() : Net(2) {
        link(1, 2);
        s.period_count = 6;
        s.soil_type_count = 1;
        s.normal_depth.create(1);
        s.management_depth.create(1);
        s.puddling_depth.create(1);
        s.normal_depth(1) = 20;
        s.management_depth(1) = 10;
        s.puddling_depth(1) = 100;
        s.irrigation_factor = 1;
        s.node_soil.create(2);
        s.node_area.create(2);
        s.node_day.create(2);
        s.node_misc_supply.create(2);
        s.node_period_flow.create(6, 2);
        s.node_soil(2) = 1;
        s.node_area(2) = 10000;
        s.sub_source_node.create(0);
        s.sub_source_flow.create(6, 0);
    }
    void add_source(const std::string& node, float flow) {
        s.sub_source_count = 1;
        s.sub_source_node.create(1);
        s.sub_source_flow.create(6, 1);
        s.sub_source_node(1) = node;
        // The same inflow is given to all six periods, so the case's period does not matter to the
        // source.
        for (int32_t p = 1; p <= 6; ++p) s.sub_source_flow(p, 1) = flow;
    }
    // The demand and the distribution that follows it in the case loop.
    void compute(int32_t period) {
        // The period doubles as the current case and selects the period flows and the puddling-day
        // comparisons.
        s.current_case = period;
        compute_agricultural_demand(t.run);
        distribute_initial_flows(t.run);
    }
};

TEST(AgriculturalDemand, DemandOfOneNodeByPeriodAndSettings) {
    struct Case {
        const char* what;
        int32_t period;
        int32_t management_mode;
        float factor;
        float soil;
        float day;
        float misc;
        float source;  // < 0: no secondary source
        int32_t flow_kind;
        float expected;
        double normal, management, puddling, misc_flow;
    };
    // Each expected part fits depth × area / 1000 / 86400, rounded to five decimals. For example,
    // 20 × 10000 / 1000 / 86400 ≈ 0.0023148 gives 0.00231, and dividing by a factor of 0.8 gives
    // 0.00289. Misc supply 3 gives 3/86400 → 0.00003, which adds to 0.00234. With flow input kind
    // 1, the period flow 12.5 becomes 0.0125 plus 0.00003, and the factor of 0 is not used.
    const Case cases[] = {
        {"normal period", 1, 0, 1, 1, 0, 0, -1, 2, 0.00231f, 0.00231, 0, 0, 0},
        {"irrigation factor 0.8", 1, 0, 0.8f, 1, 0, 0, -1, 2, 0.00289f, 0.00289, 0, 0, 0},
        {"misc supply 3.00 m3/day", 1, 0, 1, 1, 0, 3, -1, 2, 0.00234f, 0.00231, 0, 0, 0.00003},
        {"mode 1, before the puddling day", 2, 1, 1, 1, 4, 0, -1, 2, 1e-12f, 0, 0, 0, 0},
        {"mode 1, day before puddling", 3, 1, 1, 1, 4, 0, -1, 2, 1e-12f, 0, 0, 0, 0},
        {"mode 1, puddling day", 4, 1, 1, 1, 4, 0, -1, 2, 0.01157f, 0, 0, 0.01157, 0},
        {"mode 1, after puddling", 5, 1, 1, 1, 4, 0, -1, 2, 0.00116f, 0, 0.00116, 0, 0},
        {"mode 1, no puddling day", 3, 1, 1, 1, 0, 0, -1, 2, 0.00116f, 0, 0.00116, 0, 0},
        {"mode 0, before puddling", 2, 0, 1, 1, 4, 0, -1, 2, 0.00116f, 0, 0.00116, 0, 0},
        {"mode 0, puddling day", 4, 0, 1, 1, 4, 0, -1, 2, 0.01157f, 0, 0.00116, 0.01157, 0},
        {"soil 0", 1, 0, 1, 0, 0, 0, -1, 2, 1e-12f, 0, 0, 0, 0},
        {"soil beyond the count", 1, 0, 1, 2, 0, 0, -1, 2, 1e-12f, 0, 0, 0, 0},
        {"secondary source replaces all", 1, 0, 1, 1, 0, 3, 5, 2, -0.005f, 0.00231, 0, 0, 0.00003},
        {"source inflow 0", 1, 0, 1, 1, 0, 0, 0, 2, 1e-12f, 0.00231, 0, 0, 0},
        {"flow input kind 1", 3, 0, 0, 1, 0, 3, -1, 1, 0.01253f, 0, 0, 0, 0.00003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemandNet net;
        net.s.management_mode = c.management_mode;
        net.s.irrigation_factor = c.factor;
        net.s.node_soil(2) = c.soil;
        net.s.node_day(2) = c.day;
        net.s.misc_category_count = 1;
        net.s.node_misc_supply(2) = c.misc;
        if (c.source >= 0) net.add_source("P2", c.source);
        net.s.flow_input_kind = c.flow_kind;
        // The period flow is set only in the case's own period, so only that period's value can
        // reach the demand.
        net.s.node_period_flow(c.period, 2) = 12.5f;
        // The value 99 shows that the demand path restarts the total rather than adding to it.
        net.s.total_outflow = 99;
        net.compute(c.period);

        EXPECT_FLOAT_EQ(net.s.node_demand(2), c.expected);
        // EXPECT_FLOAT_EQ allows a few ulps, so a demand left at the 1e-12 floor is also checked
        // exactly.
        if (c.expected == 1e-12f) {
            EXPECT_EQ(net.s.node_demand(2), 1e-12f);
        }
        EXPECT_EQ(net.s.node_demand(1), 1e-12f);
        EXPECT_EQ(net.s.node_normal_flow(2), c.normal);
        EXPECT_EQ(net.s.node_management_flow(2), c.management);
        EXPECT_EQ(net.s.node_puddling_flow(2), c.puddling);
        EXPECT_EQ(net.s.node_misc_flow(2), c.misc_flow);
        EXPECT_EQ(net.s.outflow_log_kind, 2);
        // The distribution ran on a total started from 0.
        EXPECT_DOUBLE_EQ(net.s.total_outflow, static_cast<double>(net.s.node_demand(2)) + 1e-12f);
    }
}

TEST(AgriculturalDemand, FailuresNameTheNode) {
    {
        DemandNet net;
        // A factor of 0 with a soil in range fails, and the cause names P2 and the factor. The
        // step left in the run shows where it failed.
        net.s.irrigation_factor = 0;
        std::string cause = failure_of([&] { net.compute(1); });
        EXPECT_NE(cause.find("節点 P2"), std::string::npos) << cause;
        EXPECT_NE(cause.find("散水係数"), std::string::npos) << cause;
        EXPECT_EQ(net.t.run.step, Step::AgriculturalDemand);
    }
    {
        // Without a soil in range the factor is never divided by.
        DemandNet net;
        net.s.irrigation_factor = 0;
        net.s.node_soil(2) = 0;
        EXPECT_EQ(failure_of([&] { net.compute(1); }), "");
    }
    {
        DemandNet net;
        // 1e10 × 1e37 is beyond single precision, so the demand fails with an overflow cause
        // rather than storing infinity.
        net.s.normal_depth(1) = 1e10f;
        net.s.node_area(2) = 1e37f;
        std::string cause = failure_of([&] { net.compute(1); });
        EXPECT_NE(cause.find("単精度"), std::string::npos) << cause;
        EXPECT_NE(cause.find("節点 P2"), std::string::npos) << cause;
    }
}

TEST(InitialFlows, ChainsResolveInSweepsOfNodeOrder) {
    // 1 -> 2 -> 3 numbered in flow order takes one sweep; in 1 -> 3 -> 2 node 3 is visited
    // before its following node 2 has passed anything, so it takes two.
    const struct {
        int32_t middle, end;
        float sweeps;
    } chains[] = {{2, 3, 1}, {3, 2, 2}};
    for (const auto& c : chains) {
        SCOPED_TRACE(c.middle);
        Net net(3);
        net.link(1, c.middle);
        net.link(c.middle, c.end);
        net.s.node_demand(2) = 0.002f;
        net.s.node_demand(3) = 0.003f;
        net.distribute();
        EXPECT_EQ(net.s.distribution_sweeps, c.sweeps);
        // The end node's incoming link carries exactly its demand, and the middle node passes that
        // same amount onward.
        EXPECT_EQ(net.s.incoming_link_flow(1, c.end), net.s.node_demand(c.end));
        EXPECT_EQ(net.s.node_onward_flow(c.middle), net.s.node_demand(c.end));
        // The source's following link carries both demands, 0.002 + 0.003 = 0.005.
        EXPECT_FLOAT_EQ(net.s.following_link_flow(1, 1), 0.005f);
        EXPECT_FLOAT_EQ(net.s.node_onward_flow(1), 0.005f);
    }
    {
        // A total of 0.0001: no sweep at all.
        Net net(2);
        net.link(1, 2);
        net.s.node_demand(2) = 0.0001f;
        net.distribute();
        EXPECT_EQ(net.s.distribution_sweeps, 0.0f);
        EXPECT_EQ(net.s.incoming_link_flow(1, 2), 0.0f);
        EXPECT_EQ(net.s.following_link_flow(1, 1), 0.0f);
        EXPECT_EQ(net.s.node_onward_flow(1), 0.0001f);
    }
}

TEST(InitialFlows, LeafFedFromThreeSidesSplits30_30_40InSlotOrder) {
    Net net(4);
    net.link(1, 2);
    net.link(1, 3);
    net.link(1, 4);  // slot 1 of node 4
    net.link(2, 4);  // slot 2
    net.link(3, 4);  // slot 3
    net.s.node_demand(4) = 0.01f;
    net.distribute();
    EXPECT_EQ(net.s.distribution_sweeps, 1.0f);
    // Node 4's demand of 0.01 is split by slot as 30 % + 30 % + the remaining 40 %, giving 0.003,
    // 0.003 and 0.004.
    EXPECT_FLOAT_EQ(net.s.incoming_link_flow(1, 4), 0.003f);
    EXPECT_EQ(net.s.incoming_link_flow(2, 4), net.s.incoming_link_flow(1, 4));
    EXPECT_FLOAT_EQ(net.s.incoming_link_flow(3, 4), 0.004f);
    // Node 1's third following link is 1→4, which fills slot 1 of node 4. Node 3's first following
    // link is 3→4, which fills slot 3 and so carries the 0.004.
    EXPECT_FLOAT_EQ(net.s.following_link_flow(3, 1), 0.003f);
    EXPECT_FLOAT_EQ(net.s.following_link_flow(1, 3), 0.004f);
    EXPECT_FLOAT_EQ(net.s.node_onward_flow(1), 0.01f);
}

// Without progress lines a node whose following links have not changed is passed over; the
// flows, onward flows and sweep count must be those of full sweeps (as with progress lines),
// also where two nodes write one following link's flow.
TEST(InitialFlows, PassingOverSettledNodesChangesNothing) {
    // Numbering against the flow means each sweep moves demand only one node further upstream, and
    // the test needs more than ten sweeps.
    auto build = [](Net& net, bool shared) {
        // A tree numbered against its flow: 1 -> 20 -> 19 -> ... -> 3, with a branch from
        // every fifth node to a leaf numbered after it.
        net.link(1, 20);
        for (int32_t n = 20; n > 3; --n) net.link(n, n - 1);
        // Leaves 21 to 24 hang from nodes 5, 10, 15 and 20.
        for (int32_t n = 5; n <= 20; n += 5) net.link(n, 20 + n / 5);
        // The demands cycle through 0.001 to 0.007, for example node 3 → 0.004 and node 7 → 0.001.
        for (int32_t n = 3; n <= 24; ++n) net.s.node_demand(n) = 0.001f * static_cast<float>(n % 7 + 1);
        if (shared) {
            // Node 2 takes the incoming link of node 20, whose flow grows sweep by sweep, and
            // writes its own flow there after node 20 in every sweep.
            net.s.node_in_count(2) = 1;
            net.s.node_in_link(1, 2) = net.s.node_in_link(1, 20);
            net.s.node_demand(2) = 0.0009f;
        }
    };
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        Net full(24), passed(24);
        build(full, shared);
        build(passed, shared);
        // Progress mode makes every node be visited in every sweep. The other network uses the
        // default, which passes over settled nodes.
        full.s.progress_mode = 1;
        const std::string cause = failure_of([&] { full.distribute(); });
        // The failure text must match too, whether it is empty or not.
        EXPECT_EQ(failure_of([&] { passed.distribute(); }), cause);
        EXPECT_EQ(passed.s.distribution_sweeps, full.s.distribution_sweeps);
        EXPECT_GT(full.s.distribution_sweeps, 10.0f);
        for (int32_t n = 1; n <= 24; ++n) {
            EXPECT_EQ(passed.s.node_onward_flow(n), full.s.node_onward_flow(n)) << n;
            for (int32_t k = 1; k <= 3; ++k) {
                EXPECT_EQ(passed.s.incoming_link_flow(k, n), full.s.incoming_link_flow(k, n)) << n;
                EXPECT_EQ(passed.s.following_link_flow(k, n), full.s.following_link_flow(k, n)) << n;
            }
        }
    }
}

TEST(InitialFlows, ProgressLinesByFlowInputKind) {
    const struct {
        int32_t kind;
        std::vector<std::string> lines;
    } cases[] = {
        {1,
         {"計算回数 =  1    TOTAL Q =  1234.56    節点 P2    の流出量 =       0.00",
          "計算回数 =  1    TOTAL Q =  1234.56    節点 P1    の流出量 =    1234.56"}},
        {2,
         {"計算回数 =  1    TOTAL Q =     1.23    節点 P2    の流出量 =     0.00",
          "計算回数 =  1    TOTAL Q =     1.23    節点 P1    の流出量 =     1.23"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Net net(2);
        net.link(1, 2);
        // Flow input kind 1 prints flows × 1000 with two decimals (1.23456 → 1234.56), and kind 2
        // prints the flow as it is (1.23). The lines come downstream node first, then the source.
        net.s.node_demand(2) = 1.23456f;
        net.s.progress_mode = 1;
        net.s.flow_input_kind = c.kind;
        net.distribute();
        EXPECT_EQ(net.t.ui.lines, c.lines);
    }
}

TEST(InitialFlows, WaterThatCannotReachTheSourceFailsTheRun) {
    struct Case {
        const char* what;
        void (*build)(Net&);
        const char* names;
    };
    const Case cases[] = {
        {"node without incoming links",
         [](Net& n) {
             n.link(1, 2);
             // P3 has a demand but no incoming link, so its water has no path.
             n.s.node_demand(3) = 0.002f;
         },
         "P3 (計 1 節点)"},
        {"source with its own demand",
         [](Net& n) {
             n.link(1, 2);
             n.link(2, 3);
             // The source node P1 has its own demand, so P1 is named as well.
             n.s.node_demand(1) = 0.005f;
             n.s.node_demand(3) = 0.002f;
         },
         "P1 (計 1 節点)"},
        {"incoming link that no node starts, blocking the node upstream",
         [](Net& n) {
             n.link(1, 2);
             n.link(2, 3);
             // Link 9 is not started by any node, so P3 cannot pass its demand. P2, which waits on
             // P3, is named after it.
             n.s.node_in_link(1, 3) = 9;
             n.s.node_demand(3) = 0.002f;
         },
         "P3, P2 (計 2 節点)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Net net(3);
        c.build(net);
        std::string cause = failure_of([&] { net.distribute(); });
        EXPECT_NE(cause.find(std::string("水源へ届かない水を持つ節点: ") + c.names), std::string::npos) << cause;
        EXPECT_EQ(net.t.run.step, Step::InitialFlows);
    }
}

TEST(InitialFlows, FourIncomingLinksWithoutFollowingLinkFail) {
    Net net(5);
    for (int32_t from = 1; from <= 3; ++from) net.link(from, 5);
    // A fourth incoming link is counted although only three slots exist, and node 5 has no
    // following link. The cause names the node and the count of four.
    net.s.node_in_count(5) = 4;  // a fourth link the slot table cannot hold
    net.s.node_demand(5) = 0.004f;
    std::string cause = failure_of([&] { net.distribute(); });
    EXPECT_NE(cause.find("節点 P5"), std::string::npos) << cause;
    EXPECT_NE(cause.find("4 本"), std::string::npos) << cause;
}

TEST(LoopFlows, ReversedPipesAndLaterOccurrencesOfSharedLinks) {
    Net net(5);
    // Link n−1 is the first incoming link of node n and carries flow[n−2].
    const float flow[] = {0.002f, 0.003f, 0.004f, 0.005f};  // links 1..4, ending at nodes 2..5
    for (int32_t n = 2; n <= 5; ++n) {
        net.s.node_in_link(1, n) = static_cast<float>(n - 1);
        net.s.incoming_link_flow(1, n) = flow[n - 2];
    }
    CalcState& s = net.s;
    s.loop_count = 2;
    s.max_loop_pipe_count = 3;
    s.loop_pipe_count.create(2);
    s.loop_pipe_link.create(3, 2);
    s.loop_pipe_reversed.create(3, 2);
    s.loop_pipe_to.create(3, 2);
    s.loop_pipe_c_value.create(3, 2);
    s.pipe_type_count = 1;
    s.type_c_value.create(10);
    s.type_c_value(1) = 130;
    s.loop_pipe_count(1) = 3;
    s.loop_pipe_count(2) = 2;
    // Loop 1: links 1, 2 (reversed), 3; loop 2: link 4 (reversed), then link 2 again,
    // walked the same way as in loop 1.
    const float link[3][2] = {{1, 4}, {2, 2}, {3, 0}};
    const float reversed[3][2] = {{0, 1}, {1, 1}, {0, 0}};
    for (int32_t j = 1; j <= 3; ++j)
        for (int32_t i = 1; i <= 2; ++i) {
            s.loop_pipe_link(j, i) = link[j - 1][i - 1];
            s.loop_pipe_reversed(j, i) = reversed[j - 1][i - 1];
        }
    set_up_loop_flows(net.t.run, LoopPipeIndex(net.t.st));

    EXPECT_EQ(s.loop_pipe_flow(1, 1), static_cast<double>(0.002f));
    // A reversed pipe takes the negated flow of its link.
    EXPECT_EQ(s.loop_pipe_flow(2, 1), -static_cast<double>(0.003f));
    EXPECT_EQ(s.loop_pipe_flow(3, 1), static_cast<double>(0.004f));
    EXPECT_EQ(s.loop_pipe_flow(1, 2), -static_cast<double>(0.005f));
    // Link 2 appears again in loop 2. It takes the negation of the flow at its first occurrence in
    // loop 1, −(−0.003) = 0.003, and its own reversed flag does not change that.
    EXPECT_EQ(s.loop_pipe_flow(2, 2), static_cast<double>(0.003f));  // -(master), not its own sign
    EXPECT_EQ(s.loop_pipe_flow(3, 2), 0.0);
    // Pipes within a loop's count get the C value 130 of the one pipe type, and a pipe beyond the
    // count stays 0.
    EXPECT_EQ(s.loop_pipe_c_value(3, 1), 130.0f);
    EXPECT_EQ(s.loop_pipe_c_value(2, 2), 130.0f);
    EXPECT_EQ(s.loop_pipe_c_value(3, 2), 0.0f);  // beyond loop 2's pipes
    // The gradient table is sized by the largest pipe count (3) and the loop count (2).
    EXPECT_EQ(s.loop_pipe_gradient.upper1(), 3);
    EXPECT_EQ(s.loop_pipe_gradient.upper2(), 2);
}

}  // namespace
}  // namespace zef
