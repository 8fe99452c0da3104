/*
 * Prints the approximate construction cost of a case in one of two fixed-column layouts: the
 * report form in the final pass and the progress-list form in the design pass. Both forms build
 * their rows with one helper that switches on whether the cost has pipe types. Both end with the
 * continue question; only the report form then starts a new page.
 */
#include "reports/construction_cost.h"

#include <string>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"

namespace zef {

namespace {

// The rows of the breakdown: with pipe types, by type and diameter; without, by diameter.
template <class Emit>
void breakdown_rows(const ConstructionCost& cost, const std::string& typed_lead, const char* typed_amount,
                    const std::string& untyped_lead, Emit emit) {
    // The untyped lead is the typed lead plus the padded type name and its three spaces (32 + 6 +
    // 3 = 41 in the report, 20 + 6 + 3 = 29 in the list), so the value columns stand at the same
    // place either way.
    for (const CostRow& r : cost.rows) {
        const std::string values = format_right("####0", r.nominal_mm) + "   " + format_right("###,##0", r.length) +
                                   "   " + format_right("###,##0", r.unit_price) + "   ";
        // Only the typed amount format is passed in, because the two forms differ there; the
        // untyped amount always uses ##,###,##0.
        if (cost.by_type)
            emit(typed_lead + pad_left(6, r.type_name) + "   " + values + format_right(typed_amount, r.amount));
        else emit(untyped_lead + values + format_right("##,###,##0", r.amount));
    }
}

void write_report_form(Run& run, const ConstructionCost& cost) {
    for (int k = 0; k < 5; ++k) report_blank(run);
    report_line(run, "                                      ********* 概　算　工　事　費 **********    事業名  :  " +
                         run.st.project_name);
    report_blank(run);
    report_blank(run);
    report_line(run, "              工事費（概算金額）　\\ " + format_right("##,###,###,##0", cost.total));
    report_blank(run);
    report_line(run, "              ( 工 事 明 細 )  ");
    report_blank(run);
    report_line(run, "                       　 　 　管種    　呼び径   管路長      単価        金額 ");
    const std::string rule = repeat(28, ' ') + repeat(52, '*');
    report_line(run, rule);
    report_line(run, "                                          (mm) 　   (m)      (円/m)        (円)    ");
    report_line(run, rule);
    report_blank(run);
    breakdown_rows(cost, repeat(32, ' '), "##,###,##0", repeat(41, ' '),
                   [&](const std::string& row) { report_line(run, row); });
    confirm_continue(run);
    report_new_page(run);
}

void write_log_form(Run& run, const ConstructionCost& cost) {
    log_line(run,
             "                         ********* 概　算　工　事　費 **********    事業名  :  " + run.st.project_name);
    log_blank(run);
    log_blank(run);
    log_line(run, "            工事費（概算金額）　\\ " + format_right("##,###,###,##0", cost.total));
    log_blank(run);
    log_line(run, "             ( 工 事 明 細　)");
    log_blank(run);
    log_line(run, "　              　　管種     呼び径   　管路長  　  単価     　  金額 ");
    // The list's rule starts 11 columns further left than the report's and is one asterisk longer.
    const std::string rule = repeat(17, ' ') + repeat(53, '*');
    log_line(run, rule);
    log_line(run, "                            　(mm) 　     (m)    (円/m)         (円)    ");
    log_line(run, rule);
    log_blank(run);
    breakdown_rows(cost, repeat(20, ' '), "###,###,##0", repeat(29, ' '),
                   [&](const std::string& row) { log_line(run, row); });
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

}  // namespace

void report_construction_cost(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::ConstructionCost);
    // A case without a cost writes nothing, not even the continue question.
    if (!results.cost) return;
    // Any non-zero final_pass counts as the final pass.
    if (run.st.final_pass != 0) write_report_form(run, *results.cost);
    else write_log_form(run, *results.cost);
}

}  // namespace zef
