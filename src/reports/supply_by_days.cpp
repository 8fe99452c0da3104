/*
 * Writes the table of supply by number of days for the current case into the report. It sizes the
 * state's row tables by the node count, fills one row for each node that takes water in the period
 * from the case results, prints the rows two to a line in pages of 34 lines, and releases the
 * tables. The page's line count lives in the state's page_row_count, which decides when a heading
 * and a page break are written.
 */
#include "reports/supply_by_days.h"

#include <cstdint>
#include <string>

#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

constexpr int32_t kPageLines = 34;
// Two columns of 34 lines, so one page holds 68 rows.
constexpr int32_t kRowsPerPage = 2 * kPageLines;

// One slot per node, enough for one row per node.
void create_row_tables(CalcState& s, int32_t nodes) {
    s.table_node_name.create(nodes);
    s.table_area.create(nodes);
    s.table_soil_name.create(nodes);
    s.table_depth.create(nodes);
    s.table_supply.create(nodes);
    s.table_misc.create(nodes);
    s.table_total.create(nodes);
}

void release_row_tables(CalcState& s) {
    s.table_node_name.release();
    s.table_area.release();
    s.table_soil_name.release();
    s.table_depth.release();
    s.table_supply.release();
    s.table_misc.release();
    s.table_total.release();
}

// One row for every node that takes water in period p.
void collect_rows(CalcState& s, const CaseResults& results, int32_t p) {
    const int32_t soils = s.soil_type_count;
    for (const NodeResult& node : results.nodes) {
        const NodeDemand& d = node.supply;
        // A node with neither area nor miscellaneous flow takes no water and gets no row.
        if (static_cast<double>(d.area) + d.misc_flow == 0) continue;
        // With the management mode 1 a node takes no water before its puddling day.
        if (s.management_mode == 1 && p != 1 && d.day > static_cast<float>(p)) continue;
        // The row is counted before the soil is matched, so a node whose soil number matches no
        // soil type still gets a row with only its miscellaneous supply and total set.
        s.days_table_row_count += 1;
        const int32_t n = s.days_table_row_count;
        for (int32_t soil = 1; soil <= soils; ++soil) {
            if (d.soil != static_cast<float>(soil)) continue;
            s.table_node_name(n) = node.name;
            s.table_soil_name(n) = s.soil_name(soil);
            s.table_area(n) = d.area;
            // The puddling day picks the puddling depth and flow, and other periods pick the
            // management ones. Period 1 then overrides both with the normal ones, so a node with
            // day 1 in period 1 shows the normal values.
            if (d.day == static_cast<float>(p)) {
                s.table_depth(n) = s.puddling_depth(soil);
                // m3/s times 1000 gives the L/sec of the heading.
                s.table_supply(n) = d.puddling_flow * 1000;
            } else {
                s.table_depth(n) = s.management_depth(soil);
                s.table_supply(n) = d.management_flow * 1000;
            }
            if (p == 1) {
                s.table_depth(n) = s.normal_depth(soil);
                s.table_supply(n) = d.normal_flow * 1000;
            }
        }
        s.table_misc(n) = checked_double(d.misc_flow * 1000, "雑給水");
        s.table_total(n) = checked_double(s.table_supply(n) + s.table_misc(n), "合計");
    }
}

// Area, soil, depth and supply of a row: 31 characters.
void supply_fields(LineBuilder& line, const CalcState& s, int32_t n) {
    line.spaces(2).right("##,##0", s.table_area(n)).spaces(4).left(4, s.table_soil_name(n)).spaces(2);
    line.right("###0", s.table_depth(n)).spaces(2).right("##0.##0", s.table_supply(n));
}

void misc_and_total(LineBuilder& line, const CalcState& s, int32_t n) {
    // A zero miscellaneous supply prints 9 blanks, the width of the spacing and picture, so the
    // total stays in its column.
    if (s.table_misc(n) != 0) line.spaces(2).right("##0.##0", s.table_misc(n));
    else line.spaces(9);
    line.spaces(2).right("##0.##0", s.table_total(n));
}

void left_half(LineBuilder& line, const CalcState& s, int32_t n) {
    line.spaces(9).left(5, s.table_node_name(n));
    const float area = s.table_area(n);
    // The left half tests the area and the right half tests the supply. A node with only a
    // miscellaneous supply prints blanks in place of the supply fields.
    if (area > 0) supply_fields(line, s, n);
    else if (area == 0) line.spaces(32);
    misc_and_total(line, s, n);
}

void right_half(LineBuilder& line, const CalcState& s, int32_t m) {
    // The 13 spaces separate the two halves of the line.
    line.spaces(13).left(5, s.table_node_name(m));
    if (s.table_supply(m) > 0) supply_fields(line, s, m);
    else if (s.table_supply(m) == 0 && s.table_misc(m) > 0) line.spaces(31);
    misc_and_total(line, s, m);
}

void write_page_heading(Run& run) {
    const CalcState& s = run.st;
    // Five blank lines come before each heading.
    for (int k = 0; k < 5; ++k) report_blank(run);
    report_line(run, "                                    ********* 日 数 別 給 水 量 一 覧 表 ********** 事業名 : " +
                         s.project_name);
    // The period name is indented 95 spaces.
    report_line(run, std::string(95, ' ') + s.period_name(s.current_case));
    const std::string rule = std::string(7, ' ') + std::string(124, '*');
    report_line(run, rule);
    report_line(run,
                "        節点     面積    土壌    水深   給水量   雑給水    合計            節点     面積    土壌    "
                "水深   給水量   雑給水    合計");
    report_line(run,
                "                  m2              mm    L/sec    L/sec    L/sec                      m2              "
                "mm    L/sec    L/sec    L/sec");
    report_line(run, rule);
}

}  // namespace

void write_supply_by_days_table(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::SupplyByDays);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);
    const int32_t p = s.current_case;
    create_row_tables(s, nodes);
    collect_rows(s, results, p);

    // Blocks of 68 rows, one page each: rows r and r + 34 of the block side by side. There is
    // always one block more than the complete ones, so a multiple of 68 ends with an empty page.
    const int32_t rows = s.days_table_row_count;
    // For example, 70 rows give two blocks. Block 0 pairs rows 1–34 with rows 35–68. Block 1
    // prints rows 69 and 70 on the left and then 32 blank lines.
    for (int32_t q = 0; q <= rows / kRowsPerPage; ++q) {
        for (int32_t r = 1; r <= kPageLines; ++r) {
            // A zero line count marks the start of a page, so every page begins with its heading.
            if (s.page_row_count == 0) write_page_heading(run);
            s.page_row_count += 1;
            const int32_t n = r + kRowsPerPage * q;
            // Rows past the end print as blank lines, so every block fills all 34 lines.
            if (n > rows) {
                report_blank(run);
                continue;
            }
            LineBuilder line;
            left_half(line, s, n);
            // The right column is printed only when its partner row exists.
            if (n + kPageLines <= rows) right_half(line, s, n + kPageLines);
            report_line(run, line.str());
        }
        // After a full page the counter is reset and a page break is written, so the next block
        // starts on a new page with a heading.
        if (s.page_row_count == kPageLines) {
            s.page_row_count = 0;
            report_new_page(run);
        }
    }
    release_row_tables(s);
}

}  // namespace zef
