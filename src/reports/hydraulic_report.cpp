/*
 * Writes the final-pass hydraulic tables of a case as fixed-column report lines. The node and pipe
 * tables share one pager that opens each 30-entry page with the heading block. The loop table
 * keeps its own count of 16 entries a page and numbers its pages. All three keep their place in
 * the shared report_line_count of CalcState. Each clears it and starts a new page when it
 * finishes, so the next table begins on a fresh page.
 */
#include "reports/hydraulic_report.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"

namespace zef {

namespace {

// Rows get kTableColumn - 1 leading spaces, so they start where report_line_at puts the heading
// lines.
constexpr int16_t kTableColumn = 10;
constexpr float kRowsPerPage = 30;

struct TableHeading {
    const char* caption;
    const char* columns;
    std::string rule;
    const char* units;
};

const TableHeading& node_heading() {
    static const TableHeading h{" ［節 点 デ - タ］ ", "節点名     動水頭      地盤高     有効水頭      静水圧  ",
                                repeat(55, '*') + " ", "              (m)         (m)         (m)          (m)  "};
    return h;
}

const TableHeading& pipe_heading() {
    static const TableHeading h{
        " ［管 路 デ - タ］ ",
        "始点     終点     呼び径     流速係数    管路長     流量       流速      動水勾配    損失水頭 ",
        repeat(94, '*'),
        "                    (mm)      (C)        (m)       (L/s)       (m/s)      (0/00)         (m)  "};
    return h;
}

void write_heading_block(Run& run, const TableHeading& h) {
    const CalcState& s = run.st;
    for (int k = 0; k < 5; ++k) report_blank(run);
    report_line(run, "                                      ********* 水　理　計　算　書 **********    事業名  :  " +
                         s.project_name);
    report_line(run, repeat(94, ' ') + s.period_name(s.current_case));
    report_line_at(run, kTableColumn, h.caption);
    report_blank(run);
    report_line_at(run, kTableColumn, h.columns);
    report_line_at(run, kTableColumn, h.rule);
    report_line_at(run, kTableColumn, h.units);
    report_line_at(run, kTableColumn, h.rule);
    report_blank(run);
}

// Every entry takes one of the 30 places of a page, whether it wrote a row or not; each
// page starts with the heading block and the table ends with a new page.
template <class WriteRow>
void write_paged_table(Run& run, const TableHeading& heading, int32_t entries, WriteRow write_row) {
    CalcState& s = run.st;
    for (int32_t k = 1; k <= entries; ++k) {
        if (s.report_line_count == 0) write_heading_block(run, heading);
        write_row(k);
        // The count goes through to_single and is compared with the float kRowsPerPage; for these
        // small whole numbers the equality with 30 is exact.
        s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
        if (s.report_line_count == kRowsPerPage) {
            s.report_line_count = 0;
            report_new_page(run);
        }
    }
    // A table that exactly fills its last page gets two page breaks in a row: one inside the loop
    // and this one.
    s.report_line_count = 0;
    report_new_page(run);
}

// A row of the node table, from column 10.
void write_node_row(Run& run, const std::string& name, float grade, float ground, float effective, float static_head) {
    LineBuilder line;
    // The name is padded to 5 and the four values stand 3 spaces apart; the static head format has
    // one more integer place than the others.
    line.spaces(kTableColumn - 1).left(5, name).spaces(3).right("####0.##0", grade).spaces(3);
    line.right("####0.##0", ground).spaces(3).right("####0.##0", effective).spaces(3);
    line.right("#####0.##0", static_head);
    report_line(run, line.str());
}

// The node line of the loop table, from column 86: grade, ground height, static head,
// effective head.
void write_loop_node_line(Run& run, float grade, float ground, float static_head, float effective) {
    LineBuilder line;
    // Unlike the node row, static head comes before effective head here, matching the order of the
    // loop table's heading.
    line.spaces(85 + 4).right("####0.##0", grade).spaces(2).right("####0.##0", ground).spaces(2);
    line.right("###0.##0", static_head).spaces(2).right("###0.##0", effective);
    report_line(run, line.str());
}

// Scales by 1000 in double, e.g. a diameter of 0.15 to 150 or a gradient of 0.0042 to 4.2 per
// mille, then narrows the result through to_single with `what`.
float times_1000(float v, const char* what) { return to_single(static_cast<double>(v) * 1000, what); }

}  // namespace

// Form 5 is the one form for which report_hydraulic_results writes no table.
bool report_form_skips_cost(int32_t report_form) { return report_form == 5; }

void report_hydraulic_results(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::HydraulicReport);
    const CalcState& s = run.st;
    if (s.final_pass == 0) return;
    const int32_t form = s.report_form;
    if (form == 5) return;
    // Form 1 gives the node and pipe tables, 2 only the loop table, 4 the node and loop tables,
    // and 3 or any other value except 5 all three.
    const bool node_table = form != 2;
    const bool pipe_table = form != 2 && form != 4;
    const bool loop_table = form != 1;
    if (node_table) report_node_table(run, results);
    if (pipe_table) report_pipe_table(run, results);
    if (loop_table) report_loop_table(run, results);
}

void report_node_table(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::HydraulicReport);
    write_paged_table(run, node_heading(), static_cast<int32_t>(results.nodes.size()), [&](int32_t k) {
        const NodeResult& r = results.nodes[static_cast<size_t>(k - 1)];
        // A node without a row still takes its place on the page.
        if (!r.has_row) return;
        const float effective = r.effective();
        write_node_row(run, r.name, r.grade, r.row_ground, effective, r.static_head());
    });
}

void report_pipe_table(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::HydraulicReport);
    write_paged_table(run, pipe_heading(), static_cast<int32_t>(results.links.size()), [&](int32_t k) {
        // A shared link is printed once, as the loop with the lower index walks it.
        const PipeResult* p = results.pipe_of_link(k);
        // A link with no pipe here leaves its place empty but counted.
        if (!p) return;
        LineBuilder row;
        row.spaces(kTableColumn - 1).left(6, p->from).spaces(3).left(6, p->to).spaces(3);
        row.right("##,##0", times_1000(p->diameter, "呼び径")).spaces(3);
        row.right("#####0", p->c_value).spaces(3);
        row.right("####,##0", p->length).spaces(3);
        // The flow times 1000 gives the L/s of the heading.
        row.right("####0.##0", p->flow * 1000).spaces(3);
        row.right("####0.##0", p->velocity).spaces(3);
        row.right("####0.##0", times_1000(p->gradient, "動水勾配")).spaces(3);
        row.right("####0.##0", p->head_loss);
        report_line(run, row.str());
    });
}

void report_loop_table(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::HydraulicReport);
    CalcState& s = run.st;
    for (const LoopResult& loop : results.loops) {
        const auto n = static_cast<int32_t>(loop.pipes.size());
        for (const PipeResult& p : loop.pipes) {
            const int32_t i = p.loop, j = p.position;
            // A heading block opens the first pipe of loop 1 and every pipe met with the count at
            // 0; the page number is a float counter stepped through to_single.
            if ((i == 1 && j == 1) || s.report_line_count == 0) {
                s.loop_table_page = to_single(static_cast<double>(s.loop_table_page) + 1);
                for (int k = 0; k < 5; ++k) report_blank(run);
                report_line_pair(
                    run,
                    "                                       ********* 水　理　計　算　書 ********** 事業名 : " +
                        s.project_name,
                    128, "P" + number_text(s.loop_table_page));
                report_line(run, repeat(90, ' ') + results.period_name);
                report_blank(run);
                report_line(run,
                            "      節点番号    管種   口径  延長  係数     流 量   流 速    勾 配    損 失  逓加損失   "
                            "  動水位     地盤高    静水頭   有効水頭");
                report_line(run, repeat(6, ' ') + repeat(125, '*'));
                report_line(run,
                            "      NO - NO            (mm)   (m)   (C)     (L/s)   (m/s)   (0/00)      (m)      (m)    "
                            "     (m)        (m)       (m)       (m)");
                report_line(run, repeat(6, ' ') + repeat(125, '*'));
                report_blank(run);
            }
            // The loop line counts as an entry of its own, before its first pipe is counted.
            if (j == 1) {
                report_line_at(run, 5, "  管網 = NO" + number_text(loop.number));
                s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
            }
            // The start node's values open each loop and are repeated at the top of a page, so a
            // page never begins on a pipe without its upstream node.
            if (j == 1 || s.report_line_count == 0) {
                write_loop_node_line(run, p.start.grade, p.start.ground,
                                     head_above_ground(p.start.static_level, p.start.ground, "静水頭"),
                                     head_above_ground(p.start.grade, p.start.ground, "有効水頭"));
            }

            LineBuilder line;
            line.spaces(4 + 2).left(5, p.from).left(5, p.to);
            if (p.control_mark) {
                // A pipe that ends in a device shows the device and its head change only.
                line.spaces(6).text(p.device_label).text(number_text(p.head_change));
                line.text(" m ");
            } else {
                line.spaces(2).left(5, p.type_name).spaces(1);
                line.right("####0", times_1000(p.diameter, "口径")).spaces(1);
                line.right("####0", p.length).spaces(1);
                line.right("####0", p.c_value).spaces(1);
                line.right("####0.##0", p.flow * 1000).spaces(1);
                line.right("##0.##0", p.velocity).spaces(1);
                // The gradient's sign is dropped; only its size is shown.
                line.right("###0.##0", times_1000(std::fabs(p.gradient), "勾配")).spaces(1);
                line.right("###0.##0", p.head_loss).spaces(1);
                // The last column is the loss accumulated to the end node, read from the end node
                // rather than from the pipe.
                line.right("###0.##0", p.end.loss_total);
            }
            report_line(run, line.str());

            // The end node line always follows the pipe line; it uses grade_after both as the
            // grade and for the effective head.
            write_loop_node_line(run, p.grade_after, p.end.ground,
                                 head_above_ground(p.end.static_level, p.end.ground, "静水頭"),
                                 head_above_ground(p.grade_after, p.end.ground, "有効水頭"));

            // 16 counted entries a page; a loop's last pipe never leaves the counter at 15, so
            // the next loop line cannot take it past 16.
            if (j == n && s.report_line_count == 14) s.report_line_count = 15;
            // Trace: a loop's last pipe met at 14 is set to 15, then raised to 16 here, which
            // resets to 0 and breaks the page. The next loop line then opens a new page.
            s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
            if (s.report_line_count == 16) s.report_line_count = 0;
            if (s.report_line_count == 0) report_new_page(run);
        }
    }
    // The page number restarts for the next case, and the table ends like the others on a fresh
    // page with the count at 0.
    s.loop_table_page = 0;
    s.report_line_count = 0;
    report_new_page(run);
}

}  // namespace zef
