#include "check/data_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/field_ranges.h"
#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/loop_pipe_index.h"
#include "state/numeric.h"
#include "state/run_failure.h"

namespace zef {

namespace {

constexpr int kSlots = 3;

const std::string kFullWidthSpace = "\xE3\x80\x80";

// The text with every full-width space shown as "␣", so that a message names it visibly.
std::string visible(std::string t) {
    for (size_t at = t.find(kFullWidthSpace); at != std::string::npos; at = t.find(kFullWidthSpace, at))
        t.replace(at, kFullWidthSpace.size(), "\xE2\x90\xA3");
    return t;
}

// What a stage reads and where its findings go.
struct Checker {
    const Run& run;
    const CalcState& s;
    const RecordLines& lines;
    DataCheck& check;
    const LoopPipeIndex* index = nullptr;  // once the network is built
};

void warn(Checker& c, int line, const char* section, std::string message) {
    c.check.add({Finding::Level::Warning, line, section, std::move(message)});
}

// A stage never changes how the run goes on: a state it cannot read (a failure of its own) ends
// the stage quietly, and the run meets the fault where it always did.
template <class F>
void stage(F&& checks) {
    try {
        checks();
    } catch (const RunFailure&) {}
}

// A stage whose findings the loop list made anew from the topology mends: a link the list misses
// or repeats, a loop or pipe that does not match the topology, loops in an order the water cannot
// follow.
template <class F>
void loop_list_stage(DataCheck& check, F&& checks) {
    const size_t before = check.own().size();
    stage(checks);
    check.mark_since(before, Finding::Remedy::LoopList);
}

bool whole(float v) { return std::isfinite(v) && v == std::floor(v); }

// A number within 1..count, as a table index the calculation matches exactly.
bool index_in(float v, int32_t count) { return whole(v) && v >= 1 && v <= static_cast<float>(count); }

// Why a number is none of the things 1 to `count` it should pick: their range (named by
// `range`), or that the count that defines them is 0 (`count_field` names it).
std::string none_of(int32_t count, const char* range, const char* things, const char* count_field) {
    if (count > 0) return std::string(" は") + range + " 1 から " + std::to_string(count) + " のどれでもありません";
    return std::string(" を使えません: ") + count_field + "が 0 で、" + things + "が一つもありません";
}

// Entry k of a table of lines (or of nodes by link), 0 where there is none.
template <class T>
int line_of(const std::vector<T>& lines, int32_t k) {
    return k >= 0 && static_cast<size_t>(k) < lines.size() ? static_cast<int>(lines[static_cast<size_t>(k)]) : 0;
}

// Positions of every node name of the topology (node 1 .. node_count).
std::unordered_map<std::string, int32_t> first_node_by_name(const CalcState& s) {
    std::unordered_map<std::string, int32_t> first;
    const int32_t nodes = count_of(s.node_count);
    for (int32_t i = 1; i <= nodes; ++i) first.try_emplace(s.node_name(i), i);
    return first;
}

std::string node_text(const std::string& name) { return "節点「" + name + "」"; }

// "区間 k（A → B）": a link by its number and the names of its two ends.
std::string link_text(Checker& c, int32_t k) {
    const CalcState& s = c.s;
    std::string text = "区間 " + std::to_string(k);
    if (k < 1 || static_cast<size_t>(k) >= c.lines.link_node.size()) return text;
    const int32_t node = c.lines.link_node[static_cast<size_t>(k)];
    for (int32_t slot = 1; slot <= kSlots; ++slot)
        if (s.branch_link(slot, node) == static_cast<float>(k))
            return text + "（" + s.node_name(node) + " → " + s.next_node_name(slot, node) + "）";
    return text + "（節点 " + s.node_name(node) + " から）";
}

void check_branches(Checker& c, int32_t i, const std::unordered_map<std::string, int32_t>& nodes) {
    const CalcState& s = c.s;
    const char* section = section_name(Section::Topology);
    const int line = line_of(c.lines.topology, i);
    const std::string& from = s.node_name(i);
    const float out = s.node_out_count(i);
    for (int32_t slot = 1; slot <= kSlots; ++slot) {
        const std::string& to = s.next_node_name(slot, i);
        const float d = s.branch_diameter(slot, i);
        const std::string branch = node_text(from) + "の後続点 " + std::to_string(slot);
        if (!(d > 0)) {
            if (!to.empty())
                warn(c, line, section,
                     branch + "「" + to + "」の口径が " + number_text(d) +
                         " なので管路になりません（口径 1 は設計する管、10 以上は固定口径です）");
            continue;
        }
        if (to.empty()) {
            warn(c, line, section,
                 branch + "は空ですが口径 " + number_text(d) + " があります。行き先のない管路になります");
            continue;
        }
        if (!nodes.count(to))
            warn(c, line, section,
                 branch + "「" + visible(to) +
                     "」は管路構成にない節点です。節点名の書き間違いか、その節点の行がありません");
        if (static_cast<float>(slot) > out)
            warn(c, line, section,
                 branch + "「" + to + "」は出の数 " + number_text(out) +
                     " を超えているため、管網の接続の確認で見落とされます");
        const float length = s.branch_length(slot, i);
        if (!(length > 0))
            warn(c, line, section,
                 node_text(from) + "から「" + to + "」への管路の延長が " + number_text(length) +
                     " m です。延長は正の値にしてください");
        const float type = s.branch_pipe_type(slot, i);
        if (type != 0 && !index_in(type, s.pipe_type_count))
            warn(c, line, section,
                 node_text(from) + "から「" + to + "」への管路の管種番号 " + number_text(type) +
                     none_of(s.pipe_type_count, "管種", "管種", "制御パラメータの管種") +
                     "。計算では口径から管種を決めます");
    }
}

// The link that joins two names in either direction, in the topology's branch tables after
// the network is built; 0 when none does.
int32_t link_between(const CalcState& s, const std::string& a, const std::string& b,
                     const std::unordered_map<std::string, int32_t>& nodes) {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        auto it = nodes.find(from);
        if (it == nodes.end()) continue;
        for (int32_t slot = 1; slot <= kSlots; ++slot)
            if (s.next_node_name(slot, it->second) == to && s.branch_link(slot, it->second) > 0)
                return count_of(s.branch_link(slot, it->second));
    }
    return 0;
}

std::string loop_list_of(const std::vector<int32_t>& loops) {
    std::string text;
    for (int32_t loop : loops) text += (text.empty() ? "" : "、") + std::to_string(loop);
    return text;
}

void check_links(Checker& c, const std::unordered_map<std::string, int32_t>& nodes) {
    const CalcState& s = c.s;
    const char* section = section_name(Section::LoopList);
    const LoopPipeIndex& index = *c.index;
    const int32_t links = count_of(s.link_count);
    for (int32_t k = 1; k <= links; ++k) {
        const int node_line = line_of(c.lines.topology, line_of(c.lines.link_node, k));
        // Where the link stands in the loop table, in scan order.
        const std::vector<LoopPipeRef>& list = index.pipes_of_link(static_cast<float>(k));
        if (list.empty()) {
            warn(c, node_line, section_name(Section::Topology),
                 link_text(c, k) + "はどの管網にも入っていません。この区間には流量が流れず、概算工事費にも入りません");
            continue;
        }
        std::vector<int32_t> loops, repeated;
        for (const LoopPipeRef& o : list) {
            if (std::find(loops.begin(), loops.end(), o.loop) == loops.end()) {
                loops.push_back(o.loop);
            } else if (std::find(repeated.begin(), repeated.end(), o.loop) == repeated.end()) {
                repeated.push_back(o.loop);
                warn(c, line_of(c.lines.loop, o.loop), section,
                     link_text(c, k) + "が管網 " + std::to_string(o.loop) +
                         " に 2 回以上あります。同じ区間を二度通る管網は水頭の計算を誤ります");
            }
        }
        if (loops.size() > 2) {
            warn(c, line_of(c.lines.loop, loops[2]), section,
                 link_text(c, k) + "が 3 つ以上の管網（" + loop_list_of(loops) +
                     "）にあります。1 つの区間は 2 つの管網までしか流量を分け合えません");
        } else if (loops.size() == 2) {
            const LoopPipeRef& first = list.front();
            auto second =
                std::find_if(list.begin(), list.end(), [&](const LoopPipeRef& o) { return o.loop != first.loop; });
            if (s.loop_pipe_reversed(second->pipe, second->loop) == s.loop_pipe_reversed(first.pipe, first.loop))
                warn(c, line_of(c.lines.loop, second->loop), section,
                     link_text(c, k) + "を管網 " + std::to_string(first.loop) + " と " + std::to_string(second->loop) +
                         " が同じ向きに通っています。後の管網は前の管網の流量を逆向きに受けるため、どちらかの管網の節点"
                         "を逆の順に書いてください");
        }
    }
    // An open path whose ends are joined by a link of its own is most likely a closed loop
    // written without its return to the first node.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        if (n < 2 || s.loop_open(i) != 1) continue;
        const std::string& first = s.loop_pipe_from(1, i);
        const std::string& last = s.loop_pipe_to(n, i);
        const int32_t link = link_between(s, first, last, nodes);
        if (link == 0) continue;
        bool own = false;
        for (int32_t j = 1; j <= n; ++j) own |= s.loop_pipe_link(j, i) == static_cast<float>(link);
        if (!own)
            warn(c, line_of(c.lines.loop, i), section,
                 "管網 " + std::to_string(i) + " は始めの" + node_text(first) + "に戻らない枝線ですが、終わりの" +
                     node_text(last) + "と" + node_text(first) + "は" + link_text(c, link) +
                     "で結ばれています。閉管網なら最後に「" + first + "」を書いてください");
    }
}

// 入 and 出 of every node against the links that the topology gives it: the flow distribution
// counts on them and fails far from the node when they are off.
void check_in_out(Checker& c, const std::unordered_map<std::string, int32_t>& nodes) {
    const CalcState& s = c.s;
    const int32_t count = count_of(s.node_count);
    std::vector<int> in(static_cast<size_t>(count) + 1, 0), out(static_cast<size_t>(count) + 1, 0);
    bool unknown = false;  // a following node that is no node: its own finding, and 入 cannot be counted
    for (int32_t i = 1; i <= count; ++i)
        for (int32_t slot = 1; slot <= kSlots; ++slot) {
            const std::string& to = s.next_node_name(slot, i);
            if (to.empty() || !(s.branch_diameter(slot, i) > 0)) continue;
            ++out[static_cast<size_t>(i)];
            if (auto it = nodes.find(to); it != nodes.end()) ++in[static_cast<size_t>(it->second)];
            else unknown = true;
        }
    std::unordered_set<std::string> repeated;
    for (int32_t i = 1; i <= count; ++i)
        if (nodes.at(s.node_name(i)) != i) repeated.insert(s.node_name(i));
    const char* section = section_name(Section::Topology);
    for (int32_t i = 1; i <= count; ++i) {
        if (repeated.count(s.node_name(i))) continue;  // a repeated row is a finding of its own
        const int line = line_of(c.lines.topology, i);
        const int given_in = in[static_cast<size_t>(i)], given_out = out[static_cast<size_t>(i)];
        if (!unknown && s.node_in_count(i) != static_cast<float>(given_in))
            warn(c, line, section,
                 node_text(s.node_name(i)) + "の入の数 " + number_text(s.node_in_count(i)) + " が、この節点を後続点に" +
                     "持つ管路の数 " + std::to_string(given_in) + " と合いません。入を " + std::to_string(given_in) +
                     " にしてください（計算は入の数で流量を分けます）");
        if (s.node_out_count(i) > static_cast<float>(given_out))
            warn(c, line, section,
                 node_text(s.node_name(i)) + "の出の数 " + number_text(s.node_out_count(i)) +
                     " が、この行の後続点の数 " + std::to_string(given_out) + " より多くなっています。出を " +
                     std::to_string(given_out) + " にしてください");
    }
}

// Water reaches the nodes loop by loop: every loop and open path must start at the source or
// at a node an earlier loop or path has reached, and an open path runs away from it.
void check_path_order(Checker& c) {
    const CalcState& s = c.s;
    const char* section = section_name(Section::LoopList);
    std::unordered_set<std::string> reached{s.node_name(1)};
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        if (n < 1) continue;
        const std::string& first = s.loop_pipe_from(1, i);
        const std::string& last = s.loop_pipe_to(n, i);
        const bool open = s.loop_open(i) == 1;
        if (!reached.count(first)) {
            std::string what = std::string(open ? "枝線" : "閉管網") + "の管網 " + std::to_string(i) + " の始めの" +
                               node_text(first) + "には、水源からも前の管網からもまだ水が届いていません。";
            if (open && reached.count(last))
                what += "終わりの" + node_text(last) + "には届いているので、枝線を逆の順（" + last + " から " + first +
                        " へ）に書いていませんか";
            else what += "この管網は、始めの節点に水を届ける管網の後に書いてください";
            warn(c, line_of(c.lines.loop, i), section, what);
        }
        for (int32_t j = 1; j <= n; ++j) {
            reached.insert(s.loop_pipe_from(j, i));
            reached.insert(s.loop_pipe_to(j, i));
        }
    }
}

// The label of each node record must be the topology's name of that position: the records
// are matched to the nodes by their order, not by their names.
void check_labels(Checker& c, const std::vector<RecordLines::NodeRecord>& records, const char* section) {
    const CalcState& s = c.s;
    const int32_t nodes = count_of(s.node_count);
    const int shifted = c.run.data.shifted_from(section);
    for (int32_t i = 1; i <= nodes && static_cast<size_t>(i) < records.size(); ++i) {
        const RecordLines::NodeRecord& r = records[static_cast<size_t>(i)];
        if (r.label == s.node_name(i) || (shifted != 0 && r.line >= shifted)) continue;
        warn(c, r.line, section,
             std::to_string(i) + " 番目の節点の行の節点名「" + r.label + "」が管路構成の " + std::to_string(i) +
                 " 番目の節点「" + s.node_name(i) +
                 "」と違います。節点の行は管路構成と同じ順に書いてください（計算は順番で節点を決めます）");
        return;  // every later row is shifted the same way
    }
}

void check_node_values(Checker& c) {
    const CalcState& s = c.s;
    const int32_t nodes = count_of(s.node_count);
    if (s.flow_input_kind != 1) {
        const int32_t days = s.period_count - 1;
        // Rows from a shifted record on hold the neighbours' numbers: the shift is the finding.
        const int shifted = c.run.data.shifted_from(section_name(Section::NodeAreas));
        for (int32_t i = 1; i <= nodes; ++i) {
            const int line =
                static_cast<size_t>(i) < c.lines.node_area.size() ? c.lines.node_area[static_cast<size_t>(i)].line : 0;
            if (!(s.node_area(i) > 0) || (shifted != 0 && line >= shifted)) continue;
            const float soil = s.node_soil(i);
            if (!index_in(soil, s.soil_type_count))
                warn(c, line, section_name(Section::NodeAreas),
                     node_text(s.node_name(i)) + "の土壌番号 " + number_text(soil) +
                         none_of(s.soil_type_count, "土壌", "土壌", "需要パラメータの土壌") +
                         "。計算ではこの節点の減水深が 0 になります");
            // node_day holds the day plus 1; a day beyond the season is never reached.
            const float day = s.node_day(i) > 0 ? to_single(static_cast<double>(s.node_day(i)) - 1) : s.node_day(i);
            if (day != 0 && !(whole(day) && day >= 1 && day <= static_cast<float>(days)))
                warn(c, line, section_name(Section::NodeAreas),
                     node_text(s.node_name(i)) + "の代かき日 " + number_text(day) +
                         none_of(days, "代かき日数", "代かき日", "一般パラメータの資料（代かき日数）") +
                         "。計算ではこの節点は代かきの水を取りません" +
                         (s.management_mode == 1 && day > static_cast<float>(days)
                              ? "（管水 = 1 のため、普通期のほかは管理用水も取りません）"
                              : ""));
        }
    }
    bool booster = false;
    for (int32_t k = 1; k <= s.pressure_node_count; ++k) booster |= s.pressure_change(k) > 0;
    if (!booster)
        for (int32_t i = 1; i <= nodes; ++i)
            if (s.ground_height(i) > s.high_water_level) {
                const char* section =
                    s.flow_input_kind != 0 ? section_name(Section::NodePeriodFlows) : section_name(Section::NodeAreas);
                const auto& records = s.flow_input_kind != 0 ? c.lines.node_flow : c.lines.node_area;
                const int line = static_cast<size_t>(i) < records.size() ? records[static_cast<size_t>(i)].line : 0;
                const int shifted = c.run.data.shifted_from(section);
                if (shifted != 0 && line >= shifted) continue;
                // Node 1 is the source itself: its level, not the water, is what is out of place.
                if (i == 1)
                    warn(c, line, section,
                         "水源" + node_text(s.node_name(i)) + "の地盤高 " + number_text(s.ground_height(i)) +
                             " m が水源の高水位 " + number_text(s.high_water_level) +
                             " m より高くなっています。水源の地盤高か一般パラメータの高水を確かめてください");
                else
                    warn(c, line, section,
                         node_text(s.node_name(i)) + "の地盤高 " + number_text(s.ground_height(i)) +
                             " m が水源の高水位 " + number_text(s.high_water_level) +
                             " m より高く、ブースターポンプもありません。この節点には水が届きません");
            }
}

void check_named_nodes(Checker& c, const std::unordered_map<std::string, int32_t>& nodes) {
    const CalcState& s = c.s;
    for (int32_t k = 1; k <= s.pressure_node_count; ++k)
        if (!nodes.count(s.pressure_node_name(k)))
            warn(c, line_of(c.lines.pressure_node, k), section_name(Section::PressureNodes),
                 "加減圧節点「" + visible(s.pressure_node_name(k)) +
                     "」は管路構成にない節点です。この加減圧は計算に入りません");
    if (s.sub_source_node.created())
        for (int32_t k = 1; k <= s.sub_source_count; ++k)
            if (!nodes.count(s.sub_source_node(k)))
                warn(c, line_of(c.lines.sub_source, k), section_name(Section::SubSources),
                     "副水源の節点「" + visible(s.sub_source_node(k)) +
                         "」は管路構成にない節点です。この副水源は計算に入りません");
}

// A diameter the cost finds in no row of the price table leaves its pipe out of the cost.
// Only what is known before the first case is checked: fixed diameters, and designed ones
// when they are not rounded to nominal sizes.
void check_cost(Checker& c) {
    const CalcState& s = c.s;
    std::set<float> nominal;
    for (int32_t r = 1; r <= s.diameter_count; ++r) nominal.insert(s.nominal_diameter(r));
    const float min_mm = to_single(static_cast<double>(s.min_diameter) * 1000);
    const LoopPipeIndex& index = *c.index;
    bool designed_unrounded = false;
    const int32_t links = count_of(s.link_count);
    for (int32_t k = 1; k <= links; ++k) {
        const std::vector<LoopPipeRef>& list = index.pipes_of_link(static_cast<float>(k));
        if (list.empty()) continue;
        const LoopPipeRef& o = list.front();
        const float given = to_single(static_cast<double>(s.loop_pipe_given_diameter(o.pipe, o.loop)) * 1000);
        const bool fixed = s.design_diameters == 1 ? given > 10 : true;
        if (!fixed) {
            designed_unrounded |= s.min_diameter == 0;
            continue;
        }
        // The design raises a fixed diameter below the minimum diameter to it.
        const bool raised = s.design_diameters == 1 && min_mm > given;
        const float final_mm = raised ? min_mm : given;
        if (nominal.count(final_mm)) continue;
        std::string hint;
        if (raised) hint = "（口径 " + number_text(given) + " mm を最小口径に上げた口径）";
        else if (s.design_diameters != 1 && given == 1)
            hint = "（口径 1 は設計する管の印ですが、管口が 0 でないため設計しません）";
        const int node_line = line_of(c.lines.topology, line_of(c.lines.link_node, k));
        warn(c, node_line, section_name(Section::Topology),
             link_text(c, k) + "の口径 " + number_text(final_mm) + " mm は口径と単価の表にありません" + hint +
                 "。この区間の延長 " + number_text(std::floor(s.loop_pipe_length(o.pipe, o.loop))) +
                 " m は概算工事費に入りません");
    }
    if (designed_unrounded)
        warn(
            c, 0, section_name(Section::Control),
            "最小口径が 0 "
            "のため、設計した口径は呼び径に丸められません。設計した管路は口径と単価の表になく、概算工事費に入りません");
}

}  // namespace

void check_topology(const Run& run, DataCheck& check) {
    Checker c{run, run.st, run.data.record_lines(), check};
    stage([&] {
        const CalcState& s = c.s;
        const int32_t nodes = count_of(s.node_count);
        std::unordered_map<std::string, int32_t> first;
        for (int32_t i = 1; i <= nodes; ++i) {
            auto [it, added] = first.try_emplace(s.node_name(i), i);
            if (!added)
                warn(c, line_of(c.lines.topology, i), section_name(Section::Topology),
                     node_text(s.node_name(i)) + "の行が " + std::to_string(line_of(c.lines.topology, it->second)) +
                         " 行目にもあります。行の重複か節点名の書き間違いです（後の行も別の節点として数えられ、節点デー"
                         "タの行がずれます）");
        }
        for (int32_t i = 1; i <= nodes; ++i) check_branches(c, i, first);
        check_in_out(c, first);
    });
}

void check_loop_list(const Run& run, DataCheck& check) {
    Checker c{run, run.st, run.data.record_lines(), check};
    loop_list_stage(check, [&] {
        const CalcState& s = c.s;
        const auto nodes = first_node_by_name(s);
        const char* section = section_name(Section::LoopList);
        const int32_t end = std::min(count_of(s.loop_list_length), s.loop_list_entry.upper());
        int32_t loop = 1, names = 0, first_line = 0;
        std::unordered_set<std::string> named;
        for (int32_t k = 1; k <= end; ++k) {
            const std::string& entry = s.loop_list_entry(k);
            const int line = line_of(c.lines.loop_entry, k);
            if (entry.empty() || entry == "E") {
                if (names == 1)
                    warn(c, first_line, section,
                         "管網 " + std::to_string(loop) +
                             " は節点が 1 つだけです。管路がなく、次の管網の管路が 1 つずれて読まれます");
                if (names > 0) ++loop;
                names = 0;
                continue;
            }
            if (names++ == 0) first_line = line;
            if (!nodes.count(entry) && named.insert(entry).second)
                warn(c, line, section,
                     "管網構成の" + node_text(visible(entry)) +
                         "は管路構成にない節点です。節点名の書き間違いか、その節点の行がありません");
        }
        // Pipes between two existing nodes that no branch joins.
        for (int32_t i = 1; i <= s.loop_count; ++i) {
            const int32_t n = count_of(s.loop_pipe_count(i));
            for (int32_t j = 1; j <= n; ++j) {
                const std::string& a = s.loop_pipe_from(j, i);
                const std::string& b = s.loop_pipe_to(j, i);
                if (!nodes.count(a) || !nodes.count(b)) continue;
                bool joined = false;
                for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                    const int32_t node = nodes.at(from);
                    for (int32_t slot = 1; slot <= kSlots; ++slot)
                        joined |= s.next_node_name(slot, node) == to && s.branch_diameter(slot, node) > 0;
                }
                if (!joined)
                    warn(c, line_of(c.lines.loop, i), section,
                         "管網 " + std::to_string(i) + " の管路 " + a + " - " + b +
                             " を結ぶ区間が管路構成にありません。この管路には口径も延長もありません");
            }
        }
    });
}

void check_network(const Run& run, const LoopPipeIndex& index, DataCheck& check) {
    Checker c{run, run.st, run.data.record_lines(), check, &index};
    // Each check on its own: one that cannot read the state leaves the others to go on.
    stage([&] {
        const auto nodes = first_node_by_name(c.s);
        loop_list_stage(check, [&] { check_links(c, nodes); });
        stage([&] { check_named_nodes(c, nodes); });
    });
    stage([&] {
        if (c.s.flow_input_kind != 1) check_labels(c, c.lines.node_area, section_name(Section::NodeAreas));
        if (c.s.flow_input_kind != 0) check_labels(c, c.lines.node_flow, section_name(Section::NodePeriodFlows));
        check_labels(c, c.lines.node_units, section_name(Section::MiscUnits));
    });
    loop_list_stage(check, [&] { check_path_order(c); });
    stage([&] { check_node_values(c); });
    stage([&] { check_cost(c); });
}

namespace {

// The file's lines, line n at n - 1 (CR LF, a lone CR or a lone LF ends a line).
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t k = 0; k < text.size(); ++k) {
        const char ch = text[k];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
            lines.emplace_back();
        } else {
            lines.back() += ch;
        }
    }
    return lines;
}

std::string trimmed(std::string t) {
    const auto blank = [](const std::string& x, size_t at) {
        return x.compare(at, 1, " ") == 0 || x.compare(at, 1, "\t") == 0 || x.compare(at, 1, ",") == 0;
    };
    while (!t.empty() && blank(t, t.size() - 1)) t.pop_back();
    size_t b = 0;
    while (b < t.size() && blank(t, b)) ++b;
    return t.substr(b);
}

std::string without_full_width_spaces(std::string t) {
    for (size_t at = t.find(kFullWidthSpace); at != std::string::npos; at = t.find(kFullWidthSpace, at))
        t.erase(at, kFullWidthSpace.size());
    return trimmed(t);
}

// A line that reads like a data row: at least two fields, every field after the first a number.
bool looks_like_row(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : line + ",") {
        if (ch == ',') {
            parts.push_back(trimmed(part));
            part.clear();
        } else {
            part += ch;
        }
    }
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    if (parts.size() < 2) return false;
    int numbers = 0;
    for (size_t k = 1; k < parts.size(); ++k) {
        if (parts[k].empty()) continue;
        bool whole = false;
        parse_leading_number(parts[k], &whole);
        if (!whole) return false;
        ++numbers;
    }
    return numbers > 0;
}

// The last line of the data of every section read, by section number (0 where none).
std::vector<int> last_data_lines(const DataFile& data) {
    std::vector<int> last(kSectionCount + 1, 0);
    for (const FieldRecord& f : data.fields())
        if (f.section >= 1 && f.section <= kSectionCount)
            last[static_cast<size_t>(f.section)] = std::max(last[static_cast<size_t>(f.section)], f.line);
    return last;
}

// Rows the reading does not see: between the data of one section and the marker of the next,
// rows right after the data are rows beyond the section's count; rows after a gap are data
// whose marker is missing (or typed full-width), so they are read as comment text.
void check_unread_rows(const Run& run, DataCheck& check, const std::vector<std::string>& lines, bool complete) {
    const std::vector<SectionRecord>& sections = run.data.sections();
    const std::vector<int> last = last_data_lines(run.data);
    const int line_count = static_cast<int>(lines.size());
    auto row_at = [&](int line) {
        return line >= 1 && line <= line_count && looks_like_row(lines[static_cast<size_t>(line - 1)]);
    };
    int previous = 0, previous_end = 0;  // the section before and the last line of its data
    for (size_t k = 0; k <= sections.size(); ++k) {
        const bool at_end = k == sections.size();
        const int marker = at_end                        ? line_count + 1
                           : sections[k].marker_line > 0 ? sections[k].marker_line
                                                         : line_count + 1;
        int line = previous_end + 1;
        // After a failed reading the last section read is the one that failed: what follows it
        // was never reached.
        const bool counted = previous != 0 && previous != static_cast<int>(Section::Topology) &&
                             previous != static_cast<int>(Section::LoopList) && (complete || !at_end);
        if (counted && previous_end > 0)
            for (; line < marker && row_at(line); ++line) {
                const Section section = static_cast<Section>(previous);
                const char* name = section_name(section);
                // The node sections hold one row per node of the topology; the others a count.
                const bool per_node = section == Section::NodeAreas || section == Section::NodePeriodFlows ||
                                      section == Section::MiscUnits;
                check.add({Finding::Level::Warning, line, name,
                           std::string("この行は") + name +
                               (per_node ? "の節点の数（管路構成の節点の行の数）の行" : "の件数の行") +
                               "の後にあり、計算では読まれません（次の区分の注釈になります）。" +
                               (per_node ? "節点を足したときは管路構成にも行を足してください"
                                         : "行を足したときは件数も直してください")});
            }
        if (!at_end && previous_end > 0)
            for (; line < marker; ++line)
                if (row_at(line)) {
                    const char* name = section_name(static_cast<Section>(sections[k].section));
                    check.add(
                        {Finding::Level::Warning, line, name,
                         std::string("この行はデータの行に見えますが、") + name + "の区切り「*」（" +
                             std::to_string(marker) +
                             " 行目）より前にあるため注釈として読み飛ばされます。区切りの「*」がこの行の前に要りま"
                             "す"});
                    break;
                }
        if (at_end) break;
        previous = sections[k].section;
        previous_end = last[static_cast<size_t>(previous)];
        if (previous_end == 0) previous_end = sections[k].marker_line;
    }
}

// The fields of a line, split at its commas outside double quotes.
int fields_on_line(const std::string& line) {
    int fields = 0;
    bool quoted = false;
    std::string part;
    for (char ch : line + ",") {
        if (ch == '"') quoted = !quoted;
        if (ch != ',' || quoted) {
            part += ch;
            continue;
        }
        fields += !trimmed(part).empty();
        part.clear();
    }
    return fields;
}

// Values after the last one a list section reads, on the same line: the reading leaves them to
// the comment text of the next section. (The sections of records have their own finding.)
void check_list_tails(const Run& run, DataCheck& check, const std::vector<std::string>& lines) {
    const Section lists[] = {Section::Control,
                             Section::General,
                             Section::Demand,
                             Section::SoilNames,
                             Section::PuddlingDepths,
                             Section::ManagementDepths,
                             Section::NormalDepths,
                             Section::PipeTypeNames,
                             Section::CValues,
                             Section::TypeMinDiameters,
                             Section::TypeMaxDiameters,
                             Section::BandMinDiameters,
                             Section::BandMaxDiameters,
                             Section::TentativeDiameters,
                             Section::TentativeGradients};
    for (const Section section : lists) {
        const FieldRecord* last = nullptr;
        int on_line = 0;
        for (const FieldRecord& f : run.data.fields()) {
            if (f.section != static_cast<int>(section)) continue;
            if (!last || f.line != last->line) on_line = 0;
            last = &f;
            on_line += !f.text.empty() || f.quoted;
        }
        if (!last || last->line < 1 || static_cast<size_t>(last->line) > lines.size()) continue;
        const int given = fields_on_line(lines[static_cast<size_t>(last->line - 1)]);
        if (given > on_line && on_line > 0)
            check.add({Finding::Level::Warning, last->line, section_name(section),
                       std::string("この行の値は ") + std::to_string(given) + " 個ですが、" + section_name(section) +
                           "として読むのは " + std::to_string(on_line) +
                           " 個までです。後の値は読まれません（件数を確かめてください）"});
    }
}

// The number of a section by its name, 0 for none.
int section_number(const std::string& name) {
    for (int k = 1; k <= kSectionCount; ++k)
        if (name == section_name(static_cast<Section>(k))) return k;
    return 0;
}

// Names with a full-width space: the space is part of the name, and the name is another node.
void check_full_width_spaces(const std::vector<FieldRecord>& fields, DataCheck& check) {
    for (const FieldRecord& f : fields) {
        if (f.is_number || f.text.find(kFullWidthSpace) == std::string::npos) continue;
        const Section section = static_cast<Section>(f.section);
        if (section < Section::Topology && section != Section::SubSources) continue;
        check.add({Finding::Level::Warning, f.line, section_name(section),
                   "欄「" + visible(f.text) + "」に全角空白（␣）があります。全角空白は名前の一部として読まれ、「" +
                       without_full_width_spaces(f.text) + "」とは別の名前になります"});
    }
}

// The section and field of the count that gives a section its number of entries.
struct CountField {
    Section section;
    Section count_section;
    int field;
    const char* label;
};

const CountField kCounts[] = {
    {Section::PipeTypeNames, Section::Control, 1, "管種"},
    {Section::CValues, Section::Control, 1, "管種"},
    {Section::TypeMinDiameters, Section::Control, 1, "管種"},
    {Section::TypeMaxDiameters, Section::Control, 1, "管種"},
    {Section::DiameterPrices, Section::Control, 2, "パイプ"},
    {Section::BandMinDiameters, Section::Control, 2, "パイプ"},
    {Section::BandMaxDiameters, Section::Control, 2, "パイプ"},
    {Section::SoilNames, Section::Demand, 4, "土壌"},
    {Section::PuddlingDepths, Section::Demand, 4, "土壌"},
    {Section::ManagementDepths, Section::Demand, 4, "土壌"},
    {Section::NormalDepths, Section::Demand, 4, "土壌"},
    {Section::SubSources, Section::Demand, 3, "副水"},
    {Section::TitleAndPeriods, Section::General, 4, "資料"},
    {Section::TentativeDiameters, Section::General, 4, "資料"},
    {Section::TentativeGradients, Section::General, 4, "資料"},
    {Section::MiscCategories, Section::General, 5, "雑給"},
    {Section::PressureNodes, Section::General, 6, "減圧"},
};

// A list that has fewer values than its count reads on into the empty line after it: the count's
// line is named once, with every section that ran short.
void check_short_lists(const Run& run, DataCheck& check) {
    std::map<const FieldRecord*, std::vector<std::string>> short_by_count;
    for (const CountField& c : kCounts) {
        const FieldRecord* first = nullptr;
        const FieldRecord* last = nullptr;
        for (const FieldRecord& f : run.data.fields())
            if (f.section == static_cast<int>(c.section)) {
                if (!first) first = &f;
                last = &f;
            }
        if (!last || last == first || last->line == first->line || !last->text.empty() || last->quoted) continue;
        for (const FieldRecord& f : run.data.fields())
            if (f.section == static_cast<int>(c.count_section) && f.field == c.field && f.is_number) {
                short_by_count[&f].push_back(section_name(c.section));
                break;
            }
    }
    for (const auto& [count, sections] : short_by_count) {
        std::string names;
        for (const std::string& name : sections) names += (names.empty() ? "「" : "」「") + name;
        const CountField* c = nullptr;
        for (const CountField& k : kCounts)
            if (static_cast<int>(k.count_section) == count->section && k.field == count->field) c = &k;
        check.add({Finding::Level::Warning, count->line, section_name(static_cast<Section>(count->section)),
                   names + "」の値が、この行の" + c->label + " = " + number_text(count->value) +
                       " で決まる数より少なく、足りない分を次の行の空欄から読んでいます。件数か値の数を確かめて"
                       "ください"});
    }
}

}  // namespace

void check_marks(const Run& run, DataCheck& check) {
    const std::vector<std::string> lines = text_lines(run.data.text());
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string t = trimmed(lines[n]);
        const int line = static_cast<int>(n) + 1;
        const bool star = t == "\xEF\xBC\x8A";                                 // ＊
        const bool end = trimmed(t.substr(0, t.find(','))) == "\xEF\xBC\xA5";  // Ｅ
        if ((star || end) && check.shifted_after == 0) check.shifted_after = line;
        if (star)
            check.add({Finding::Level::Warning, line, "",
                       "全角の「＊」は区切りの印になりません。区切りは半角の「*」です（計算はこの行を注釈として読み"
                       "、次の「*」の行まで読み飛ばします）"});
        if (end)
            check.add({Finding::Level::Warning, line, "",
                       "全角の「Ｅ」は終わりの印になりません。終わりの印は半角の「E」です"});
    }
}

void check_values(const Run& run, DataCheck& check, bool complete) {
    if (check.values_checked) return;
    check.values_checked = true;
    // The section whose reading failed holds whatever the reading ran into.
    const int failed = complete ? 0 : section_number(run.data.section());
    // Fields from a shifted record on hold the neighbours' numbers: the shift is the finding.
    std::vector<FieldRecord> fields;
    for (const FieldRecord& f : run.data.fields()) {
        const int shifted = f.section >= 1 ? run.data.shifted_from(section_name(static_cast<Section>(f.section))) : 0;
        if (f.section == failed) continue;
        if ((shifted == 0 || f.line < shifted) && (check.shifted_after == 0 || f.line <= check.shifted_after))
            fields.push_back(f);
    }
    for (Finding& f : check_field_ranges(fields)) check.add(std::move(f));
    check_full_width_spaces(fields, check);
    if (run.data.is_open()) {
        const std::vector<std::string> lines = text_lines(run.data.text());
        check_unread_rows(run, check, lines, complete);
        check_list_tails(run, check, lines);
        check_short_lists(run, check);
    }
}

void check_short_section(const Run& run, DataCheck& check) {
    const std::string& failed = run.data.section();
    for (const CountField& c : kCounts) {
        if (failed != section_name(c.section)) continue;
        for (const FieldRecord& f : run.data.fields())
            if (f.section == static_cast<int>(c.count_section) && f.field == c.field && f.is_number) {
                check.add({Finding::Level::Warning, f.line, section_name(c.count_section),
                           std::string("「") + failed + "」の数は、この行の" + c.label + " = " + number_text(f.value) +
                               " で決まります。" + failed +
                               "の行や値がそれより少ないと、その先の区分やファイルの終わりまで読み進みます。件数と行の"
                               "数を確かめてください"});
                return;
            }
    }
}

std::vector<Finding> DataCheck::collected(const DataFile& data) const {
    std::vector<Finding> all = data.findings();
    all.insert(all.end(), findings_.begin(), findings_.end());
    std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
        const int la = a.line > 0 ? a.line : INT32_MAX, lb = b.line > 0 ? b.line : INT32_MAX;
        return la < lb;
    });
    return all;
}

}  // namespace zef
