/*
 * Lists a case's study links twice in the design pass when diameters are designed: first on screen
 * in three columns, then on report pages in four. Both walk the links by 1-based index. The rows
 * of a column hold consecutive links, and the columns of a row lie a fixed stride apart. Both keep
 * their row count and last page in the shared CalcState, which the entry point clears first.
 */
#include "reports/diameter_study.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"

namespace zef {

namespace {

// 30 rows times 3 columns gives 90 links a screen; 34 rows times 4 columns gives 136 links a page.
constexpr int32_t kScreenRows = 30;
constexpr int32_t kScreenLinks = 90;
constexpr int32_t kPageRows = 34;
constexpr int32_t kPageLinks = 136;

void screen_entry(LineBuilder& line, const StudyLink& l) {
    line.text("　").left(5, l.upstream).spaces(1).left(5, l.downstream);
    line.right("###0", l.diameter_mm).spaces(1).right("###0.0", l.effective_head);
}

void page_entry(LineBuilder& line, const StudyLink& l, size_t lead) {
    line.spaces(lead).left(5, l.upstream).spaces(2).left(5, l.downstream).spaces(1);
    line.right("####0", l.diameter_mm).spaces(2).right("###0.#0", l.effective_head);
}

// 90 links a screen in three columns of 30, each screen followed by the continue question.
void list_on_screen(Run& run, const std::vector<StudyLink>& study) {
    CalcState& s = run.st;
    const auto links = static_cast<int32_t>(study.size());
    const auto at = [&](int32_t k) -> const StudyLink& { return study[static_cast<size_t>(k - 1)]; };
    log_blank(run);
    s.page_row_count = 0;
    // Integer division gives the last page, and the loop runs through it inclusive. So 90 links
    // make two screens, the second all blank, and 0 links still show one blank screen.
    s.study_last_page = links / kScreenLinks;
    for (int32_t p = 0; p <= s.study_last_page; ++p) {
        for (int32_t r = 1; r <= kScreenRows; ++r) {
            if (s.page_row_count == 0) {
                log_line(run, " ");
                log_line(run, "       --------------" + s.period_name(s.current_case) + "---------------");
                log_blank(run);
                log_line(run, "   節   点   口径   水頭   節   点  　口径   水頭   節   点   口径   水頭");
            }
            s.page_row_count += 1;
            // Row r of screen p holds link k, with k + 30 and k + 60 beside it; e.g. row 5 of the
            // second screen shows links 95, 125 and 155 when there are that many.
            const int32_t k = r + kScreenLinks * p;
            if (k > links) {
                log_blank(run);
            } else {
                LineBuilder line;
                screen_entry(line, at(k));
                // The third column is only tried when the second exists, so a row never has a gap
                // between columns.
                if (k + 30 <= links) {
                    screen_entry(line, at(k + 30));
                    if (k + 60 <= links) screen_entry(line, at(k + 60));
                }
                log_line(run, line.str());
            }
            if (s.page_row_count == kScreenRows) {
                s.page_row_count = 0;
                log_blank(run);
                log_blank(run);
                confirm_continue(run);
            }
        }
    }
}

// 136 links a page in four columns of 34.
void print_study(Run& run, const std::vector<StudyLink>& study) {
    CalcState& s = run.st;
    const auto links = static_cast<int32_t>(study.size());
    const auto at = [&](int32_t k) -> const StudyLink& { return study[static_cast<size_t>(k - 1)]; };
    s.study_last_page = links / kPageLinks;
    s.page_row_count = 0;
    for (int32_t p = 0; p <= s.study_last_page; ++p) {
        for (int32_t r = 1; r <= kPageRows; ++r) {
            if (s.page_row_count == 0) {
                for (int k = 0; k < 5; ++k) report_blank(run);
                report_line(run,
                            "                                      ********** 口　径　検　討　用 ********** 事業名 : " +
                                s.project_name);
                report_line(run, repeat(90, ' ') + s.period_name(s.current_case));
                report_line(run, repeat(6, ' ') + repeat(125, '*'));
                report_line(run,
                            "       節    点      口径     水頭     節    点      口径     水頭     節    点      口径 "
                            "    水頭     節    点      口径     水頭");
                report_line(run, repeat(6, ' ') + repeat(125, '*'));
            }
            s.page_row_count += 1;
            const int32_t k = r + kPageLinks * p;
            LineBuilder line;
            if (k <= links) {
                page_entry(line, at(k), 7);
                // Columns two to four take the links 34, 68 and 102 after k and stop at the first
                // past the end; the first column is indented 7 spaces, the others 5.
                for (int32_t next = k + kPageRows; next <= links && next <= k + 3 * kPageRows; next += kPageRows)
                    page_entry(line, at(next), 5);
            }
            report_line(run, line.str());
        }
        // Each page counts all 34 rows, blank ones included, so this check after the row loop
        // always resets the counter and breaks the page.
        if (s.page_row_count == kPageRows) {
            s.page_row_count = 0;
            report_blank(run);
            report_new_page(run);
        }
    }
}

}  // namespace

void report_diameter_study(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::DiameterStudy);
    CalcState& s = run.st;
    // The counters are cleared before the pass check, so the tables that follow start from 0 even
    // when nothing is listed.
    s.page_row_count = 0;
    s.days_table_row_count = 0;
    if (s.final_pass != 0 || s.design_diameters == 0) return;
    list_on_screen(run, results.study);
    print_study(run, results.study);
    // Only cases below 2 end with the print start time and fifteen blank lines before the
    // question.
    if (s.current_case < 2) {
        log_blank(run);
        log_blank(run);
        log_line(run, "            印刷開始時間  =  " + run.time_of_day());
        for (int k = 0; k < 15; ++k) log_blank(run);
        confirm_continue(run);
    }
}

}  // namespace zef
