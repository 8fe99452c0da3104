#include "hydraulics/initial_flows.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/loop_pipe_index.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Link numbers are Single values; two are the same link when their stored values are equal.
uint32_t link_key(float v) { return bit_cast<uint32_t>(v == 0.0f ? 0.0f : v); }

// A following link: branch slot k of node m.
struct BranchRef {
    int32_t slot;
    int32_t node;
};

// The following links that carry one link number, in node and slot order; empty when no
// following link carries it.
struct Branches {
    const BranchRef* first = nullptr;
    const BranchRef* last = nullptr;
    const BranchRef* begin() const { return first; }
    const BranchRef* end() const { return last; }
    explicit operator bool() const { return first != last; }
};

// Stores a flow of node n into a Single field; the cause names the node only on failure.
float flow_single(const CalcState& s, double v, int32_t n) {
    return to_single(v, [&] { return "節点 " + s.node_label(n) + " の流量"; });
}

bool carries(float flow) { return std::fabs(flow) > 0.0f; }

// A flow of the calculation (m³/s) as the engineer reads flows in a cause: L/s to the
// thousandth, as the demand reports give them.
std::string litres_text(double m3s) {
    std::string text = format_right("##############0.000", m3s * 1000);
    text.erase(0, text.find_first_not_of(' '));
    return text + " L/s";
}

// Up to five node names, then how many nodes there are in all.
std::string node_list(const CalcState& s, const std::vector<int32_t>& nodes) {
    std::string out;
    const size_t shown = std::min<size_t>(nodes.size(), 5);
    for (size_t k = 0; k < shown; ++k) out += (k ? ", " : "") + s.node_label(nodes[k]);
    if (shown < nodes.size()) out += " ほか";
    return out + " (計 " + std::to_string(nodes.size()) + " 節点)";
}

class Distribution {
public:
    explicit Distribution(Run& run) : run_(run), s_(run.st), nodes_(count_of(run.st.node_count)) {}

    void run_sweeps();

private:
    void sweep();
    void set_incoming_flows(int32_t n);
    void pass_upstream(int32_t n);
    void write_incoming(int32_t slot, int32_t n, float v);
    void log_progress(int32_t n);
    bool short_of_total() const { return to_single(s_.total_outflow - 0.00001) > s_.node_onward_flow(1); }
    Branches branches_of(float link);
    void find_shared_cells();
    std::string repeated_names_note() const;
    [[noreturn]] void fail_stalled(const std::string& what);

    Run& run_;
    CalcState& s_;
    const int32_t nodes_;
    // The following links of all nodes ordered by link number (then node and slot), built on
    // first use; branch_keys_ holds the link number of each.
    bool branches_built_ = false;
    std::vector<uint32_t> branch_keys_;
    std::vector<BranchRef> branches_;

    // A node whose following links have not changed since its last visit would write what
    // it wrote then: after the first sweep it is passed over, unless the progress lines show
    // every node, or a link flow it writes is also written by another node (or twice by
    // itself), so that the last writer decides. With such shared flows a sweep may change
    // flows back and forth; then only the flows before and after a sweep tell a sweep that
    // changed nothing, otherwise any write that changed a flow does.
    std::vector<char> stale_;   // by node: a following link's flow changed since the visit
    std::vector<char> shared_;  // by node: writes a flow that is written more than once
    bool any_shared_ = true;
    bool changed_ = false;
};

void Distribution::run_sweeps() {
    double total = s_.total_outflow;
    for (int32_t n = 1; n <= nodes_; ++n) total += static_cast<double>(s_.node_demand(n));
    s_.total_outflow = checked_double(total, "総流出量");
    s_.node_onward_flow(1) = 0.0001f;
    s_.distribution_sweeps = 0;
    // Without a cycle of links every node has its final incoming flows after at most one
    // sweep more than the longest chain of nodes below it, so N + 1 sweeps settle any
    // network. Water that goes round a cycle (nodes of one name) may settle some hundred
    // sweeps later, or never: the limit ends the run then.
    const float sweep_limit = static_cast<float>(nodes_) + 256.0f;
    const size_t cells = 4 * (static_cast<size_t>(nodes_) + 1);
    std::vector<float> before(2 * cells);
    stale_.assign(static_cast<size_t>(nodes_) + 1, 1);
    shared_.assign(static_cast<size_t>(nodes_) + 1, 1);
    while (short_of_total()) {
        if (any_shared_) {
            std::copy_n(s_.incoming_link_flow.column(0), cells, before.begin());
            std::copy_n(s_.following_link_flow.column(0), cells, before.begin() + cells);
        }
        changed_ = false;
        sweep();
        if (!short_of_total()) break;
        if (s_.distribution_sweeps == 1) find_shared_cells();
        // A sweep is a function of the link flows alone: when they end a sweep as they
        // began it, every further sweep repeats it.
        const bool unchanged =
            any_shared_ ? std::equal(before.begin(), before.begin() + cells, s_.incoming_link_flow.column(0)) &&
                              std::equal(before.begin() + cells, before.end(), s_.following_link_flow.column(0))
                        : !changed_;
        if (unchanged) fail_stalled("流量配分が進みません");
        if (s_.distribution_sweeps >= sweep_limit)
            fail_stalled("流量配分が " + number_text(s_.distribution_sweeps) + " 回の計算で終わりません");
    }
}

void Distribution::sweep() {
    const bool pass_over = s_.progress_mode == 0;
    for (int32_t n = nodes_; n >= 1; --n) {
        if (!pass_over || stale_[n] || shared_[n]) {
            stale_[n] = 0;
            set_incoming_flows(n);
            pass_upstream(n);
            s_.node_onward_flow(n) = flow_single(s_,
                                                 static_cast<double>(s_.following_link_flow(1, n)) +
                                                     s_.following_link_flow(2, n) + s_.following_link_flow(3, n),
                                                 n);
        }
        if (n == nodes_) s_.distribution_sweeps = to_single(static_cast<double>(s_.distribution_sweeps) + 1.0);
        if (s_.progress_mode != 0) log_progress(n);
    }
}

void Distribution::write_incoming(int32_t slot, int32_t n, float v) {
    float& cell = s_.incoming_link_flow(slot, n);
    if (cell != v) changed_ = true;
    cell = v;
}

// The node's water (its demand plus what its following links carry) split over its incoming
// links: one link takes all, two take half each, three take 30 %, 30 % and the rest. A node
// waits until every following link carries flow; other combinations keep their flows.
void Distribution::set_incoming_flows(int32_t n) {
    const int32_t f = count_of(s_.node_out_count(n));
    const int32_t in = count_of(s_.node_in_count(n));
    const double d = s_.node_demand(n);
    const float o1 = s_.following_link_flow(1, n);
    const float o2 = s_.following_link_flow(2, n);
    const float o3 = s_.following_link_flow(3, n);
    double water;
    if (f == 0) {
        water = d;
    } else if (f == 1 && carries(o1)) {
        water = d + o1;
    } else if (f == 2 && in <= 2 && carries(o1) && carries(o2)) {
        water = d + o1 + o2;
    } else if (f == 3 && in == 1 && carries(o1) && carries(o2) && carries(o3)) {
        water = d + o1 + o2 + o3;
    } else {
        return;
    }
    if (in == 1) {
        write_incoming(1, n, flow_single(s_, water, n));
    } else if (in == 2) {
        const float half = flow_single(s_, water / 2.0, n);
        write_incoming(1, n, half);
        write_incoming(2, n, half);
    } else if (in == 3 && f <= 1) {
        const float share = flow_single(s_, 0.3 * water, n);
        write_incoming(1, n, share);
        write_incoming(2, n, share);
        write_incoming(3, n, flow_single(s_, water - 2.0 * share, n));
    } else if (in == 4 && f == 0) {
        fail_run(run_, "節点 " + s_.node_label(n) + " には流入管が 4 本あり、4 本目の流入流量を置く欄がありません");
    }
}

Branches Distribution::branches_of(float link) {
    if (!branches_built_) {
        struct Entry {
            uint32_t key;
            BranchRef branch;
        };
        std::vector<Entry> entries;
        for (int32_t m = 1; m <= nodes_; ++m) {
            const int32_t out = count_of(s_.node_out_count(m));
            for (int32_t k = 1; k <= out; ++k) entries.push_back({link_key(s_.branch_link(k, m)), {k, m}});
        }
        // Stable: the links of one number stay in node and slot order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        for (const Entry& e : entries) {
            branch_keys_.push_back(e.key);
            branches_.push_back(e.branch);
        }
        branches_built_ = true;
    }
    const auto [from, to] = std::equal_range(branch_keys_.begin(), branch_keys_.end(), link_key(link));
    const BranchRef* base = branches_.data();
    return {base + (from - branch_keys_.begin()), base + (to - branch_keys_.begin())};
}

// Every following link that carries the number of one of the node's incoming links takes
// that link's flow.
void Distribution::pass_upstream(int32_t n) {
    const int32_t in = count_of(s_.node_in_count(n));
    for (int32_t slot = 1; slot <= in; ++slot) {
        const Branches branches = branches_of(s_.node_in_link(slot, n));
        if (!branches) continue;
        const float flow = s_.incoming_link_flow(slot, n);
        for (const BranchRef& b : branches) {
            float& cell = s_.following_link_flow(b.slot, b.node);
            if (cell == flow) continue;
            cell = flow;
            changed_ = true;
            stale_[b.node] = 1;
        }
    }
}

// After the first sweep every node has shown which flows it writes.
void Distribution::find_shared_cells() {
    std::unordered_map<uint64_t, int32_t> writes;  // following link (slot, node) -> times written
    auto key = [](const BranchRef& b) { return (static_cast<uint64_t>(b.node) << 2) | static_cast<uint64_t>(b.slot); };
    for (int32_t n = 1; n <= nodes_; ++n) {
        const int32_t in = count_of(s_.node_in_count(n));
        for (int32_t slot = 1; slot <= in; ++slot)
            for (const BranchRef& b : branches_of(s_.node_in_link(slot, n))) ++writes[key(b)];
    }
    any_shared_ = false;
    for (int32_t n = 1; n <= nodes_; ++n) {
        bool shared = false;
        const int32_t in = count_of(s_.node_in_count(n));
        for (int32_t slot = 1; slot <= in; ++slot)
            for (const BranchRef& b : branches_of(s_.node_in_link(slot, n))) shared = shared || writes[key(b)] > 1;
        shared_[n] = shared;
        any_shared_ = any_shared_ || shared;
    }
}

void Distribution::log_progress(int32_t n) {
    std::string line = "計算回数 =" + format_right("##0", s_.distribution_sweeps) + "    TOTAL Q =";
    const float onward = s_.node_onward_flow(n);
    if (s_.flow_input_kind == 1) {
        line += format_right("#####0.#0", checked_double(s_.total_outflow * 1000.0));
        line += "    節点 " + pad_left(6, s_.node_label(n)) + "の流出量 = ";
        line += format_right("######0.#0", flow_single(s_, static_cast<double>(onward) * 1000.0, n));
    } else {
        line += format_right("#####0.#0", s_.total_outflow);
        line += "    節点 " + pad_left(6, s_.node_label(n)) + "の流出量 = ";
        line += format_right("####0.#0", onward);
    }
    log_line(run_, line);
}

// Names the nodes whose water does not get on towards the source: the source's own demand,
// and nodes holding water (their demand plus their following links' flows) that none of
// their incoming links has passed to a following link upstream. Nodes that only wait for a
// following link without flow come after those that block by themselves.
void Distribution::fail_stalled(const std::string& what) {
    std::vector<int32_t> blocking, waiting;
    if (s_.node_demand(1) > kNoDemand) blocking.push_back(1);
    for (int32_t n = 2; n <= nodes_; ++n) {
        const int32_t f = count_of(s_.node_out_count(n));
        const int32_t in = count_of(s_.node_in_count(n));
        const double water = static_cast<double>(s_.node_demand(n)) + s_.following_link_flow(1, n) +
                             s_.following_link_flow(2, n) + s_.following_link_flow(3, n);
        if (!carries(to_single(water))) continue;
        bool any_passed = false;
        bool any_lost = false;
        for (int32_t slot = 1; slot <= std::min(in, 3); ++slot) {
            if (!carries(s_.incoming_link_flow(slot, n))) continue;
            if (branches_of(s_.node_in_link(slot, n))) any_passed = true;
            else any_lost = true;
        }
        if (any_passed && !any_lost) continue;
        bool waits = false;
        const bool has_row = (f == 1 && in >= 1 && in <= 3) || (f == 2 && (in == 1 || in == 2)) || (f == 3 && in == 1);
        for (int32_t k = 1; has_row && k <= f; ++k) waits = waits || !carries(s_.following_link_flow(k, n));
        (waits ? waiting : blocking).push_back(n);
    }
    blocking.insert(blocking.end(), waiting.begin(), waiting.end());

    std::string cause = what + ": 節点 " + s_.node_label(1) + " の流出量 " + litres_text(s_.node_onward_flow(1)) +
                        " が総流出量 " + litres_text(s_.total_outflow) + " に届きません";
    if (!blocking.empty()) cause += "。水源へ届かない水を持つ節点: " + node_list(s_, blocking);
    fail_run(run_, cause + repeated_names_note());
}

// Names given to more than one node: a node found by a name that another node also has
// takes links that are not its own, the usual reason why the distribution cannot end.
std::string Distribution::repeated_names_note() const {
    std::unordered_map<std::string_view, int32_t> uses;
    std::vector<std::string_view> repeated;
    for (int32_t n = 1; n <= nodes_; ++n)
        if (++uses[s_.node_label(n)] == 2) repeated.push_back(s_.node_label(n));
    if (repeated.empty()) return {};
    std::string note = "。同じ名前の節点があります: ";
    for (size_t k = 0; k < repeated.size() && k < 5; ++k) note += std::string(k ? ", " : "") + std::string(repeated[k]);
    if (repeated.size() > 5) note += " ほか";
    return note;
}

}  // namespace

void distribute_initial_flows(Run& run) {
    RoutineScope scope(run, Step::InitialFlows);
    Distribution(run).run_sweeps();
}

void set_up_loop_flows(Run& run, const LoopPipeIndex& index) {
    RoutineScope scope(run, Step::LoopFlows);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);
    s.loop_pipe_flow.create(count_of(s.max_loop_pipe_count), s.loop_count);
    s.loop_pipe_gradient.create(count_of(s.max_loop_pipe_count), s.loop_count);

    // Every loop pipe takes the flow of the incoming link that carries its link number
    // (the last such link in node and slot order).
    for (int32_t n = 1; n <= nodes; ++n) {
        for (int32_t slot = 1; slot <= 3; ++slot)
            for (const LoopPipeRef& r : index.pipes_of_link(s.node_in_link(slot, n)))
                s.loop_pipe_flow(r.pipe, r.loop) = s.incoming_link_flow(slot, n);
    }

    // First C value, and the flow turned into the loop's walking direction. The first C value
    // is that of pipe type 1, and every later one comes from a pipe type too: without pipe
    // types no loop pipe has a C value and the loops cannot be balanced.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t pipes = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= pipes; ++j) {
            if (s.pipe_type_count < 1)
                fail_run(run, "データファイルに管種が定義されていない（管種 = " + std::to_string(s.pipe_type_count) +
                                  "）ため、管路のＣ値がありません");
            s.loop_pipe_c_value(j, i) = s.type_c_value(1);
            if (s.loop_pipe_reversed(j, i) == 1.0f) s.loop_pipe_flow(j, i) = -s.loop_pipe_flow(j, i);
        }
    }

    // A link shared with an earlier loop runs the other way round in this loop.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t pipes = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= pipes; ++j) {
            const LoopPipeRef master = index.master(j, i);
            if (master.found()) s.loop_pipe_flow(j, i) = -s.loop_pipe_flow(master.pipe, master.loop);
        }
    }
}

}  // namespace zef
