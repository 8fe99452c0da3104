// Link numbers, the direction, link and pipe data of every loop pipe, and the links that
// end at every node. The lookups by name go through hash indexes built once; each gives
// the same result as scanning all nodes and slots for every pipe, in the same order with
// the same last-match rule, and duplicated labels count once per matching pair.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/branch_key.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

constexpr int32_t kSlots = 3;

// A branch (slot, node) as its position in the scan order: nodes in order, then slots.
struct BranchRef {
    int32_t slot = 0;
    int32_t node = 0;
};

// Two link numbers are the same link when their stored values are equal.
uint32_t link_key(float v) { return bit_cast<uint32_t>(v == 0.0f ? 0.0f : v); }

void number_links(CalcState& s, int32_t nodes) {
    std::unordered_map<std::string_view, int64_t> label_count;
    for (int32_t j = 1; j <= nodes; ++j) ++label_count[s.node_label(j)];
    auto count = [&](const std::string& name) {
        auto it = label_count.find(name);
        return it == label_count.end() ? int64_t{0} : it->second;
    };
    // Every pair of positions (j, k) whose labels are the branch's node and following node
    // advances the counter once; the branch keeps the counter's last value.
    int64_t counter = 0;
    for (int32_t i = 1; i <= nodes; ++i)
        for (int32_t slot = 1; slot <= kSlots; ++slot) {
            if (!(s.branch_diameter(slot, i) > 0)) continue;
            const int64_t pairs = count(s.node_name(i)) * count(s.next_node_name(slot, i));
            if (pairs == 0) continue;
            counter += pairs;
            s.branch_link(slot, i) = to_single(static_cast<double>(counter));
        }
}

// Directions and links of the loop pipes: the last branch in scan order (all three slots)
// that joins the pipe's names decides, a branch running with the pipe winning over one
// against it at the same position.
void find_loop_pipe_links(CalcState& s, int32_t nodes) {
    std::unordered_map<BranchKey, BranchRef, BranchKeyHash> last_branch;
    for (int32_t k = 1; k <= nodes; ++k)
        for (int32_t slot = 1; slot <= kSlots; ++slot)
            last_branch[BranchKey{s.node_label(k), s.next_node_name(slot, k)}] = {slot, k};
    auto find = [&](const std::string& node, const std::string& next) -> const BranchRef* {
        auto it = last_branch.find({node, next});
        return it == last_branch.end() ? nullptr : &it->second;
    };
    auto later = [](const BranchRef& a, const BranchRef& b) {
        return a.node != b.node ? a.node > b.node : a.slot > b.slot;
    };
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        for (int32_t j = 1; j <= pipes; ++j) {
            const std::string& from = s.loop_pipe_from(j, loop);
            const std::string& to = s.loop_pipe_to(j, loop);
            const BranchRef* with = find(from, to);
            const BranchRef* against = find(to, from);
            if (against && (!with || later(*against, *with))) s.loop_pipe_reversed(j, loop) = 1;
            else if (with) s.loop_pipe_reversed(j, loop) = 0;
            const BranchRef* link = s.loop_pipe_reversed(j, loop) == 1 ? against : with;
            if (link) s.loop_pipe_link(j, loop) = s.branch_link(link->slot, link->node);
        }
    }
}

// Out counts above the three slots send the slot scans past the table.
void check_out_counts(Run& run, int32_t nodes) {
    const CalcState& s = run.st;
    for (int32_t k = 1; k <= nodes; ++k)
        if (count_of(s.node_out_count(k)) > kSlots)
            fail_at_node(run,
                         "節点 " + s.node_name(k) + " の出の数 " + number_text(s.node_out_count(k)) +
                             " が枝の数 3 を超えています",
                         k);
}

// Diameter (m), length and pipe type of every loop pipe from the last branch in use (slots
// up to the out count) with the same link number.
void copy_loop_pipe_data(CalcState& s, int32_t nodes) {
    const int32_t max_pipes = count_of(s.max_loop_pipe_count);
    s.loop_pipe_diameter.create(max_pipes, s.loop_count);
    s.loop_pipe_length.create(max_pipes, s.loop_count);
    s.loop_pipe_type.create(max_pipes, s.loop_count);
    s.loop_pipe_type_name.create(max_pipes, s.loop_count);
    s.loop_pipe_saved_diameter.create(max_pipes, s.loop_count);
    s.loop_pipe_given_diameter.create(max_pipes, s.loop_count);

    std::unordered_map<uint32_t, BranchRef> last_with_link;
    for (int32_t k = 1; k <= nodes; ++k) {
        const int32_t out = count_of(s.node_out_count(k));
        for (int32_t slot = 1; slot <= out; ++slot) last_with_link[link_key(s.branch_link(slot, k))] = {slot, k};
    }
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        for (int32_t j = 1; j <= pipes; ++j) {
            auto it = last_with_link.find(link_key(s.loop_pipe_link(j, loop)));
            if (it != last_with_link.end()) {
                const BranchRef b = it->second;
                s.loop_pipe_given_diameter(j, loop) =
                    to_single(static_cast<double>(s.branch_diameter(b.slot, b.node)) / 1000);
                s.loop_pipe_length(j, loop) = s.branch_length(b.slot, b.node);
                s.loop_pipe_type(j, loop) = s.branch_pipe_type(b.slot, b.node);
            }
            s.loop_pipe_diameter(j, loop) = s.loop_pipe_given_diameter(j, loop);
        }
    }
}

// The links that end at every node (by its name), in scan order, at most three.
void list_incoming_links(Run& run, int32_t nodes) {
    CalcState& s = run.st;
    std::unordered_map<std::string_view, std::vector<BranchRef>> ending_at;
    for (int32_t i = 1; i <= nodes; ++i) {
        const int32_t out = count_of(s.node_out_count(i));
        for (int32_t slot = 1; slot <= out; ++slot) ending_at[s.next_node_name(slot, i)].push_back({slot, i});
    }
    for (int32_t m = 1; m <= nodes; ++m) {
        auto it = ending_at.find(s.node_name(m));
        if (it == ending_at.end()) continue;
        if (it->second.size() > kSlots)
            fail_at_node(run, "節点 " + s.node_name(m) + " に入る管路が 3 本を超えています", m);
        int32_t c = 0;
        for (const BranchRef& b : it->second) s.node_in_link(++c, m) = s.branch_link(b.slot, b.node);
    }
}

// A loop pipe that is no link would take the data of an unrelated branch and be balanced
// as one link together with every other such pipe.
void check_every_loop_pipe_is_a_link(Run& run) {
    const CalcState& s = run.st;
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        for (int32_t j = 1; j <= pipes; ++j)
            if (s.loop_pipe_link(j, loop) == 0)
                fail_run(run, "管網 " + std::to_string(loop) + " の管路 " + std::to_string(j) + "（" +
                                  s.loop_pipe_from(j, loop) + " - " + s.loop_pipe_to(j, loop) +
                                  "）が管路構成の区間にありません（後続点と口径を確かめてください）");
    }
}

}  // namespace

void build_network_tables(Run& run) {
    RoutineScope scope(run, Step::BuildNetworkTables);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);

    number_links(s, nodes);
    find_loop_pipe_links(s, nodes);
    check_out_counts(run, nodes);
    copy_loop_pipe_data(s, nodes);
    list_incoming_links(run, nodes);

    s.branch_pipe_type.release();
    s.branch_length.release();
    s.branch_diameter.release();
    s.loop_entry_position.release();
    s.loop_name_sequence.release();
    s.loop_entry_count.release();
    s.loop_list_entry.release();

    s.final_pass = s.design_diameters == 0 ? 1.0f : 0.0f;

    check_every_loop_pipe_is_a_link(run);
}

}  // namespace zef
