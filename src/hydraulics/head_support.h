// Helpers shared by the head steps (pipe-end data, hydraulic grade, static heads): name
// lookups built once per call and checked stores into the per-loop-pipe tables.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/calc_state.h"
#include "state/numeric.h"

namespace zef {

// Positions 1..count of a name table, grouped by name in table order.
class NameIndex {
public:
    NameIndex(const Table1<std::string>& names, int32_t count) {
        for (int32_t k = 1; k <= count; ++k) positions_[names(k)].push_back(k);
    }
    // Every position holding `name`, in order; empty when there is none.
    const std::vector<int32_t>& all(const std::string& name) const {
        static const std::vector<int32_t> none;
        auto it = positions_.find(name);
        return it == positions_.end() ? none : it->second;
    }
    // The first or the last position holding `name`; 0 when there is none.
    int32_t first(const std::string& name) const {
        const auto& list = all(name);
        return list.empty() ? 0 : list.front();
    }
    int32_t last(const std::string& name) const {
        const auto& list = all(name);
        return list.empty() ? 0 : list.back();
    }
    bool contains(const std::string& name) const { return positions_.count(name) != 0; }

private:
    std::unordered_map<std::string, std::vector<int32_t>> positions_;
};

// "管網 i の管路 j", the way failures name a loop pipe.
inline std::string loop_pipe_text(int32_t j, int32_t i) {
    return "管網 " + std::to_string(i) + " の管路 " + std::to_string(j);
}

// Stores v into the Single table t at (j, i) by the one rule (to_single); a failure names the
// table and the pipe.
inline void store_single(Table2<float>& t, int32_t j, int32_t i, double v) {
    t(j, i) = to_single(v, [&] { return std::string(t.name()) + ", " + loop_pipe_text(j, i); });
}

// Pipes of each loop 0..loop_count (entry 0 holds 0).
inline std::vector<int32_t> loop_pipe_counts(const CalcState& s) {
    std::vector<int32_t> count(static_cast<size_t>(s.loop_count) + 1, 0);
    for (int32_t i = 1; i <= s.loop_count; ++i) count[static_cast<size_t>(i)] = count_of(s.loop_pipe_count(i));
    return count;
}

// The node that a loop pipe's link leads to: the end node, or the start node of a reversed pipe.
inline const std::string& downstream_node(const CalcState& s, int32_t j, int32_t i) {
    return s.loop_pipe_reversed(j, i) == 1 ? s.loop_pipe_from(j, i) : s.loop_pipe_to(j, i);
}

}  // namespace zef
