// The values the reports print, on small hand-built states: the signs of the pressure-control
// devices in the listing and the loop table, and the construction cost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/report_sink.h"
#include "io/text_codec.h"
#include "network/loop_pipe_index.h"
#include "reports/construction_cost.h"
#include "reports/hydraulic_report.h"
#include "reports/pressure_devices.h"
#include "results/case_results.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::TestRun;

namespace {

// Creates the per-loop-pipe tables the reports read, for `loops` loops of at most `pipes` pipes.
void create_loop_tables(CalcState& s, int32_t loops, int32_t pipes) {
    // Each table is created with `loops` columns and, for the per-pipe ones, `pipes` rows, and the
    // code indexes them as (pipe, loop) from 1.
    s.loop_count = loops;
    s.max_loop_pipe_count = static_cast<float>(pipes);
    s.loop_pipe_count.create(loops);
    s.loop_open.create(loops);
    s.loop_number.create(loops);
    // Loops are numbered 1..loops, so the loop table's loop line shows 1 for the single loop used
    // below.
    for (int32_t i = 1; i <= loops; ++i) s.loop_number(i) = static_cast<float>(i);
    for (auto* t : {&s.loop_pipe_from, &s.loop_pipe_to, &s.loop_pipe_type_name}) t->create(pipes, loops);
    for (auto* t :
         {&s.loop_pipe_reversed, &s.loop_pipe_link, &s.loop_pipe_diameter, &s.loop_pipe_length, &s.loop_pipe_c_value,
          &s.loop_pipe_control_mark, &s.loop_pipe_velocity, &s.loop_pipe_hydraulic_gradient,
          &s.pipe_start_ground_height, &s.pipe_end_ground_height, &s.pipe_start_grade, &s.pipe_end_grade,
          &s.pipe_start_loss_total, &s.pipe_end_loss_total, &s.pipe_start_static_head, &s.pipe_end_static_head,
          &s.pipe_control_head_change, &s.pipe_start_control_value, &s.pipe_end_control_value})
        t->create(pipes, loops);
    for (auto* t : {&s.loop_pipe_flow, &s.loop_pipe_head_loss}) t->create(pipes, loops);
}

// Gives each test a scratch folder named with the prefix `zef_values_`, reached as `dir_`, so
// report files stay out of the source tree.
class ReportValues : public zef::testing::ScratchFolderTest {
protected:
    ReportValues() : ScratchFolderTest("zef_values_") {}

    // Sends output to a report file in the scratch folder and opens it, then sets a one-period
    // state on case 1 with the project and period names filled in.
    void open_report(TestRun& t) {
        t.st.output_target = 1;
        t.run.report.path = (dir_ / "出力結果.txt").string();
        report_open(t.run);
        t.st.project_name = "試験";
        t.st.period_name.create(1);
        t.st.period_name(1) = "普通期";
        t.st.current_case = 1;
    }
    // Closes the report before reading it back, then decodes CP932 to UTF-8 and splits the text at
    // each CRLF.
    std::vector<std::string> report_lines(TestRun& t) {
        report_close(t.run);
        std::string text = cp932_to_utf8(zef::testing::read_file(t.run.report.path));
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
};

// Each case runs the listing, then the marking, then the loop table on one pipe, and checks the
// device's label, placement and sign.
TEST_F(ReportValues, DeviceRulesAndSigns) {
    // One pipe from A to B with a device of 5 m at the downstream node (B, or A when reversed).
    struct Case {
        float reversed, start_value, end_value;
        std::string listed;     // the listing line, or empty when the pipe is not listed
        std::string loop_line;  // the pipe line of the loop table (from column 5)
    };
    // The names in 5 characters each and six spaces, then the label and the head change.
    const std::string names = "  A    B    " + std::string(6, ' ');
    // The reversed valve's label spaces its characters differently from the forward one, so the
    // two listing lines are compared with separate strings.
    const std::string pump = "  ブ-スタ-ポンプ   ", valve = "  減　圧　弁　　　 ", valve_rev = "  減　圧　弁 　　  ";
    // A positive downstream control value (10) gives a pump and a negative one (-30) a valve.
    // Reversing swaps the listed node and the grade order to 55, 50, and a valve's head change
    // prints as -5.
    const Case cases[] = {
        {0, 0, 10, "  B   " + pump + "    50.000    55.000     5.000", names + "  ブ-スタ-ポンプ = 5 m "},
        {1, 10, 0, "  A   " + pump + "    55.000    50.000     5.000", names + "  ブ-スタ-ポンプ = 5 m "},
        {1, -30, 0, "  A   " + valve_rev + "    55.000    50.000    -5.000", names + "  減圧弁 = -5 m "},
        {0, 0, -30, "  B   " + valve + "    50.000    55.000    -5.000", names + "  減圧弁 = -5 m "},
        // A device value of 0 lists nothing and leaves the label empty.
        {0, 0, 0, "", names + "5 m "},
    };
    // A fresh TestRun per case keeps the marks and negated head changes of one case out of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        TestRun t;
        CalcState& s = t.st;
        create_loop_tables(s, 1, 1);
        s.loop_pipe_count(1) = 1;
        s.loop_open(1) = 1;
        // One control node is needed for a device to be marked; the second test shows that without
        // one nothing is labelled.
        s.pressure_node_count = 1;
        s.loop_pipe_from(1, 1) = "A";
        s.loop_pipe_to(1, 1) = "B";
        s.loop_pipe_reversed(1, 1) = c.reversed;
        s.loop_pipe_control_mark(1, 1) = 1;
        s.pipe_start_control_value(1, 1) = c.start_value;
        s.pipe_end_control_value(1, 1) = c.end_value;
        s.pipe_start_grade(1, 1) = 50;
        s.pipe_end_grade(1, 1) = 55;
        // A head change of +5 stays positive for a pump and becomes -5 once marking finds a valve.
        s.pipe_control_head_change(1, 1) = 5;

        CaseResults results = collect_case_results(t.run, LoopPipeIndex(s));
        list_pressure_devices(t.run, results);
        // The listing adds one line for a device, at index 3; with no device it has only the five
        // other lines.
        if (c.listed.empty()) {
            EXPECT_EQ(t.ui.lines.size(), 5u);
        } else {
            ASSERT_EQ(t.ui.lines.size(), 6u);
            EXPECT_EQ(t.ui.lines[3], c.listed);
        }
        // The listing asks exactly one question whether or not it found a device.
        EXPECT_EQ(t.ui.questions(), 1);

        // Marking writes the labels and signed head changes that the loop table prints, so it has
        // to run before the table is written.
        mark_pressure_devices(t.run, results);
        open_report(t);
        report_loop_table(t.run, results);
        auto lines = report_lines(t);
        // Heading (13 lines), the loop line, the start-node line, then the pipe line.
        ASSERT_GE(lines.size(), 17u);
        // Index 15 is the line after the 13 heading lines, the loop line and the start-node line;
        // the table indents it by four spaces.
        EXPECT_EQ(lines[15], std::string(4, ' ') + c.loop_line);
    }
}

// Final pass with one control node: nothing is listed, but the valve is still marked. Design pass
// with no control nodes: nothing is listed or marked.
TEST_F(ReportValues, NoDeviceListingOutsideTheDesignPassOrWithoutControlNodes) {
    for (auto [final_pass, nodes] : {std::pair{1.0f, 1}, std::pair{0.0f, 0}}) {
        TestRun t;
        create_loop_tables(t.st, 1, 1);
        t.st.final_pass = final_pass;
        t.st.pressure_node_count = nodes;
        t.st.loop_pipe_count(1) = 1;
        t.st.loop_pipe_control_mark(1, 1) = 1;
        // An end value of -20 makes this pipe a valve, so marking turns a head change of 3 into
        // -3.
        t.st.pipe_end_control_value(1, 1) = -20;
        t.st.pipe_control_head_change(1, 1) = 3;
        CaseResults results = collect_case_results(t.run, LoopPipeIndex(t.st));
        list_pressure_devices(t.run, results);
        mark_pressure_devices(t.run, results);
        EXPECT_TRUE(t.ui.lines.empty());
        EXPECT_EQ(t.ui.questions(), 0);
        // Only with control nodes is a valve marked and its head change negated.
        EXPECT_EQ(t.st.pipe_device_label(1, 1), nodes ? "  減圧弁 = " : "");
        EXPECT_EQ(t.st.pipe_control_head_change(1, 1), nodes ? -3.0f : 3.0f);
        // The results take the same marks.
        const PipeResult& p = results.loops[0].pipes[0];
        EXPECT_EQ(p.device_label, t.st.pipe_device_label(1, 1));
        EXPECT_EQ(p.head_change, t.st.pipe_control_head_change(1, 1));
        EXPECT_EQ(p.device, nodes ? DeviceKind::Valve : DeviceKind::None);
    }
}

// Loop 1: link 1 (85.9 m) and link 2 (40.5 m); loop 2 walks link 2 again. All 200 mm.
void cost_network(CalcState& s, int32_t pipe_types) {
    // Two loops of at most two pipes each; loop 2's only pipe is link 2 again, so the cost must
    // count that link once.
    create_loop_tables(s, 2, 2);
    s.link_count = 2;
    s.loop_pipe_count(1) = 2;
    s.loop_pipe_count(2) = 1;
    const struct {
        int32_t j, i;
        float link, length;
        const char* type;
    } pipes[] = {{1, 1, 1, 85.9f, "PVC"}, {2, 1, 2, 40.5f, ""}, {1, 2, 2, 40.5f, ""}};
    for (const auto& p : pipes) {
        s.loop_pipe_link(p.j, p.i) = p.link;
        s.loop_pipe_length(p.j, p.i) = p.length;
        // Every pipe is 0.2 m, which matches the nominal diameter of 200 mm in slot 2.
        s.loop_pipe_diameter(p.j, p.i) = 0.2f;
        s.loop_pipe_type_name(p.j, p.i) = p.type;
    }
    s.pipe_type_count = pipe_types;
    s.diameter_count = 2;
    s.pipe_type_name.create(pipe_types);
    if (pipe_types > 0) s.pipe_type_name(1) = "PVC";
    s.nominal_diameter.create(2);
    s.nominal_diameter(1) = 150;
    s.nominal_diameter(2) = 200;
    // Prices start at type 0, which gives untyped pipes 10,000 per metre; with one pipe type, PVC
    // costs 12,000.
    s.unit_price.create(pipe_types, 2);
    s.unit_price(0, 2) = 10000;
    if (pipe_types > 0) s.unit_price(1, 2) = 12000;
}

TEST_F(ReportValues, ConstructionCost) {
    // Rows are indented 32 spaces in the report and 20 on screen; without pipe types there is no
    // type column, so the indent is 41 or 29.
    const std::string rows32(32, ' '), rows20(20, ' ');
    struct Case {
        int32_t types;
        float final_pass;
        std::string total;
        std::vector<std::string> rows;
    };
    // Lengths are cut to whole metres per link: 85.9 becomes 85 × 12,000 = 1,020,000 and 40.5
    // becomes 40 × 10,000 = 400,000, for 1,420,000. Untyped, 85 + 40 = 125 × 10,000 = 1,250,000.
    const Case cases[] = {
        // Whole metres; the shared link once; a pipe without a type name at the type-0 price.
        {1,
         1,
         "     1,420,000",
         {rows32 + "      " + "   " + "  200" + "   " + "     40" + "   " + " 10,000" + "   " + "   400,000",
          rows32 + "PVC   " + "   " + "  200" + "   " + "     85" + "   " + " 12,000" + "   " + " 1,020,000"}},
        {1,
         0,
         "     1,420,000",
         {rows20 + "      " + "   " + "  200" + "   " + "     40" + "   " + " 10,000" + "   " + "    400,000",
          rows20 + "PVC   " + "   " + "  200" + "   " + "     85" + "   " + " 12,000" + "   " + "  1,020,000"}},
        {0,
         1,
         "     1,250,000",
         {std::string(41, ' ') + "  200" + "   " + "    125" + "   " + " 10,000" + "   " + " 1,250,000"}},
        {0,
         0,
         "     1,250,000",
         {std::string(29, ' ') + "  200" + "   " + "    125" + "   " + " 10,000" + "   " + " 1,250,000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.types) + " types, final pass " + std::to_string(c.final_pass));
        TestRun t;
        cost_network(t.st, c.types);
        t.st.final_pass = c.final_pass;
        open_report(t);
        CaseResults results = collect_case_results(t.run, LoopPipeIndex(t.st));
        add_construction_cost(t.run, results);
        // Turns the printed total into a number: "     1,420,000" loses five spaces, then both
        // commas, giving 1420000.
        const float total = std::stof(std::string(c.total).erase(0, 5).erase(1, 1).erase(4, 1));
        EXPECT_EQ(t.st.cost_total, total);
        ASSERT_TRUE(results.cost);
        EXPECT_EQ(results.cost->total, total);
        EXPECT_EQ(results.cost->rows.size(), c.rows.size());
        report_construction_cost(t.run, results);
        // In the final pass the cost goes to the report file; otherwise it goes to the screen
        // lines, with a shorter lead.
        std::vector<std::string> out = c.final_pass == 1 ? report_lines(t) : t.ui.lines;
        const std::string lead = c.final_pass == 1 ? "              " : "            ";
        EXPECT_NE(std::find(out.begin(), out.end(), lead + "工事費（概算金額）　\\ " + c.total), out.end());
        // The rows follow the second rule and its empty line.
        size_t rule = 0;
        for (size_t k = 0; k < out.size(); ++k)
            if (out[k].find("*****") != std::string::npos) rule = k;
        ASSERT_GE(out.size(), rule + 2 + c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(out[rule + 2 + r], c.rows[r]);
        EXPECT_EQ(t.ui.questions(), 1);
    }
}

// Outside case 1 no cost is computed: no results cost, no length table, a zero total and no
// question.
TEST_F(ReportValues, ConstructionCostOnlyInCaseOne) {
    TestRun t;
    cost_network(t.st, 1);
    t.st.final_pass = 1;
    t.st.current_case = 2;
    CaseResults results = collect_case_results(t.run, LoopPipeIndex(t.st));
    add_construction_cost(t.run, results);
    report_construction_cost(t.run, results);
    EXPECT_FALSE(results.cost);
    EXPECT_FALSE(t.st.cost_length.created());
    EXPECT_EQ(t.st.cost_total, 0);
    EXPECT_EQ(t.ui.questions(), 0);
}

}  // namespace
