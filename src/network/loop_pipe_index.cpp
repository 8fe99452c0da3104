#include "network/loop_pipe_index.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "state/calc_state.h"
#include "state/numeric.h"
#include "state/run_failure.h"

namespace zef {

namespace {
// Link numbers are Single values; two occurrences are the same link when their stored
// values are equal, so the key is the value's bit pattern (with -0 taken as 0).
uint32_t link_key(float v) { return bit_cast<uint32_t>(v == 0.0f ? 0.0f : v); }
}  // namespace

template <class T>
const T& LoopPipeIndex::entry(const std::vector<T>& table, int32_t j, int32_t i, const char* what) const {
    const size_t k = slot(j, i);
    if (k >= table.size())
        throw RunFailure(std::string("管網表の索引に管路の") + what +
                         "がありません（索引を作ったときに表がありませんでした）");
    return table[k];
}

size_t LoopPipeIndex::slot(int32_t j, int32_t i) const {
    if (i < 1 || i > loop_count_ || j < 1 || j > pipe_count_[static_cast<size_t>(i)])
        throw RunFailure("管網 " + std::to_string(i) + " の管路 " + std::to_string(j) + " は管網表にありません");
    return static_cast<size_t>(i) * static_cast<size_t>(pipes_per_loop_) + static_cast<size_t>(j);
}

LoopPipeIndex::LoopPipeIndex(const CalcState& s) {
    loop_count_ = s.loop_count;
    pipes_per_loop_ = count_of(s.max_loop_pipe_count) + 1;
    pipe_count_.assign(static_cast<size_t>(loop_count_) + 1, 0);
    keys_.assign(static_cast<size_t>(pipes_per_loop_) * (static_cast<size_t>(loop_count_) + 1), 0);
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        pipe_count_[static_cast<size_t>(i)] = n;
        for (int32_t j = 1; j <= n; ++j) {
            uint32_t key = link_key(s.loop_pipe_link(j, i));
            keys_[slot(j, i)] = key;
            occurrences_[key].push_back({j, i});
            first_ending_at_.try_emplace(s.loop_pipe_to(j, i), LoopPipeRef{j, i});
        }
    }
    // Whole link numbers (all of them, in a built network) are looked up by position.
    for (const auto& [key, list] : occurrences_) {
        const float link = bit_cast<float>(key);
        if (!(link >= 0 && link < 1e6f) || link != std::floor(link)) continue;
        const auto k = static_cast<size_t>(link);
        if (by_whole_number_.size() <= k) by_whole_number_.resize(k + 1, nullptr);
        by_whole_number_[k] = &list;
    }
    // The master and the first later occurrence of every pipe, from the occurrences in scan
    // order: the first of its link if that lies in an earlier loop, and the first in a later one.
    master_.assign(keys_.size(), LoopPipeRef{});
    later_.assign(keys_.size(), LoopPipeRef{});
    for (const auto& [key, list] : occurrences_)
        for (const LoopPipeRef& r : list) {
            if (list.front().loop < r.loop) master_[slot(r.pipe, r.loop)] = list.front();
            auto it = std::upper_bound(list.begin(), list.end(), r.loop,
                                       [](int32_t loop, const LoopPipeRef& o) { return loop < o.loop; });
            if (it != list.end()) later_[slot(r.pipe, r.loop)] = *it;
        }
    // The lookups by start node and by node label, where the state has those tables (a state
    // built for the balancing alone does not).
    if (s.loop_pipe_from.created()) {
        earlier_at_start_.assign(keys_.size(), LoopPipeRef{});
        for (int32_t l = 1; l <= loop_count_; ++l)
            for (int32_t p = 1; p <= pipe_count_[static_cast<size_t>(l)]; ++p)
                earlier_at_start_[slot(p, l)] = earlier_pipe_ending_at(s.loop_pipe_from(p, l), l);
        if (s.node_label.created()) find_end_nodes(s);
    }
}

LoopPipeRef LoopPipeIndex::master(int32_t j, int32_t i) const { return master_[slot(j, i)]; }

LoopPipeRef LoopPipeIndex::first_later(int32_t j, int32_t i) const { return later_[slot(j, i)]; }

LoopPipeRef LoopPipeIndex::earlier_pipe_ending_at_start(int32_t j, int32_t i) const {
    return entry(earlier_at_start_, j, i, "始点");
}

int32_t LoopPipeIndex::start_node(int32_t j, int32_t i) const { return entry(start_node_, j, i, "始点の節点"); }

int32_t LoopPipeIndex::end_node(int32_t j, int32_t i) const { return entry(end_node_, j, i, "終点の節点"); }

void LoopPipeIndex::find_end_nodes(const CalcState& s) {
    std::unordered_map<std::string_view, int32_t> first;  // name -> first node
    const int32_t nodes = count_of(s.node_count);
    for (int32_t n = 1; n <= nodes; ++n) first.try_emplace(s.node_label(n), n);
    auto node_named = [&](const std::string& name) {
        auto it = first.find(name);
        return it == first.end() ? 0 : it->second;
    };
    start_node_.assign(keys_.size(), 0);
    end_node_.assign(keys_.size(), 0);
    for (int32_t i = 1; i <= loop_count_; ++i)
        for (int32_t j = 1; j <= pipe_count_[static_cast<size_t>(i)]; ++j) {
            start_node_[slot(j, i)] = node_named(s.loop_pipe_from(j, i));
            end_node_[slot(j, i)] = node_named(s.loop_pipe_to(j, i));
        }
}

LoopPipeRef LoopPipeIndex::earlier_pipe_ending_at(const std::string& name, int32_t loop) const {
    auto it = first_ending_at_.find(name);
    if (it == first_ending_at_.end() || it->second.loop >= loop) return {};
    return it->second;
}

LoopPipeRef LoopPipeIndex::first_pipe_ending_at(const std::string& name) const {
    auto it = first_ending_at_.find(name);
    return it == first_ending_at_.end() ? LoopPipeRef{} : it->second;
}

const std::vector<LoopPipeRef>& LoopPipeIndex::pipes_of_link(float link) const {
    static const std::vector<LoopPipeRef> none;
    if (link >= 0 && link < static_cast<float>(by_whole_number_.size()) && link == std::floor(link)) {
        const auto* list = by_whole_number_[static_cast<size_t>(link)];
        return list ? *list : none;
    }
    auto it = occurrences_.find(link_key(link));
    return it == occurrences_.end() ? none : it->second;
}

}  // namespace zef
