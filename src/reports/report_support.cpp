/*
 * Indexes the loop pipes two ways, walking loops and positions in order so the earliest pipe comes
 * first.
 */
#include "reports/report_support.h"

namespace zef {

std::vector<std::vector<PipeRef>> loop_pipes_by_link(const CalcState& s, int32_t link_count) {
    // Slot 0 stays unused so that link k sits at index k.
    std::vector<std::vector<PipeRef>> by_link(static_cast<size_t>(link_count > 0 ? link_count : 0) + 1);
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            const float link = s.loop_pipe_link(j, i);
            // Drops 0 (no link), out-of-range and fractional link numbers.
            if (link >= 1 && link <= static_cast<float>(link_count) && link == static_cast<float>(static_cast<int32_t>(link)))
                by_link[static_cast<size_t>(link)].push_back({j, i});
        }
    }
    return by_link;
}

std::unordered_map<std::string, PipeRef> first_pipe_ending_at(const CalcState& s) {
    std::unordered_map<std::string, PipeRef> first;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        // try_emplace keeps the first pipe ending at a name; later ones leave it unchanged.
        for (int32_t j = 1; j <= n; ++j) first.try_emplace(s.loop_pipe_to(j, i), PipeRef{j, i});
    }
    return first;
}

}  // namespace zef
