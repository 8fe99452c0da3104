/*
 * Checks each final-pass case's results for heads, devices and velocities that cannot hold
 * physically, and turns them into warning findings. Nodes below a booster pump and
 * pressure-control nodes are exempt from the head checks. Each check has a kind number. Within a
 * case, the first hit of a kind carries the full message and its line, and later hits are added by
 * name, five at most, then counted. The findings build up in findings_ across cases.
 */
#include "driver/results_check.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "context/run.h"
#include "io/number_format.h"
#include "results/case_results.h"
#include "state/run_failure.h"

namespace zef {

namespace {

// Differences below this are the rounding of Single values, m.
constexpr float kSlack = 0.01F;

// A head to the centimetre, as the tables show it.
std::string metres(float v) { return number_text(std::round(static_cast<double>(v) * 100) / 100) + " m"; }

}  // namespace

void ResultsCheck::case_done(const Run& run, const CaseResults& r) {
    const CalcState& s = run.st;
    const RecordLines& lines = run.data.record_lines();
    const char* section = section_name(Section::Topology);
    // A period without a name is named by its number.
    const std::string period = r.period_name.empty() ? "期別 " + std::to_string(r.period) : r.period_name;
    // One finding per kind and period: the first node or link in full, the others by name.
    struct Kind {
        int line = 0;
        std::string what;
        std::vector<std::string> others;
    };
    std::vector<std::pair<int, Kind>> kinds;
    // A linear search keeps the kinds in the order they were first found.
    auto add = [&](int kind, int line, const std::string& who, const std::string& what) {
        for (auto& [k, found] : kinds)
            if (k == kind) {
                found.others.push_back(who);
                return;
            }
        kinds.push_back({kind, Kind{line, what, {}}});
    };
    auto node_line = [&](int32_t node) { return RecordLines::at(lines.topology, node); };
    auto link_line = [&](float link) {
        const int32_t k = static_cast<int32_t>(link);
        return k >= 1 && static_cast<size_t>(k) < lines.link_node.size()
                   ? node_line(lines.link_node[static_cast<size_t>(k)])
                   : 0;
    };

    // Nodes below a booster pump, by name: the loops are walked in order, each from a node
    // already reached.
    std::unordered_set<std::string> boosted;
    // Two passes, so a loop listed before the loop that reaches it is still marked on the second
    // pass.
    for (int pass = 0; pass < 2; ++pass)
        for (const LoopResult& loop : r.loops)
            for (const PipeResult& p : loop.pipes) {
                // A pump's downstream node is its from end when the pipe is reversed.
                if (p.device == DeviceKind::Pump) boosted.insert(p.reversed ? p.from : p.to);
                if (boosted.count(p.from)) boosted.insert(p.to);
            }

    // A pressure-control node's static level is its set level, whatever the grade.
    std::unordered_set<std::string> controlled;
    for (int32_t k = 1; k <= s.pressure_node_count; ++k) controlled.insert(s.pressure_node_name(k));

    const float high = s.high_water_level;
    for (size_t k = 0; k < r.nodes.size(); ++k) {
        const NodeResult& n = r.nodes[k];
        if (!n.has_row) continue;
        const int line = node_line(static_cast<int32_t>(k + 1));
        const std::string node = "節点「" + n.name + "」";
        const bool below_pump = boosted.count(n.name) > 0;
        // kSlack absorbs Single rounding, so a grade of 10.005 m above a 10 m high level is not
        // reported.
        const bool above_source = n.grade > high + kSlack;
        if (!below_pump && above_source)
            add(1, line, node,
                node + "の動水位 " + metres(n.grade) + " が水源の高水位 " + metres(high) +
                    " より高くなっています。上流にブースターポンプはなく、水はここまで上がりません（高水位・低水位"
                    "か加減圧の値を確かめてください）");
        if (!below_pump && !controlled.count(n.name) && n.static_level + kSlack < n.grade)
            add(2, line, node,
                node + "の静水位 " + metres(n.static_level) + " が動水位 " + metres(n.grade) +
                    " より低く、静水頭が有効水頭より小さくなっています。流れのあるときの水頭は止水時を超えません");
        // effective() may throw RunFailure; such a node is left out of this check.
        try {
            if (n.demand > 0 && n.effective() < -kSlack)
                add(3, line, node,
                    node + "の有効水頭が " + metres(n.effective()) +
                        " と負です。この節点では水が出ません（地盤高、口径か水源の水位を確かめてください）");
        } catch (const RunFailure&) {}
    }

    std::unordered_map<std::string, int32_t> node_numbers;
    // try_emplace keeps the first node number for a name that repeats.
    for (size_t k = 0; k < r.nodes.size(); ++k) node_numbers.try_emplace(r.nodes[k].name, static_cast<int32_t>(k + 1));
    // The devices, with the grade before them (一次) and at their node (二次), as the device
    // listing shows them.
    for (const LoopResult& loop : r.loops)
        for (const PipeResult& p : loop.pipes) {
            if (p.device == DeviceKind::None) continue;
            const std::string& at = p.reversed ? p.from : p.to;
            // Primary is the upstream grade and secondary the grade at the device node, swapped
            // for a reversed pipe.
            const float primary = p.reversed ? p.end.grade : p.start.grade;
            const float secondary = p.reversed ? p.start.grade : p.end.grade;
            // Compared by magnitude; the pump message shows the negative form the level would take
            // for a valve.
            const float level = std::fabs(p.reversed ? p.start_control_value : p.end_control_value);
            const auto found = node_numbers.find(at);
            // A device at no known node falls back to its link's line.
            const int line = found != node_numbers.end() ? node_line(found->second) : link_line(p.link);
            const std::string device = "節点「" + at + "」";
            const std::string node = device + "の";
            if (p.device == DeviceKind::Valve && secondary > primary + kSlack)
                add(4, line, device,
                    node + "減圧弁が動水位を " + metres(primary) + " から " + metres(secondary) +
                        " に上げています。減圧弁は水位を上げません（二次側の水位を確かめてください）");
            if (p.device == DeviceKind::Valve && level > primary + kSlack)
                add(5, line, device,
                    node + "減圧弁の二次側水位 " + metres(level) + " が一次側の動水位 " + metres(primary) +
                        " より高く、減圧になりません（二次側水位を確かめてください）");
            // Kind 7 is only checked for a pump that did not already give kind 6.
            if (p.device == DeviceKind::Pump && secondary + kSlack < primary)
                add(6, line, device,
                    node + "ブースターポンプが動水位を " + metres(primary) + " から " + metres(secondary) +
                        " に下げています");
            else if (p.device == DeviceKind::Pump && level + kSlack < primary)
                add(7, line, device,
                    node + "ブースターポンプの送水位 " + metres(level) + " が一次側の動水位 " + metres(primary) +
                        " より低く、ポンプの要らない所です。減圧弁なら負の値（-" + number_text(level) + "）で書きます");
        }
    const int32_t links = static_cast<int32_t>(r.links.size());
    for (int32_t k = 1; k <= links; ++k) {
        const PipeResult* p = r.pipe_of_link(k);
        // The negated comparison also skips a NaN velocity.
        if (!p || !(p->velocity > kSuspiciousVelocity)) continue;
        const std::string link = "区間 " + std::to_string(k) + "（" + p->from + " - " + p->to + "）";
        add(8, link_line(static_cast<float>(k)), link,
            link + "の流速が " + number_text(std::round(p->velocity * 100) / 100) +
                " m/s です。5 m/s を超える流速は口径が小さすぎるか流量の単位違いです");
    }
    for (auto& [kind, found] : kinds) {
        std::string what = found.what;
        if (!found.others.empty()) {
            what += "。ほかに";
            for (size_t k = 0; k < found.others.size() && k < 5; ++k) what += (k ? "、" : "") + found.others[k];
            // With seven others, five names are listed and then the total of seven.
            if (found.others.size() > 5) what += " など " + std::to_string(found.others.size()) + " か所";
            what += "も同じです";
        }
        // Every finding is a warning on the topology section, prefixed by the period.
        findings_.push_back({Finding::Level::Warning, found.line, section, "計算結果（" + period + "）: " + what});
    }
}

}  // namespace zef
