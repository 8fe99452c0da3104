#include "reports/hydraulic_report.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/loop_pipe_index.h"
#include "reports/report_support.h"

namespace zef {

namespace {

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
        s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
        if (s.report_line_count == kRowsPerPage) {
            s.report_line_count = 0;
            report_new_page(run);
        }
    }
    s.report_line_count = 0;
    report_new_page(run);
}

// A row of the node table, from column 10.
void write_node_row(Run& run, const std::string& name, float grade, float ground, float effective, float static_head) {
    LineBuilder line;
    line.spaces(kTableColumn - 1).left(5, name).spaces(3).right("####0.##0", grade).spaces(3);
    line.right("####0.##0", ground).spaces(3).right("####0.##0", effective).spaces(3);
    line.right("#####0.##0", static_head);
    report_line(run, line.str());
}

// The node line of the loop table, from column 86: grade, ground height, static head,
// effective head.
void write_loop_node_line(Run& run, float grade, float ground, float static_head, float effective) {
    LineBuilder line;
    line.spaces(85 + 4).right("####0.##0", grade).spaces(2).right("####0.##0", ground).spaces(2);
    line.right("###0.##0", static_head).spaces(2).right("###0.##0", effective);
    report_line(run, line.str());
}

float difference(float a, float b, const char* what) {
    return to_single(static_cast<double>(a) - static_cast<double>(b), what);
}

float times_1000(float v, const char* what) { return to_single(static_cast<double>(v) * 1000, what); }

}  // namespace

bool report_form_skips_cost(int32_t report_form) { return report_form == 5; }

void report_hydraulic_results(Run& run) {
    RoutineScope scope(run, "report_hydraulic_results");
    const CalcState& s = run.st;
    if (s.final_pass == 0) return;
    const int32_t form = s.report_form;
    if (form == 5) return;
    const bool node_table = form != 2;
    const bool pipe_table = form != 2 && form != 4;
    const bool loop_table = form != 1;
    if (node_table) report_node_table(run);
    if (pipe_table) report_pipe_table(run);
    if (loop_table) report_loop_table(run);
}

bool node_result(const Run& run, int32_t k, NodeResult& out) {
    const CalcState& s = run.st;
    const std::string& label = s.node_label(k);
    // The source row comes from the start of the first loop's first pipe.
    if (k == 1 && s.loop_count >= 1 && s.loop_pipe_count(1) >= 1 && s.loop_pipe_from(1, 1) == label) {
        out.name = &s.loop_pipe_from(1, 1);
        out.grade = s.pipe_start_grade(1, 1);
        out.ground = s.ground_height(1);
        out.effective = difference(out.grade, out.ground, "有効水頭");
        out.static_head = difference(s.pipe_start_static_head(1, 1), s.pipe_start_ground_height(1, 1), "静水圧");
        return true;
    }
    const LoopPipeRef p = built_loop_pipe_index(run).first_pipe_ending_at(label);
    if (!p.found()) return false;
    const int32_t j = p.pipe, i = p.loop;
    out.name = &s.loop_pipe_to(j, i);
    out.grade = s.pipe_end_grade(j, i);
    out.ground = s.pipe_end_ground_height(j, i);
    out.effective = difference(out.grade, out.ground, "有効水頭");
    out.static_head = difference(s.pipe_end_static_head(j, i), out.ground, "静水圧");
    return true;
}

float grade_after_pipe(const CalcState& s, int32_t j, int32_t i) {
    const bool closes_loop = s.loop_open(i) == 0 && j == count_of(s.loop_pipe_count(i));
    return closes_loop ? s.pipe_start_grade(1, i) : s.pipe_end_grade(j, i);
}

void report_node_table(Run& run) {
    RoutineScope scope(run, "report_node_table");
    CalcState& s = run.st;
    loop_pipe_index(run);
    write_paged_table(run, node_heading(), count_of(s.node_count), [&](int32_t k) {
        NodeResult r;
        if (node_result(run, k, r)) write_node_row(run, *r.name, r.grade, r.ground, r.effective, r.static_head);
    });
}

void report_pipe_table(Run& run) {
    RoutineScope scope(run, "report_pipe_table");
    CalcState& s = run.st;
    const LoopPipeIndex& index = loop_pipe_index(run);
    write_paged_table(run, pipe_heading(), count_of(s.link_count), [&](int32_t k) {
        const auto& pipes = index.pipes_of_link(static_cast<float>(k));
        if (pipes.empty()) return;
        const int32_t j = pipes.front().pipe, i = pipes.front().loop;
        // A shared link is printed once, as the loop with the lower index walks it.
        LineBuilder row;
        row.spaces(kTableColumn - 1).left(6, s.loop_pipe_from(j, i)).spaces(3).left(6, s.loop_pipe_to(j, i)).spaces(3);
        row.right("##,##0", times_1000(s.loop_pipe_diameter(j, i), "呼び径")).spaces(3);
        row.right("#####0", s.loop_pipe_c_value(j, i)).spaces(3);
        row.right("####,##0", s.loop_pipe_length(j, i)).spaces(3);
        row.right("####0.##0", s.loop_pipe_flow(j, i) * 1000).spaces(3);
        row.right("####0.##0", s.loop_pipe_velocity(j, i)).spaces(3);
        row.right("####0.##0", times_1000(s.loop_pipe_hydraulic_gradient(j, i), "動水勾配")).spaces(3);
        row.right("####0.##0", s.loop_pipe_head_loss(j, i));
        report_line(run, row.str());
    });
}

void report_loop_table(Run& run) {
    RoutineScope scope(run, "report_loop_table");
    CalcState& s = run.st;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            if ((i == 1 && j == 1) || s.report_line_count == 0) {
                s.loop_table_page = to_single(static_cast<double>(s.loop_table_page) + 1);
                for (int k = 0; k < 5; ++k) report_blank(run);
                report_line_pair(
                    run,
                    "                                       ********* 水　理　計　算　書 ********** 事業名 : " +
                        s.project_name,
                    128, "P" + number_text(s.loop_table_page));
                report_line(run, repeat(90, ' ') + s.period_name(s.current_case));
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
            if (j == 1) {
                report_line_at(run, 5, "  管網 = NO" + number_text(s.loop_number(i)));
                s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
            }
            if (j == 1 || s.report_line_count == 0) {
                const float grade = s.pipe_start_grade(j, i);
                const float ground = s.pipe_start_ground_height(j, i);
                write_loop_node_line(run, grade, ground, difference(s.pipe_start_static_head(j, i), ground, "静水頭"),
                                     difference(grade, ground, "有効水頭"));
            }

            LineBuilder line;
            line.spaces(4 + 2).left(5, s.loop_pipe_from(j, i)).left(5, s.loop_pipe_to(j, i));
            if (s.loop_pipe_control_mark(j, i) == 1) {
                // A pipe that ends in a device shows the device and its head change only.
                line.spaces(6).text(s.pipe_device_label(j, i)).text(number_text(s.pipe_control_head_change(j, i)));
                line.text(" m ");
            } else {
                line.spaces(2).left(5, s.loop_pipe_type_name(j, i)).spaces(1);
                line.right("####0", times_1000(s.loop_pipe_diameter(j, i), "口径")).spaces(1);
                line.right("####0", s.loop_pipe_length(j, i)).spaces(1);
                line.right("####0", s.loop_pipe_c_value(j, i)).spaces(1);
                line.right("####0.##0", s.loop_pipe_flow(j, i) * 1000).spaces(1);
                line.right("##0.##0", s.loop_pipe_velocity(j, i)).spaces(1);
                line.right("###0.##0", times_1000(std::fabs(s.loop_pipe_hydraulic_gradient(j, i)), "勾配")).spaces(1);
                line.right("###0.##0", s.loop_pipe_head_loss(j, i)).spaces(1);
                line.right("###0.##0", s.pipe_end_loss_total(j, i));
            }
            report_line(run, line.str());

            const float grade = grade_after_pipe(s, j, i);
            const float ground = s.pipe_end_ground_height(j, i);
            write_loop_node_line(run, grade, ground, difference(s.pipe_end_static_head(j, i), ground, "静水頭"),
                                 difference(grade, ground, "有効水頭"));

            // 16 counted entries a page; a loop's last pipe never leaves the counter at 15, so
            // the next loop line cannot take it past 16.
            if (j == n && s.report_line_count == 14) s.report_line_count = 15;
            s.report_line_count = to_single(static_cast<double>(s.report_line_count) + 1);
            if (s.report_line_count == 16) s.report_line_count = 0;
            if (s.report_line_count == 0) report_new_page(run);
        }
    }
    s.loop_table_page = 0;
    s.report_line_count = 0;
    report_new_page(run);
}

}  // namespace zef
