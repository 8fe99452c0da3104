// The loop list section: runs of node names separated by empty entries and ended by "E".
// Splits the loops into their pipes, checks every pipe against the topology and creates
// the per-node, per-loop and per-loop-pipe tables of the network sections that follow.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/branch_key.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

constexpr int kMaxListEntries = 1000;  // the end entry included
constexpr int kMaxLoops = 500;
constexpr int kSlots = 3;

float plus_one(float v) { return to_single(static_cast<double>(v) + 1); }

[[noreturn]] void fail_too_many_loops(Run& run) {
    fail_run(run, "管網の数が上限 " + std::to_string(kMaxLoops) + " を超えています");
}

// Reads the entries up to "E" (steps of reading and counting); returns the end position.
int32_t read_entries_and_count_loops(Run& run) {
    CalcState& s = run.st;
    s.loop_list_entry.create(kMaxListEntries);
    s.loop_name_sequence.create(kMaxListEntries);
    s.loop_entry_count.create(kMaxLoops);

    run.data.skip_to_marker();
    int32_t end_position = kMaxListEntries + 1;  // one past the table when "E" does not come
    RecordLines& lines = run.data.record_lines();
    lines.loop_entry.assign(1, 0);
    // A row of the field map is a loop as the counting below finds it: its names, then the entry
    // that ends it (the empty one before the next loop, or "E").
    int row = 0, field = 0;
    for (int32_t k = 1; k <= kMaxListEntries; ++k) {
        if (s.loop_list_entry(k - 1).empty()) {
            ++row;
            field = 0;
        }
        run.data.place_next_field(row, ++field);
        s.loop_list_entry(k) = run.data.read_text();
        lines.loop_entry.push_back(run.data.line());
        if (s.loop_list_entry(k) == "E") {
            end_position = k;
            break;
        }
    }

    // Every run of names after an empty entry (or the start of the list) opens a loop.
    lines.loop.assign(1, 0);
    for (int32_t i = 1; i <= end_position; ++i) {
        if (s.loop_list_entry(i - 1).empty()) {
            ++s.loop_count;
            if (i < static_cast<int32_t>(lines.loop_entry.size()))
                lines.loop.push_back(lines.loop_entry[static_cast<size_t>(i)]);
        }
        if (i > kMaxListEntries)
            fail_run(run, "管網構成の項目数が上限 " + std::to_string(kMaxListEntries) +
                              " を超えています（終わりの E がありません）");
        const std::string& entry = s.loop_list_entry(i);
        if (entry == "E") break;
        if (!entry.empty()) {
            if (s.loop_count > kMaxLoops) fail_too_many_loops(run);
            s.loop_entry_count(s.loop_count) = plus_one(s.loop_entry_count(s.loop_count));
        }
    }
    if (s.loop_count > kMaxLoops) fail_too_many_loops(run);
    return end_position;
}

void create_tables_of_later_sections(CalcState& s, int32_t max_pipes) {
    const int32_t nodes = count_of(s.node_count);
    s.loop_pipe_from.create(max_pipes, s.loop_count);
    s.loop_pipe_to.create(max_pipes, s.loop_count);
    s.loop_open.create(s.loop_count);
    s.loop_pipe_reversed.create(max_pipes, s.loop_count);
    s.loop_pipe_link.create(max_pipes, s.loop_count);
    s.ground_height.create(nodes);
    s.node_in_link.create(kSlots, nodes);
    s.branch_link.create(kSlots, nodes);
    s.node_soil.create(nodes);
    s.node_area.create(nodes);
    s.node_day.create(nodes);
    s.node_period_flow.create(s.period_count, nodes);
    s.node_misc_supply.create(nodes);
    s.node_misc_category_supply.create(s.misc_category_count, nodes);
    s.node_misc_category_units.create(s.misc_category_count, nodes);
    s.misc_category_name.create(s.misc_category_count);
    s.misc_category_unit.create(s.misc_category_count);
}

// Looks a loop pipe up among the topology's branches: nodes in order, slots 1 to the node's
// out count, stopping at the first branch that joins the pipe's two names either way. The
// index keeps, for every (node name, following node) pair, the first node that has it.
class ConnectivityIndex {
public:
    explicit ConnectivityIndex(Run& run) : run_(run) {
        CalcState& s = run.st;
        const int32_t nodes = count_of(s.node_count);
        for (int32_t i = 1; i <= nodes; ++i) {
            const int32_t out = count_of(s.node_out_count(i));
            for (int32_t slot = 1; slot <= std::min(out, kSlots); ++slot)
                first_node_.try_emplace(BranchKey{s.node_label(i), s.next_node_name(slot, i)}, i);
            if (out > kSlots && wide_node_ == 0) wide_node_ = i;
        }
    }

    bool found(const std::string& from, const std::string& to) const {
        int32_t match = std::numeric_limits<int32_t>::max();
        if (auto it = first_node_.find({from, to}); it != first_node_.end()) match = it->second;
        if (auto it = first_node_.find({to, from}); it != first_node_.end()) match = std::min(match, it->second);
        // The scan reads the slots of every node before the match; an out count above 3
        // there sends it past the node's three slots.
        if (wide_node_ != 0 && wide_node_ < match) {
            const CalcState& s = run_.st;
            fail_at_node(run_,
                         "節点 " + s.node_name(wide_node_) + " の出の数 " + number_text(s.node_out_count(wide_node_)) +
                             " が枝の数 3 を超えています",
                         wide_node_);
        }
        return match != std::numeric_limits<int32_t>::max();
    }

private:
    Run& run_;
    std::unordered_map<BranchKey, int32_t, BranchKeyHash> first_node_;
    int32_t wide_node_ = 0;  // first node whose out count exceeds the three slots
};

void check_loop_pipes(Run& run) {
    CalcState& s = run.st;
    const ConnectivityIndex index(run);
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        for (int32_t j = 1; j <= pipes; ++j) {
            const std::string& from = s.loop_pipe_from(j, loop);
            const std::string& to = s.loop_pipe_to(j, loop);
            if (index.found(from, to)) continue;
            if (s.echo_mode == 1)
                log_line(run, "      " + pad_left(6, from) + "  -     " + pad_left(6, to) + "  の接続管路は有りません");
            s.missing_pipe_count = plus_one(s.missing_pipe_count);
            if (s.missing_pipe_count == 20) {
                confirm_continue(run);
                s.missing_pipe_count = 0;
            }
        }
    }
    if (s.echo_mode == 1) {
        log_line(run, "   節点の記入は正常でした ");
        log_blank(run);
        log_blank(run);
        confirm_continue(run);
    }
}

}  // namespace

void read_loop_list(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    run.data.set_section(Section::LoopList);

    const int32_t nodes = count_of(s.node_count);
    for (int32_t i = 1; i <= nodes; ++i) s.node_label(i) = s.node_name(i);

    const int32_t end_position = read_entries_and_count_loops(run);

    s.loop_list_length = to_single(end_position);
    s.loop_pipe_count.create(s.loop_count);
    s.loop_name_count.create(s.loop_count);
    s.loop_pipe_count_max_so_far.create(s.loop_count);
    s.loop_number.create(s.loop_count);
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        s.loop_name_count(loop) = s.loop_entry_count(loop);
        s.loop_pipe_count(loop) = to_single(static_cast<double>(s.loop_name_count(loop)) - 1);
        s.loop_number(loop) = to_single(loop);
        s.loop_pipe_count_max_so_far(loop) = std::max(s.loop_pipe_count_max_so_far(loop - 1), s.loop_pipe_count(loop));
    }
    s.max_loop_pipe_count = s.loop_pipe_count_max_so_far(s.loop_count);

    s.loop_entry_position.create(end_position);
    for (int32_t i = 1; i <= end_position; ++i) {
        const std::string& entry = s.loop_list_entry(i);
        const bool is_name = !entry.empty() && entry != "E";
        s.loop_entry_position(i) = is_name ? plus_one(s.loop_entry_position(i - 1)) : s.loop_entry_position(i - 1);
        if (is_name) s.loop_name_sequence(count_of(s.loop_entry_position(i))) = entry;
    }

    create_tables_of_later_sections(s, count_of(s.max_loop_pipe_count));

    // A loop's pipes join consecutive names; the position steps over the loop's last name
    // only after a loop that has pipes.
    int32_t p = 0;
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        for (int32_t j = 1; j <= pipes; ++j) {
            ++p;
            s.loop_pipe_from(j, loop) = s.loop_name_sequence(p);
            s.loop_pipe_to(j, loop) = s.loop_name_sequence(p + 1);
            if (j == pipes) ++p;
        }
    }

    check_loop_pipes(run);

    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        if (pipes < 0)
            fail_run(run, "管網 " + std::to_string(loop) +
                              " に節点の名前がありません（空の項目が二つ続くか、E が空の項目の直後か先頭にあります）");
        if (pipes == 0 && s.loop_pipe_from.upper1() < 1)
            fail_run(run, "どの管網にも管路がありません（管網 " + std::to_string(loop) + " は節点が一つだけです）");
        s.loop_open(loop) = s.loop_pipe_to(pipes, loop) != s.loop_pipe_from(1, loop) ? 1.0f : 0.0f;
    }
}

}  // namespace zef
