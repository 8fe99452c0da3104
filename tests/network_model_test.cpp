// Readers of the network sections and the link and loop-pipe tables.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "driver/run_driver.h"
#include "network/network_model.h"
#include "state/run_failure.h"
#include "support/expect_failure.h"
#include "support/test_support.h"

namespace zef {
namespace {

using testing::expect_failure;
using testing::TestRun;

// The exact transcript line that a question leaves. shape() turns each one into '?', so the
// expected shapes below count questions by this text.
constexpr const char* kQuestion = "[dialog] 処理を続行しますか。";

// Settings that a test varies. The defaults are echo 0, flow kind 0, one period, no misc
// categories and no pressure nodes, so a designated initializer such as {.echo = 1} changes only
// what one case needs.
struct Settings {
    int32_t echo = 0;
    int32_t flow_kind = 0;
    int32_t periods = 1;
    int32_t misc = 0;
    int32_t pressure = 0;
};

// Copies the settings into the calculation state before create_fixed_tables and before the text is
// loaded as the data file. Each test then calls its readers on t.run in the order its sections
// stand in the text.
void prepare(TestRun& t, const Settings& s, const std::string& text) {
    t.st.echo_mode = s.echo;
    t.st.flow_input_kind = s.flow_kind;
    t.st.period_count = s.periods;
    t.st.misc_category_count = s.misc;
    t.st.pressure_node_count = s.pressure;
    create_fixed_tables(t.run);
    t.load(text);
}

// The end record has the node name E and fifteen fields in all, every number zero. Each topology
// text below ends with it.
const std::string kEndRecord = "E,,,,0,0,0,0,0,0,0,0,0,0,0\n";

// Topology of a chain N1 -> N2 -> ... -> Nn, ended by the end record.
std::string chain_topology(int n) {
    std::string text = "管路構成\n*\n";
    for (int i = 1; i <= n; ++i) {
        // The last node has no following node, so its diameter field is 0 and its out count 0.
        std::string next = i < n ? "N" + std::to_string(i + 1) : "";
        // Each node has one branch to the next, with diameter 100 and length 10. The in count is 1
        // except at N1, and the out count is 1 except at Nn. For n = 2 this gives
        // N1,N2,,,100,0,0,10,0,0,1,0,0,0,1 and then N2,,,,0,0,0,10,0,0,1,0,0,1,0.
        text += "N" + std::to_string(i) + "," + next + ",,," + (i < n ? "100" : "0") + ",0,0,10,0,0,1,0,0," +
                (i > 1 ? "1" : "0") + "," + (i < n ? "1" : "0") + "\n";
    }
    return text + kEndRecord;
}

// The transcript as symbols: '?' a question, '_' an empty line, the given symbol for a
// line in `named`, 'r' for any other line.
std::string shape(const std::vector<std::string>& transcript, const std::map<std::string, char>& named) {
    std::string out;
    for (const std::string& line : transcript) {
        // The question is tested before emptiness and before the named map, so each question line
        // becomes '?' whatever named holds.
        if (line == kQuestion) out += '?';
        else if (line.empty()) out += '_';
        else if (auto it = named.find(line); it != named.end()) out += it->second;
        else out += 'r';
    }
    return out;
}

// For n of 0 or less the loop does not run and the result is empty.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The heading that the topology echo prints at the top of each page. Tests map it to 'H' to see
// where pages start.
const std::string kTopologyHeading = "   節点   --後続点---      ---口径----    ---距離----    ---管種----   入  出 ";

// Each record holds a node name, three following nodes, their three diameters, three lengths and
// three pipe types, then the in and out counts. A branches to B and C. B branches to C and to Z,
// which has no record of its own.
const std::string kTriangle =
    "管路構成\n*\n"
    "A,B,C,,150,100,0,85,40,0,1,2,0,0,2\n"
    "B,C,Z,,100,50,0,120,30,0,1,0,0,1,2\n"
    "C,,,,0,0,0,0,0,0,0,0,0,2,0\n" +
    kEndRecord;

TEST(PipeTopology, EchoLinesPagesAndQuestions) {
    struct Case {
        const char* name;
        int32_t echo;
        std::string text;
        std::string expected_shape;
    };
    // Echo 1 prints the heading, three node rows and the end-record row, then an empty line and a
    // question; echo 2 leaves off that question. A page holds 32 rows. Thirty-one nodes plus the
    // end record fill one page exactly, so the page close (two empty lines and a question) comes
    // before the final empty line and question. With 32 nodes the end record opens a second page
    // under its own heading.
    const std::vector<Case> cases = {
        {"no echo", 0, kTriangle, ""},
        {"echo 1", 1, kTriangle, "Hrrrr_?"},
        {"echo 2 has no final question", 2, kTriangle, "Hrrrr"},
        {"end record closes a page", 1, chain_topology(31), "H" + repeat("r", 32) + "__?_?"},
        {"second page has its heading", 2, chain_topology(32), "H" + repeat("r", 32) + "__?Hr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        prepare(t, {.echo = c.echo}, c.text);
        read_pipe_topology(t.run);
        EXPECT_EQ(shape(t.ui.transcript, {{kTopologyHeading, 'H'}}), c.expected_shape);
        // In each echo mode the row counter is expected back at 0 once the section has been read.
        EXPECT_EQ(t.st.echo_row_count, 0);
    }

    TestRun t;
    prepare(t, {.echo = 1}, kTriangle);
    read_pipe_topology(t.run);
    ASSERT_GE(t.ui.lines.size(), 5u);
    // A row shows the name and the three following nodes, then the diameters, lengths, types, in
    // count and out count. Empty names print as blanks and zero fields as 0.
    EXPECT_EQ(t.ui.lines[1], "   A      B    C          150 100   0     85  40   0      1   2   0   0   2");
    EXPECT_EQ(t.ui.lines[2], "   B      C    Z          100  50   0    120  30   0      1   0   0   1   2");
    EXPECT_EQ(t.ui.lines[4], "   E                        0   0   0      0   0   0      0   0   0   0   0");
    // A branch to a node without a record of its own still counts as a link.
    EXPECT_EQ(t.st.node_count, 3);
    // The four links are A-B, A-C, B-C and B-Z; C and the end record add none.
    EXPECT_EQ(t.st.link_count, 4);
}

TEST(PipeTopology, NodeAndLinkCounts) {
    struct Case {
        const char* name;
        std::string records;
        float nodes;
        float links;
    };
    // A section whose first record is the end record gives no nodes and no links. The counts are
    // compared as floats.
    const std::vector<Case> cases = {
        {"first record ends the section", "", 0, 0},
        // "e" is a node; a following node without diameter is no link, a diameter without
        // a following node is one.
        {"lower-case e and diameter rules", "e,X,,,0,80,0,0,0,0,0,0,0,0,2\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        prepare(t, {}, "管路構成\n*\n" + c.records + kEndRecord + "next\n");
        read_pipe_topology(t.run);
        EXPECT_EQ(t.st.node_count, c.nodes);
        EXPECT_EQ(t.st.link_count, c.links);
        // The reader stops right after the end record, so the next text read is the line that
        // follows it.
        EXPECT_EQ(t.run.data.read_text(), "next");
    }
}

// Topology and loop list read from one text.
void read_network(TestRun& t, const Settings& s, const std::string& topology, const std::string& loops,
                  const std::string& rest = "") {
    // The loop list is a single line after its heading and '*' line. The rest of the text follows
    // it, so later readers find their sections there.
    prepare(t, s, topology + "管網構成\n*\n" + loops + "\n" + rest);
    read_pipe_topology(t.run);
    // Clearing the transcript between the two readers drops the topology echo, leaving only the
    // loop reader's lines for the checks.
    t.ui.transcript.clear();
    read_loop_list(t.run);
}

TEST(LoopList, LoopsPipesAndOpenPaths) {
    const std::string topology =
        "管路構成\n*\n"
        "A,B,,,100,0,0,10,0,0,0,0,0,1,1\n"
        "B,C,,,100,0,0,10,0,0,0,0,0,1,1\n"
        "C,A,D,,100,100,0,10,10,0,0,0,0,1,2\n"
        "D,,,,0,0,0,0,0,0,0,0,0,1,0\n" +
        kEndRecord;
    // Pipe j of loop `loop`, with the node names it is expected to run from and to.
    struct Pipe {
        int j, loop;
        const char* from;
        const char* to;
    };
    struct Case {
        const char* name;
        std::string list;
        int32_t loops;
        float max_pipes;
        std::vector<float> pipe_counts, open;
        std::vector<Pipe> pipes;
    };
    // An empty entry ends a loop and E ends the list. A loop whose last name equals its first is
    // closed (open 0); otherwise it is open (1). Here loop 1 is A-B-C-A with 3 pipes, and loop 2
    // is the path C-D with 1 pipe.
    const std::vector<Case> cases = {
        {"closed loop and open path",
         "A,B,C,A,,C,D,E",
         2,
         3,
         {3, 1},
         {0, 1},
         {{1, 1, "A", "B"}, {2, 1, "B", "C"}, {3, 1, "C", "A"}, {1, 2, "C", "D"}}},
        // A single name has no pipes and the position is not stepped over it: the next
        // loop starts from it and leaves out its own last name.
        {"single-name loop", "A,,B,C,D,E", 2, 2, {0, 2}, {0, 1}, {{1, 2, "A", "B"}, {2, 2, "B", "C"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        read_network(t, {}, topology, c.list);
        EXPECT_EQ(t.st.loop_count, c.loops);
        EXPECT_EQ(t.st.max_loop_pipe_count, c.max_pipes);
        for (int32_t L = 1; L <= c.loops; ++L) {
            EXPECT_EQ(t.st.loop_pipe_count(L), c.pipe_counts[L - 1]) << "loop " << L;
            EXPECT_EQ(t.st.loop_open(L), c.open[L - 1]) << "loop " << L;
            EXPECT_EQ(t.st.loop_number(L), L);
        }
        for (const Pipe& p : c.pipes) {
            EXPECT_EQ(t.st.loop_pipe_from(p.j, p.loop), p.from) << p.j << "," << p.loop;
            EXPECT_EQ(t.st.loop_pipe_to(p.j, p.loop), p.to) << p.j << "," << p.loop;
        }
        // Node labels follow record order, so the third record, C, is node 3.
        EXPECT_EQ(t.st.node_label(3), "C");
        // With echo 0 and every pipe joined by a branch in some direction, the loop reader writes
        // nothing.
        EXPECT_TRUE(t.ui.transcript.empty());
    }

    // Tables sized from the counts: 4 nodes, 2 loops of at most 3 pipes, the end entry at 8.
    TestRun t;
    read_network(t, {.periods = 3, .misc = 2}, topology, "A,B,C,A,,C,D,E");
    const CalcState& s = t.st;
    // The list tables keep their capacities of 1000 entries and 500 loops. The position table is
    // cut to the 8 entries read: A, B, C, A, the empty entry, C, D and E.
    EXPECT_EQ(s.loop_list_entry.upper(), 1000);
    EXPECT_EQ(s.loop_name_sequence.upper(), 1000);
    EXPECT_EQ(s.loop_entry_count.upper(), 500);
    EXPECT_EQ(s.loop_entry_position.upper(), 8);
    EXPECT_EQ(s.loop_list_length, 8);
    // Loop tables run to the loop count of 2. The pipe tables are sized pipes by loops, 3 by 2.
    EXPECT_EQ(s.loop_pipe_count.upper(), 2);
    for (const Table2<float>* table : {&s.loop_pipe_reversed, &s.loop_pipe_link}) {
        EXPECT_EQ(table->upper1(), 3);
        EXPECT_EQ(table->upper2(), 2);
    }
    EXPECT_EQ(s.loop_pipe_to.upper1(), 3);
    // Node tables use the node count of 4 (A, B, C and D). The branch table is 3 slots by 4 nodes.
    // The period and category tables take periods = 3 and misc = 2 from the settings.
    EXPECT_EQ(s.ground_height.upper(), 4);
    EXPECT_EQ(s.branch_link.upper1(), 3);
    EXPECT_EQ(s.branch_link.upper2(), 4);
    EXPECT_EQ(s.node_period_flow.upper1(), 3);
    EXPECT_EQ(s.node_period_flow.upper2(), 4);
    EXPECT_EQ(s.node_misc_category_units.upper1(), 2);
    EXPECT_EQ(s.misc_category_unit.upper(), 2);
}

TEST(LoopList, MissingPipesEchoAndQuestions) {
    // A -> C sits in slot 2 beyond A's out count of 1; B -> A runs against the branch A -> B.
    const std::string topology =
        "管路構成\n*\n"
        "A,B,C,,100,100,0,10,10,0,0,0,0,0,1\n"
        "B,C,,,100,0,0,10,0,0,0,0,0,1,1\n"
        "C,,,,0,0,0,0,0,0,0,0,0,1,0\n" +
        kEndRecord;
    // X1 to X22 followed by E: twenty-two names give 21 pipes, and none of these names is a node.
    std::string many;  // 21 pipes between names that are no nodes
    for (int i = 1; i <= 22; ++i) many += "X" + std::to_string(i) + ",";
    many += "E";
    const std::map<std::string, char> named = {{"   節点の記入は正常でした ", 'K'}};
    struct Case {
        const char* name;
        int32_t echo;
        std::string list;
        std::string expected_shape;
    };
    // Echo 1 lists each missing pipe, then the K line, two empty lines and a question. After 20
    // missing lines a question comes first, and with echo 0 or 2 that question is all that is
    // shown. Loop 2, from B to A, runs against the branch A to B and is not reported.
    const std::vector<Case> cases = {
        {"echo 1", 1, "A,B,C,A,,B,A,E", "rK__?"},
        {"echo 0", 0, "A,B,C,A,,B,A,E", ""},
        {"echo 1, 21 missing", 1, many, repeat("r", 20) + "?rK__?"},
        {"echo 0 still asks after 20", 0, many, "?"},
        {"echo 2 shows nothing", 2, many, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        read_network(t, {.echo = c.echo}, topology, c.list);
        EXPECT_EQ(shape(t.ui.transcript, named), c.expected_shape);
    }
    TestRun t;
    read_network(t, {.echo = 1}, topology, "A,B,C,A,,B,A,E");
    ASSERT_FALSE(t.ui.lines.empty());
    EXPECT_EQ(t.ui.lines.back(), "");
    // The one pipe reported is C to A, whose branch A to C lies beyond A's out count.
    EXPECT_EQ(t.ui.transcript.front(), "      C       -     A       の接続管路は有りません");
}

// One closed loop, A-B-C-A, over kTriangle. Its pipe C to A is matched by the branch A to C run
// backwards.
const std::string kTriangleLoops = "A,B,C,A,E";

TEST(NodeData, SectionsEchoesAndQuestions) {
    const std::map<std::string, char> named = {
        {"     管網構成", 'L'},
        {"   節点        面積    ＧＨ    日数     土壌", 'A'},
        {"    節点     ＧＨ  普通期    1日    2日", 'P'},
    };
    const std::string areas = "節点面積\n*\nA,1200,10.5,3,0\nB,0,9.25,0,0\nC,800,8,0,2\n";
    const std::string flows = "節点期別流量\n*\nA,10.5,1.5,2,0\nB,9.25,0,0,0\nC,8,1,1,1\n";
    struct Case {
        const char* name;
        Settings settings;
        std::string sections;
        std::string expected_shape;
        std::string loops = kTriangleLoops;
    };
    // Each echo opens with the loop heading, an empty line, one row per loop and the page close.
    // Echo 1 then shows the area or flow rows after their heading. Echo 2 shows only the loops,
    // and echo 0 only empty lines.
    const std::vector<Case> cases = {
        {"areas, echo 1", {.echo = 1}, areas, "L_r__?Arrr_?"},
        {"flows, echo 1", {.echo = 1, .flow_kind = 1, .periods = 3}, flows, "L_r__?Prrr__?"},
        // The row count runs on from the area echo, so the flow echo has no heading here.
        {"both, echo 1", {.echo = 1, .flow_kind = 2, .periods = 3}, areas + flows, "L_r__?Arrr_rrr__?"},
        {"both, echo 0", {.echo = 0, .flow_kind = 2, .periods = 3}, areas + flows, "___"},
        {"areas, echo 2", {.echo = 2}, areas, "L_r__?_"},
        // A loop page ends with one empty line, but not after the last loop.
        {"33 loops", {.echo = 2}, areas, "L_" + repeat("r", 32) + "_?L_r__?_", repeat("A,B,,", 32) + "A,B,E"},
        {"32 loops", {.echo = 2}, areas, "L_" + repeat("r", 32) + "__?_", repeat("A,B,,", 31) + "A,B,E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        read_network(t, c.settings, kTriangle, c.loops, c.sections);
        t.ui.transcript.clear();
        read_node_data(t.run);
        EXPECT_EQ(shape(t.ui.transcript, named), c.expected_shape);
        EXPECT_EQ(t.st.echo_row_count, 0);
        EXPECT_EQ(t.run.data.line(), 9 + (c.settings.flow_kind == 2 ? 10 : 5));  // the last record read
    }

    TestRun t;
    read_network(t, {.echo = 1, .flow_kind = 2, .periods = 3}, kTriangle, kTriangleLoops, areas + flows);
    t.ui.transcript.clear();
    read_node_data(t.run);
    const std::vector<std::string> expected = {
        "     管網構成",
        "",
        "       A    B    C    A    ",
        "",
        "",
        kQuestion,
        "   節点        面積    ＧＨ    日数     土壌",
        "     A        1200   10.50       3       1",
        "     B           0    9.25       0       0",
        "     C         800    8.00       0       2",
        "",
        "     A       10.50   1.50   2.00   0.00",
        "     B        9.25   0.00   0.00   0.00",
        "     C        8.00   1.00   1.00   1.00",
        "",
        "",
        kQuestion,
    };
    // The loop row repeats A because the loop is closed. The flow rows follow the area rows with
    // no heading of their own.
    EXPECT_EQ(t.ui.transcript, expected);
    // Soil 0 with an area stands for soil 1; day 3 of the puddling season is period 4.
    EXPECT_EQ(t.st.node_soil(1), 1);
    EXPECT_EQ(t.st.node_soil(2), 0);
    EXPECT_EQ(t.st.node_day(1), 4);
    EXPECT_EQ(t.st.node_day(2), 0);
    // Node B's ground height is 9.25, and node C's third period flow is 1.
    EXPECT_EQ(t.st.ground_height(2), 9.25f);
    EXPECT_EQ(t.st.node_period_flow(3, 3), 1.0f);
}

TEST(NodeData, FlowHeadingNamesThePuddlingDays) {
    TestRun t;
    read_network(t, {.echo = 1, .flow_kind = 1, .periods = 3}, kTriangle, kTriangleLoops,
                 "節点期別流量\n*\nA,10.5,1.5,2,0\nB,9.25,0,0,0\nC,8,1,1,1\n");
    read_node_data(t.run);
    // With flow kind 1 and three periods, the heading gives one column per period.
    EXPECT_NE(std::find(t.ui.lines.begin(), t.ui.lines.end(), "    節点     ＧＨ  普通期    1日    2日"),
              t.ui.lines.end());
    // Only the flow section is read here, so node 1's area and soil stay 0.
    EXPECT_EQ(t.st.node_area(1), 0);
    EXPECT_EQ(t.st.node_soil(1), 0);
}

TEST(NodeData, ShiftedSectionFailsNamingSectionAndLine) {
    TestRun t;
    // Three nodes but two area records: the next section's marker is read as an area.
    read_network(t, {}, kTriangle, kTriangleLoops, "節点面積\n*\nA,1200,10.5,3,0\nB,0,9.25,0,0\n雑給水\n*\n");
    const std::string cause = expect_failure([&] { read_node_data(t.run); }).what();
    EXPECT_NE(cause.find("節点面積"), std::string::npos) << cause;
    EXPECT_NE(cause.find("15行目"), std::string::npos) << cause;
}

TEST(MiscSupplyAndPressureNodes, EchoesCountsAndSupply) {
    const std::string units_heading = "    節点      1    2";
    const std::string counts_heading = "    節点数      管網数    区間数    ";
    const std::map<std::string, char> named = {
        {units_heading, 'U'}, {counts_heading, 'C'}, {"    節点  加減圧  ", 'P'}, {" ", 's'}};
    const std::string areas = "節点面積\n*\nA,1200,10.5,3,0\nB,0,9.25,0,0\nC,800,8,0,2\n";
    const std::string misc = "雑給水\n*\n家庭,250\n事業所,333\n節点雑給水\n*\nA,12,7\nB,0,1\nC,0,0\n";
    const std::string pressure = "加減圧\n*\nB,-5\n";
    struct Case {
        const char* name;
        Settings settings;
        std::string sections;
        std::string expected_shape;
    };
    // Echo 1 shows the two category rows, a line of one space and a question, then the units
    // table, the pressure nodes and the counts table. Echo 2 drops the units table. Echo 0 with
    // pressure nodes shows one empty line; without them the counts table still appears.
    const std::vector<Case> cases = {
        {"echo 1", {.echo = 1, .misc = 2, .pressure = 1}, misc + pressure, "rrs?U_rrr_?Pr_C_r_?"},
        {"echo 2", {.echo = 2, .misc = 2, .pressure = 1}, misc + pressure, "rrs?_Pr_C_r_?"},
        {"echo 0 with pressure nodes", {.echo = 0, .misc = 2, .pressure = 1}, misc + pressure, "_"},
        {"echo 0 without pressure nodes", {.echo = 0, .misc = 2}, misc, "__C_r_?"},
        {"no categories", {.echo = 1, .pressure = 1}, pressure, "Pr_C_r_?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        read_network(t, c.settings, kTriangle, kTriangleLoops, areas + c.sections);
        read_node_data(t.run);
        t.ui.transcript.clear();
        read_misc_supply_and_pressure_nodes(t.run);
        EXPECT_EQ(shape(t.ui.transcript, named), c.expected_shape);
        EXPECT_EQ(t.st.page_row_count, 0);
        // The pressure-name table is sized by the pressure node count, and it stays at 0 when none
        // are set.
        EXPECT_EQ(t.st.pressure_node_name.upper(), c.settings.pressure);
    }

    TestRun t;
    read_network(t, {.echo = 1, .misc = 2, .pressure = 1}, kTriangle, kTriangleLoops, areas + misc + pressure);
    read_node_data(t.run);
    t.ui.transcript.clear();
    read_misc_supply_and_pressure_nodes(t.run);
    const std::vector<std::string> expected = {
        "        家庭      250",
        "      事業所      333",
        " ",
        kQuestion,
        units_heading,
        "",
        "     A       12    7",
        "     B        0    1",
        "     C        0    0",
        "",
        kQuestion,
        "    節点  加減圧  ",
        "     B        -5",
        "",
        counts_heading,
        "",
        "         3         1         4",
        "",
        kQuestion,
    };
    // The counts row gives 3 nodes, 1 loop and 4, which is the link count of kTriangle.
    EXPECT_EQ(t.ui.transcript, expected);
    // 12 x 250 L = 3.00 m3; 7 x 333 L = 2.331 m3, rounded to 2.33.
    EXPECT_EQ(t.st.node_misc_category_supply(1, 1), 3.0f);
    EXPECT_EQ(t.st.node_misc_category_supply(2, 1), 2.33f);
    // Node 1's misc supply sums its categories, 3.00 + 2.33. Node 2 has 0 and 1 units, so it gets
    // 1 x 333 L = 0.333 m3, rounded to 0.33.
    EXPECT_EQ(t.st.node_misc_supply(1), static_cast<float>(3.0f + 2.33f));
    EXPECT_EQ(t.st.node_misc_supply(2), 0.33f);
    EXPECT_EQ(t.st.pressure_change(1), -5.0f);
}

TEST(MiscSupplyAndPressureNodes, UnitsEchoRunsInPagesOf20) {
    std::string areas = "節点面積\n*\n", units = "節点雑給水\n*\n";
    for (int i = 1; i <= 21; ++i) {
        areas += "N" + std::to_string(i) + ",0,0,0,0\n";
        units += "N" + std::to_string(i) + ",1\n";
    }
    TestRun t;
    read_network(t, {.echo = 1, .misc = 1}, chain_topology(21), "N1,N2,E", areas + "雑給水\n*\n家庭,100\n" + units);
    read_node_data(t.run);
    t.ui.transcript.clear();
    read_misc_supply_and_pressure_nodes(t.run);
    const std::map<std::string, char> named = {{"    節点      1", 'U'}, {"    節点数      管網数    区間数    ", 'C'}};
    // Twenty-one nodes give one page of 20 unit rows, closed by two empty lines and a question. A
    // second page, with its own heading, holds the last row.
    EXPECT_EQ(shape(t.ui.transcript, named), "rr?U_" + repeat("r", 20) + "__?U_r_?_C_r_?");
}

TEST(NetworkTables, LinksDirectionsPipeDataAndIncomingLinks) {
    TestRun t;
    // Loop 1 walks C -> A against the branch A -> C; loop 2 walks A -> C with it.
    read_network(t, {}, kTriangle, "A,B,C,A,,A,C,E");
    build_network_tables(t.run);
    CalcState& s = t.st;
    EXPECT_EQ(s.branch_link(1, 1), 1);  // A-B
    EXPECT_EQ(s.branch_link(2, 1), 2);  // A-C
    EXPECT_EQ(s.branch_link(1, 2), 3);  // B-C
    EXPECT_EQ(s.branch_link(2, 2), 0);  // B-Z: Z has no record
    // node_in_link(slot, node) lists the links that end at a node. C (node 3) receives A-C (link
    // 2) and B-C (link 3), B receives A-B (link 1), and an unused slot holds 0.
    EXPECT_EQ(s.node_in_link(1, 3), 2);
    EXPECT_EQ(s.node_in_link(2, 3), 3);
    EXPECT_EQ(s.node_in_link(3, 3), 0);
    EXPECT_EQ(s.node_in_link(1, 2), 1);

    // Pipe 3 of loop 1 runs C to A, so it takes link 2 with reversed 1. Pipe 1 of loop 2 runs A to
    // C, which is the same link, with reversed 0.
    EXPECT_EQ(s.loop_pipe_link(3, 1), 2);
    EXPECT_EQ(s.loop_pipe_reversed(3, 1), 1);
    EXPECT_EQ(s.loop_pipe_link(1, 2), 2);
    EXPECT_EQ(s.loop_pipe_reversed(1, 2), 0);
    // Diameters are held in metres, so 150 gives 0.15. Length and pipe type come from the same
    // slot: 85 and 1 for A-B, and 40 and 2 for A-C.
    EXPECT_EQ(s.loop_pipe_given_diameter(1, 1), 0.15f);
    EXPECT_EQ(s.loop_pipe_diameter(1, 1), 0.15f);
    EXPECT_EQ(s.loop_pipe_length(1, 1), 85.0f);
    EXPECT_EQ(s.loop_pipe_type(1, 1), 1.0f);
    EXPECT_EQ(s.loop_pipe_length(3, 1), 40.0f);
    EXPECT_EQ(s.loop_pipe_type(3, 1), 2.0f);
    EXPECT_EQ(s.loop_pipe_type_name(3, 1), "");
    EXPECT_EQ(s.loop_pipe_saved_diameter(3, 1), 0);

    // After the build, the branch tables and the loop-list tables are expected to be no longer
    // created.
    for (bool created : {s.branch_diameter.created(), s.branch_length.created(), s.branch_pipe_type.created(),
                         s.loop_list_entry.created(), s.loop_name_sequence.created(), s.loop_entry_count.created(),
                         s.loop_entry_position.created()})
        EXPECT_FALSE(created);
    EXPECT_EQ(s.final_pass, 1);
}

TEST(NetworkTables, DiameterAndLengthInLoopPipeTables) {
    TestRun t;
    read_network(t, {}, "管路構成\n*\nA,B,,,150,0,0,85.5,0,0,0,0,0,0,1\nB,,,,0,0,0,0,0,0,0,0,0,1,0\n" + kEndRecord,
                 "A,B,E");
    // With design_diameters set, the build is expected to leave final_pass at 0, where the run in
    // the previous test ends with 1.
    t.st.design_diameters = 1;
    build_network_tables(t.run);
    EXPECT_EQ(t.st.loop_pipe_given_diameter(1, 1), 0.15f);
    EXPECT_EQ(t.st.loop_pipe_length(1, 1), 85.5f);
    EXPECT_EQ(t.st.final_pass, 0);
}

// The tables as scanning every node and slot for every lookup gives them.
struct ScannedTables {
    // Keys are (slot or pipe, node or loop), in the argument order of the state tables they are
    // compared with.
    std::map<std::pair<int, int>, float> branch_link, reversed, link, diameter, length, type, in_link;
};

ScannedTables scan_tables(const CalcState& s) {
    ScannedTables r;
    const int n = static_cast<int>(s.node_count);
    auto out = [&](int k) { return static_cast<int>(s.node_out_count(k)); };
    // One counter runs over all nodes and all three slots. Each pair of nodes, labelled as the
    // node's name and as the slot's next node, advances it. A name held by two nodes therefore
    // advances it twice, and the slot keeps the last value.
    float c = 0;
    for (int i = 1; i <= n; ++i)
        for (int sl = 1; sl <= 3; ++sl) {
            // The slot is reset to 0 first, so a slot with no diameter or no matching node keeps
            // 0.
            r.branch_link[{sl, i}] = 0;
            for (int j = 1; j <= n; ++j)
                for (int k = 1; k <= n; ++k)
                    if (s.branch_diameter(sl, i) > 0 && s.node_label(j) == s.node_name(i) &&
                        s.node_label(k) == s.next_node_name(sl, i))
                        r.branch_link[{sl, i}] = ++c;
        }
    for (int L = 1; L <= s.loop_count; ++L)
        for (int j = 1; j <= static_cast<int>(s.loop_pipe_count(L)); ++j) {
            const std::string& from = s.loop_pipe_from(j, L);
            const std::string& to = s.loop_pipe_to(j, L);
            // Later matches overwrite earlier ones, so the last node and slot that join the pair
            // in either direction decide rev. For A to C below, A's slot gives 0 and the later C
            // -> A gives 1.
            float rev = 0, link = 0;
            for (int k = 1; k <= n; ++k)
                for (int sl = 1; sl <= 3; ++sl) {
                    if (s.node_label(k) == to && s.next_node_name(sl, k) == from) rev = 1;
                    if (s.node_label(k) == from && s.next_node_name(sl, k) == to) rev = 0;
                }
            // The link is taken from the last slot whose direction agrees with rev.
            for (int k = 1; k <= n; ++k)
                for (int sl = 1; sl <= 3; ++sl) {
                    if (s.node_label(k) == from && s.next_node_name(sl, k) == to && rev == 0)
                        link = r.branch_link[{sl, k}];
                    if (s.node_label(k) == to && s.next_node_name(sl, k) == from && rev == 1)
                        link = r.branch_link[{sl, k}];
                }
            float d = 0, len = 0, type = 0;
            // Pipe data look only at slots up to each node's out count, so a link found only
            // beyond it leaves d, len and type at 0.
            for (int k = 1; k <= n; ++k)
                for (int sl = 1; sl <= out(k); ++sl)
                    if (link == r.branch_link[{sl, k}]) {
                        // The record's diameter is divided by 1000 in double and then narrowed to
                        // float, so 150 gives the float nearest 0.15.
                        d = static_cast<float>(static_cast<double>(s.branch_diameter(sl, k)) / 1000);
                        len = s.branch_length(sl, k);
                        type = s.branch_pipe_type(sl, k);
                    }
            r.reversed[{j, L}] = rev;
            r.link[{j, L}] = link;
            r.diameter[{j, L}] = d;
            r.length[{j, L}] = len;
            r.type[{j, L}] = type;
        }
    // Incoming links are matched by node_name and only within each source's out count. Matches
    // fill slots in the order of the source records.
    for (int m = 1; m <= n; ++m) {
        int cnt = 0;
        for (int sl = 1; sl <= 3; ++sl) r.in_link[{sl, m}] = 0;
        for (int i = 1; i <= n; ++i)
            for (int sl = 1; sl <= out(i); ++sl)
                if (s.next_node_name(sl, i) == s.node_name(m)) r.in_link[{++cnt, m}] = r.branch_link[{sl, i}];
    }
    return r;
}

TEST(NetworkTables, IndexedLookupsMatchFullScansWithDuplicatedLabels) {
    // Two nodes are named A: the pair counts advance the link counter twice for branches
    // from or to A, A-B is found last at the second A, A-C last against C -> A, and C -> D
    // lies in slot 2 beyond C's out count (found for the link, not for the pipe data).
    const std::string topology =
        "管路構成\n*\n"
        "S,A,B,,200,150,0,100,110,0,1,1,0,0,2\n"
        "A,B,C,,100,100,0,120,130,0,1,2,0,2,2\n"
        "B,C,,,100,0,0,140,0,0,2,0,0,3,1\n"
        "C,A,D,,90,60,0,150,160,0,2,1,0,2,1\n"
        "A,B,,,80,0,0,170,0,0,1,0,0,1,1\n"
        "D,,,,0,0,0,0,0,0,0,0,0,0,0\n" +
        kEndRecord;
    TestRun t;
    // Loop 1 is the closed S-A-B-S, and loop 2 is the open path A-C-D.
    read_network(t, {.echo = 1}, topology, "S,A,B,S,,A,C,D,E");
    // The connectivity check against its scan: slots up to the out count, either direction.
    std::vector<std::string> missing;
    const CalcState& r = t.st;
    for (int L = 1; L <= r.loop_count; ++L)
        for (int j = 1; j <= static_cast<int>(r.loop_pipe_count(L)); ++j) {
            const std::string& from = r.loop_pipe_from(j, L);
            const std::string& to = r.loop_pipe_to(j, L);
            bool found = false;
            for (int i = 1; i <= static_cast<int>(r.node_count) && !found; ++i)
                for (int sl = 1; sl <= static_cast<int>(r.node_out_count(i)) && !found; ++sl)
                    found = (r.node_label(i) == from && r.next_node_name(sl, i) == to) ||
                            (r.next_node_name(sl, i) == from && r.node_label(i) == to);
            // This builds the same line the loop reader prints for a missing pipe.
            if (!found) missing.push_back("      " + from + "       -     " + to + "       の接続管路は有りません");
        }
    // After the missing-pipe lines, the transcript ends with four more lines: the K line, two
    // empty lines and the question, as in the shape rK__? earlier.
    EXPECT_EQ(std::vector<std::string>(t.ui.transcript.begin(), t.ui.transcript.end() - 4), missing);
    EXPECT_EQ(missing, std::vector<std::string>{"      C       -     D       の接続管路は有りません"});
    // The scan is taken before the build, because after the build the branch tables are no longer
    // created.
    const ScannedTables scanned = scan_tables(t.st);
    build_network_tables(t.run);
    const CalcState& s = t.st;
    for (const auto& [key, v] : scanned.branch_link)
        EXPECT_EQ(s.branch_link(key.first, key.second), v) << key.first << "," << key.second;
    for (const auto& [key, v] : scanned.in_link)
        EXPECT_EQ(s.node_in_link(key.first, key.second), v) << key.first << "," << key.second;
    for (const auto& [key, v] : scanned.link) {
        SCOPED_TRACE(std::to_string(key.first) + "," + std::to_string(key.second));
        EXPECT_EQ(s.loop_pipe_link(key.first, key.second), v);
        EXPECT_EQ(s.loop_pipe_reversed(key.first, key.second), scanned.reversed.at(key));
        EXPECT_EQ(s.loop_pipe_given_diameter(key.first, key.second), scanned.diameter.at(key));
        EXPECT_EQ(s.loop_pipe_length(key.first, key.second), scanned.length.at(key));
        EXPECT_EQ(s.loop_pipe_type(key.first, key.second), scanned.type.at(key));
    }
    // The cases the fixture is built for.
    EXPECT_EQ(s.branch_link(1, 1), 2);      // S -> A: two nodes labelled A
    EXPECT_EQ(s.loop_pipe_link(2, 1), 13);  // A -> B at the second A
    EXPECT_EQ(s.loop_pipe_length(2, 1), 170);
    EXPECT_EQ(s.loop_pipe_reversed(1, 2), 1);  // A -> C decided by C -> A
    EXPECT_EQ(s.loop_pipe_link(1, 2), 10);
    EXPECT_NE(s.loop_pipe_link(2, 2), 0);  // C -> D
    EXPECT_EQ(s.loop_pipe_length(2, 2), 0);
    EXPECT_EQ(s.node_in_link(2, 2), 10);  // both nodes named A receive S -> A and C -> A
    EXPECT_EQ(s.node_in_link(2, 5), 10);
}

// Runs the network readers the build needs; returns the cause of the failure, or "".
std::string build_failure(const Settings& settings, const std::string& topology, const std::string& loops) {
    TestRun t;
    return testing::failure_of([&] {
        read_network(t, settings, topology, loops);
        build_network_tables(t.run);
    });
}

TEST(NetworkTables, CapacityFailuresNameTheCapacity) {
    std::string full_topology = "管路構成\n*\n";
    // Four hundred node records with no end record reach the record limit.
    for (int i = 1; i <= 400; ++i) full_topology += "N" + std::to_string(i) + ",,,,0,0,0,0,0,0,0,0,0,0,0\n";
    std::string no_end, many_loops = "A";
    // A thousand entries of A with no E fill the loop list.
    for (int i = 1; i <= 1000; ++i) no_end += "A,";
    // A long run of empty entries between A and B gives more than 500 loops before E.
    for (int i = 1; i <= 600; ++i) many_loops += ",";
    many_loops += "B,E";
    // P, Q, R and S each branch to T, so the fourth of them has no free incoming slot at T.
    const std::string four_in =
        "管路構成\n*\n"
        "P,T,,,100,0,0,10,0,0,0,0,0,0,1\nQ,T,,,100,0,0,10,0,0,0,0,0,0,1\n"
        "R,T,,,100,0,0,10,0,0,0,0,0,0,1\nS,T,,,100,0,0,10,0,0,0,0,0,0,1\n"
        "T,,,,0,0,0,0,0,0,0,0,0,4,0\n" +
        kEndRecord;
    struct Case {
        const char* name;
        std::string topology, loops, cause;
    };
    const std::vector<Case> cases = {
        {"400 records without E", full_topology, "A,E",
         "管路構成のレコード数が上限 400 を超えています（終わりの E がありません）"},
        {"loop list without E", kTriangle, no_end,
         "管網構成の項目数が上限 1000 を超えています（終わりの E がありません）"},
        {"more than 500 loops", kTriangle, many_loops, "管網の数が上限 500 を超えています"},
        {"a fourth link ending at a node", four_in, "P,T,E",
         "データファイル「test.dat」7行目（管路構成の節点 T）: 節点 T に入る管路が 3 本を超えています"},
        {"an out count beyond three slots",
         "管路構成\n*\nA,B,,,100,0,0,10,0,0,0,0,0,0,4\nB,,,,0,0,0,0,0,0,0,0,0,1,0\n" + kEndRecord, "A,B,E",
         "データファイル「test.dat」3行目（管路構成の節点 A）: 節点 A の出の数 4 が枝の数 3 を超えています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_failure({}, c.topology, c.loops), c.cause);
    }
}

TEST(NetworkTables, LoopPipeThatIsNoLinkFailsTheBuild) {
    TestRun t;
    read_network(t, {.echo = 1}, kTriangle, "A,B,X,E");
    // The check of the loop list reports the pipe and lets the run go on.
    EXPECT_EQ(t.ui.transcript.front(), "      B       -     X       の接続管路は有りません");
    // The build fails on the same pipe and names it as loop 1, pipe 2.
    EXPECT_EQ(std::string(expect_failure([&] { build_network_tables(t.run); }).what()),
              "管網 1 の管路 2（B - X）が管路構成の区間にありません（後続点と口径を確かめてください）");
}

TEST(NetworkTables, NetworkAtCapacity) {
    // 399 nodes, each with branches to the next two; 199 triangles and one open path fill
    // the 1000 entries of the loop list.
    std::string topology = "管路構成\n*\n";
    auto name = [](int i) { return "N" + std::to_string(i); };
    // Node i branches to i+1 and i+2 where they exist, with diameter 100, length 10 and type 1.
    // The in count is 2, and the out count is the number of branches present.
    for (int i = 1; i <= 399; ++i) {
        const bool b1 = i + 1 <= 399, b2 = i + 2 <= 399;
        topology += name(i) + "," + (b1 ? name(i + 1) : "") + "," + (b2 ? name(i + 2) : "") + ",," +
                    (b1 ? "100" : "0") + "," + (b2 ? "100" : "0") + ",0,10,10,0,1,1,0,2," +
                    std::to_string(int(b1) + int(b2)) + "\n";
    }
    topology += kEndRecord;
    std::string loops;
    // Each triangle Ni, Ni+1, Ni+2, Ni plus its empty entry takes 5 entries, so 199 triangles take
    // 995. N200 to N203 and E take the last 5, making 1000.
    for (int i = 1; i <= 199; ++i) loops += name(i) + "," + name(i + 1) + "," + name(i + 2) + "," + name(i) + ",,";
    loops += "N200,N201,N202,N203,E";
    TestRun t;
    read_network(t, {}, topology, loops);
    EXPECT_EQ(t.st.loop_list_length, 1000);
    build_network_tables(t.run);
    // Links are numbered two per node in record order, so node i's slots hold 2i-1 and 2i, and
    // N199's second slot holds 398.
    EXPECT_EQ(t.st.loop_pipe_link(3, 199), 398);  // N201 -> N199 against slot 2 of N199
    EXPECT_EQ(t.st.loop_pipe_reversed(3, 199), 1);
}

}  // namespace
}  // namespace zef
