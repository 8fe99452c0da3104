#include "reports/diameter_study.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/loop_pipe_index.h"
#include "network/network_model.h"
#include "reports/report_support.h"

namespace zef {

namespace {

constexpr int32_t kScreenRows = 30;
constexpr int32_t kScreenLinks = 90;
constexpr int32_t kPageRows = 34;
constexpr int32_t kPageLinks = 136;

// Upstream and downstream names, diameter and effective head of every link.
void build_link_table(Run& run, int32_t links) {
    CalcState& s = run.st;
    s.study_upstream_name.create(kStudyLinkCapacity);
    s.study_downstream_name.create(kStudyLinkCapacity);
    s.study_diameter_mm.create(kStudyLinkCapacity);
    s.study_effective_head.create(kStudyLinkCapacity);
    const LoopPipeIndex& index = loop_pipe_index(run);

    // The first branch that carries link k gives the names, the first loop pipe that carries
    // it the diameter; a link in no loop keeps empty names and 0.
    const int32_t nodes = count_of(s.node_count);
    std::vector<bool> named(static_cast<size_t>(links) + 1, false);
    for (int32_t n = 1; n <= nodes; ++n) {
        for (int32_t b = 1; b <= 3; ++b) {
            const float link = s.branch_link(b, n);
            if (!(link >= 1 && link <= static_cast<float>(links)) || link != std::floor(link)) continue;
            const auto k = static_cast<int32_t>(link);
            const auto& pipes = index.pipes_of_link(link);
            if (named[static_cast<size_t>(k)] || pipes.empty()) continue;
            named[static_cast<size_t>(k)] = true;
            const LoopPipeRef p = pipes.front();
            s.study_upstream_name(k) = s.node_name(n);
            s.study_downstream_name(k) = s.next_node_name(b, n);
            s.study_diameter_mm(k) =
                to_single(static_cast<double>(s.loop_pipe_diameter(p.pipe, p.loop)) * 1000, "口径");
        }
    }

    // The effective head at the downstream node, from the last loop pipe of the link that
    // touches that node.
    for (int32_t k = 1; k <= links; ++k) {
        const std::string& downstream = s.study_downstream_name(k);
        for (const LoopPipeRef& p : index.pipes_of_link(static_cast<float>(k))) {
            const int32_t j = p.pipe, i = p.loop;
            if (s.loop_pipe_to(j, i) == downstream)
                s.study_effective_head(k) =
                    to_single(static_cast<double>(s.pipe_end_grade(j, i)) - s.pipe_end_ground_height(j, i), "有効水頭");
            if (s.loop_pipe_from(j, i) == downstream)
                s.study_effective_head(k) = to_single(
                    static_cast<double>(s.pipe_start_grade(j, i)) - s.pipe_start_ground_height(j, i), "有効水頭");
        }
    }
}

void screen_entry(LineBuilder& line, const CalcState& s, int32_t k) {
    line.text("　").left(5, s.study_upstream_name(k)).spaces(1).left(5, s.study_downstream_name(k));
    line.right("###0", s.study_diameter_mm(k)).spaces(1).right("###0.0", s.study_effective_head(k));
}

void page_entry(LineBuilder& line, const CalcState& s, int32_t k, size_t lead) {
    line.spaces(lead).left(5, s.study_upstream_name(k)).spaces(2).left(5, s.study_downstream_name(k)).spaces(1);
    line.right("####0", s.study_diameter_mm(k)).spaces(2).right("###0.#0", s.study_effective_head(k));
}

// 90 links a screen in three columns of 30, each screen followed by the continue question.
void list_on_screen(Run& run, int32_t links) {
    CalcState& s = run.st;
    log_blank(run);
    s.page_row_count = 0;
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
            const int32_t k = r + kScreenLinks * p;
            if (k > links) {
                log_blank(run);
            } else {
                LineBuilder line;
                screen_entry(line, s, k);
                if (k + 30 <= links) {
                    screen_entry(line, s, k + 30);
                    if (k + 60 <= links) screen_entry(line, s, k + 60);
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
void print_study(Run& run, int32_t links) {
    CalcState& s = run.st;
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
                page_entry(line, s, k, 7);
                for (int32_t next = k + kPageRows; next <= links && next <= k + 3 * kPageRows; next += kPageRows)
                    page_entry(line, s, next, 5);
            }
            report_line(run, line.str());
        }
        if (s.page_row_count == kPageRows) {
            s.page_row_count = 0;
            report_blank(run);
            report_new_page(run);
        }
    }
}

// Names the topology record of the first link beyond the capacity.
[[noreturn]] void fail_beyond_capacity(Run& run, int32_t links) {
    const std::string cause = "区間数 " + std::to_string(links) + " が口径検討用の区間の上限 " +
                              std::to_string(kStudyLinkCapacity) + " を超えています";
    if (run.link_node.size() <= static_cast<size_t>(kStudyLinkCapacity) + 1) fail_run(run, cause);
    const int32_t node = run.link_node[kStudyLinkCapacity + 1];
    const std::string place = topology_record_place(run, node);
    fail_run(run, cause + "。" + std::to_string(kStudyLinkCapacity + 1) + " 本目の区間は節点 " +
                      run.st.node_name(node) + " から" + (place.empty() ? "" : "（" + place + "）"));
}

}  // namespace

void report_diameter_study(Run& run) {
    RoutineScope scope(run, "report_diameter_study");
    CalcState& s = run.st;
    s.page_row_count = 0;
    s.days_table_row_count = 0;
    const int32_t links = count_of(s.link_count);
    if (links > kStudyLinkCapacity) fail_beyond_capacity(run, links);
    // The link table is what the listing shows; without a listing nothing reads it.
    if (s.final_pass == 0 && s.design_diameters != 0) {
        build_link_table(run, links);
        list_on_screen(run, links);
        print_study(run, links);
        if (s.final_pass == 0 && s.current_case < 2) {
            log_blank(run);
            log_blank(run);
            log_line(run, "            印刷開始時間  =  " + run.time_of_day());
            for (int k = 0; k < 15; ++k) log_blank(run);
            confirm_continue(run);
        }
        s.study_upstream_name.release();
        s.study_downstream_name.release();
        s.study_diameter_mm.release();
        s.study_effective_head.release();
    }
}

}  // namespace zef
