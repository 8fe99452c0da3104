#include "reports/construction_cost.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"

namespace zef {

namespace {

// Whole metres of a loop pipe's length.
float whole_metres(float length) { return std::floor(length); }

// The pipe's diameter in mm as the Single it is compared in.
float diameter_mm(const PipeResult& p) { return to_single(static_cast<double>(p.diameter) * 1000, "口径"); }

// The first nominal diameter row 1..diameter_count equal to the diameter; 0 when none.
int32_t diameter_row(const CalcState& s, float mm) {
    for (int32_t d = 1; d <= s.diameter_count; ++d)
        if (s.nominal_diameter(d) == mm) return d;
    return 0;
}

float add_single(float a, double b, const char* what) { return to_single(static_cast<double>(a) + b, what); }

float amount(float price, float length) {
    return to_single(static_cast<double>(price) * static_cast<double>(length), "金額");
}

// Lengths per diameter and pipe type: every link counts once, with the first of its loop
// pipes whose type name and diameter are in the tables.
void add_up_lengths(Run& run, const CaseResults& results) {
    CalcState& s = run.st;
    const int32_t types = s.pipe_type_count;
    for (const std::vector<PipePlace>& places : results.links) {
        for (const PipePlace& place : places) {
            const PipeResult& p = results.pipe(place);
            const int32_t d = diameter_row(s, diameter_mm(p));
            if (d == 0) continue;
            const float metres = whole_metres(p.length);
            if (types > 0) {
                int32_t t = 0;
                while (t <= types && s.pipe_type_name(t) != p.type_name) ++t;
                if (t > types) continue;
                s.cost_length(d, t) = add_single(s.cost_length(d, t), metres, "管路長");
            } else {
                s.cost_length_untyped(0, d) = add_single(s.cost_length_untyped(0, d), metres, "管路長");
            }
            break;
        }
    }
    if (types > 0) {
        for (int32_t d = 1; d <= s.diameter_count; ++d) {
            for (int32_t t = 0; t <= types; ++t) {
                s.cost_unit_price(d, t) = s.unit_price(t, d);
                s.cost_total = add_single(s.cost_total,
                                          static_cast<double>(s.cost_unit_price(d, t)) * s.cost_length(d, t), "工事費");
            }
        }
    } else {
        for (int32_t d = 1; d <= s.diameter_count; ++d)
            for (int32_t t = 0; t <= types; ++t)
                s.cost_total = add_single(
                    s.cost_total, static_cast<double>(s.unit_price(t, d)) * s.cost_length_untyped(t, d), "工事費");
    }
}

// The rows of the breakdown: with pipe types, by type and diameter; without, by diameter.
template <class Emit>
void breakdown_rows(const CalcState& s, const std::string& typed_lead, const char* typed_amount,
                    const std::string& untyped_lead, Emit emit) {
    if (s.pipe_type_count != 0) {
        for (int32_t t = 0; t <= s.pipe_type_count; ++t) {
            for (int32_t d = 1; d <= s.diameter_count; ++d) {
                const float length = s.cost_length(d, t);
                if (!(length > 0)) continue;
                const float price = s.cost_unit_price(d, t);
                emit(typed_lead + pad_left(6, s.pipe_type_name(t)) + "   " +
                     format_right("####0", s.nominal_diameter(d)) + "   " + format_right("###,##0", length) + "   " +
                     format_right("###,##0", price) + "   " + format_right(typed_amount, amount(price, length)));
            }
        }
    } else {
        for (int32_t d = 1; d <= s.diameter_count; ++d) {
            const float length = s.cost_length_untyped(0, d);
            if (!(length > 0)) continue;
            const float price = s.unit_price(0, d);
            emit(untyped_lead + format_right("####0", s.nominal_diameter(d)) + "   " + format_right("###,##0", length) +
                 "   " + format_right("###,##0", price) + "   " + format_right("##,###,##0", amount(price, length)));
        }
    }
}

void write_report_form(Run& run) {
    const CalcState& s = run.st;
    for (int k = 0; k < 5; ++k) report_blank(run);
    report_line(run, "                                      ********* 概　算　工　事　費 **********    事業名  :  " +
                         s.project_name);
    report_blank(run);
    report_blank(run);
    report_line(run, "              工事費（概算金額）　\\ " + format_right("##,###,###,##0", s.cost_total));
    report_blank(run);
    report_line(run, "              ( 工 事 明 細 )  ");
    report_blank(run);
    report_line(run, "                       　 　 　管種    　呼び径   管路長      単価        金額 ");
    const std::string rule = repeat(28, ' ') + repeat(52, '*');
    report_line(run, rule);
    report_line(run, "                                          (mm) 　   (m)      (円/m)        (円)    ");
    report_line(run, rule);
    report_blank(run);
    breakdown_rows(s, repeat(32, ' '), "##,###,##0", repeat(41, ' '),
                   [&](const std::string& row) { report_line(run, row); });
    confirm_continue(run);
    report_new_page(run);
}

void write_log_form(Run& run) {
    const CalcState& s = run.st;
    log_line(run, "                         ********* 概　算　工　事　費 **********    事業名  :  " + s.project_name);
    log_blank(run);
    log_blank(run);
    log_line(run, "            工事費（概算金額）　\\ " + format_right("##,###,###,##0", s.cost_total));
    log_blank(run);
    log_line(run, "             ( 工 事 明 細　)");
    log_blank(run);
    log_line(run, "　              　　管種     呼び径   　管路長  　  単価     　  金額 ");
    const std::string rule = repeat(17, ' ') + repeat(53, '*');
    log_line(run, rule);
    log_line(run, "                            　(mm) 　     (m)    (円/m)         (円)    ");
    log_line(run, rule);
    log_blank(run);
    breakdown_rows(s, repeat(20, ' '), "###,###,##0", repeat(29, ' '),
                   [&](const std::string& row) { log_line(run, row); });
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

}  // namespace

void compute_construction_cost(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::ConstructionCost);
    CalcState& s = run.st;
    if (s.current_case >= 2) return;
    s.cost_length.create(s.diameter_count, s.pipe_type_count);
    s.cost_unit_price.create(s.diameter_count, s.pipe_type_count);
    s.cost_length_untyped.create(s.pipe_type_count, s.diameter_count);
    add_up_lengths(run, results);
    if (s.final_pass != 0) write_report_form(run);
    else write_log_form(run);
}

void release_cost_tables(Run& run) {
    CalcState& s = run.st;
    s.cost_length.release();
    s.cost_unit_price.release();
    s.cost_length_untyped.release();
}

}  // namespace zef
