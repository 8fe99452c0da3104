#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/progress_log.h"
#include "context/run.h"
#include "network/network_model.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Names the topology record of the first link beyond the capacity.
[[noreturn]] void fail_beyond_capacity(Run& run, int32_t links) {
    const std::string cause = "区間数 " + std::to_string(links) + " が口径検討用の区間の上限 " +
                              std::to_string(kStudyLinkCapacity) + " を超えています";
    const std::vector<int32_t>& link_node = run.data.record_lines().link_node;
    if (link_node.size() <= static_cast<size_t>(kStudyLinkCapacity) + 1) fail_run(run, cause);
    const int32_t node = link_node[kStudyLinkCapacity + 1];
    const std::string place = topology_record_place(run, node);
    fail_run(run, cause + "。" + std::to_string(kStudyLinkCapacity + 1) + " 本目の区間は節点 " +
                      run.st.node_name(node) + " から" + (place.empty() ? "" : "（" + place + "）"));
}

// Upstream and downstream names, diameter and effective head of every link.
void build_link_table(CalcState& s, const CaseResults& r, int32_t links) {
    s.study_upstream_name.create(kStudyLinkCapacity);
    s.study_downstream_name.create(kStudyLinkCapacity);
    s.study_diameter_mm.create(kStudyLinkCapacity);
    s.study_effective_head.create(kStudyLinkCapacity);
    const auto places = [&](int32_t k) -> const std::vector<PipePlace>& { return r.links[static_cast<size_t>(k - 1)]; };

    // The first branch that carries link k gives the names, the first loop pipe that carries
    // it the diameter; a link in no loop keeps empty names and 0.
    const int32_t nodes = count_of(s.node_count);
    std::vector<bool> named(static_cast<size_t>(links) + 1, false);
    for (int32_t n = 1; n <= nodes; ++n) {
        for (int32_t b = 1; b <= 3; ++b) {
            const float link = s.branch_link(b, n);
            if (!(link >= 1 && link <= static_cast<float>(links)) || link != std::floor(link)) continue;
            const auto k = static_cast<int32_t>(link);
            if (named[static_cast<size_t>(k)] || places(k).empty()) continue;
            named[static_cast<size_t>(k)] = true;
            s.study_upstream_name(k) = s.node_name(n);
            s.study_downstream_name(k) = s.next_node_name(b, n);
            s.study_diameter_mm(k) = to_single(static_cast<double>(r.pipe(places(k).front()).diameter) * 1000, "口径");
        }
    }

    // The effective head at the downstream node, from the last loop pipe of the link that
    // touches that node.
    for (int32_t k = 1; k <= links; ++k) {
        const std::string& downstream = s.study_downstream_name(k);
        for (const PipePlace& place : places(k)) {
            const PipeResult& p = r.pipe(place);
            if (p.to == downstream)
                s.study_effective_head(k) = head_above_ground(p.end.grade, p.end.ground, "有効水頭");
            if (p.from == downstream)
                s.study_effective_head(k) = head_above_ground(p.start.grade, p.start.ground, "有効水頭");
        }
    }
}

}  // namespace

void collect_study_links(Run& run, CaseResults& results) {
    RoutineScope scope(run, Step::StudyLinks);
    CalcState& s = run.st;
    const int32_t links = count_of(s.link_count);
    if (links > kStudyLinkCapacity) fail_beyond_capacity(run, links);
    // The table is what the listing of the design pass shows; without a listing nothing reads it.
    if (s.final_pass != 0 || s.design_diameters == 0) return;
    build_link_table(s, results, links);
    results.study.resize(static_cast<size_t>(links));
    for (int32_t k = 1; k <= links; ++k)
        results.study[static_cast<size_t>(k - 1)] = {s.study_upstream_name(k), s.study_downstream_name(k),
                                                     s.study_diameter_mm(k), s.study_effective_head(k)};
}

}  // namespace zef
