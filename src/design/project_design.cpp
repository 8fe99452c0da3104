/*
 * Designs least-cost pipe diameters for a project by running the project's own calculation,
 * turning its results into a design problem, searching that problem and checking the answer with
 * the calculation again. calculate_project runs the calculation with a CaseKeeper observer. The
 * observer snapshots the state at the first final-pass case and keeps every final-pass case's
 * results. build_problem maps those results into DesignProblem nodes, links, demands and minimum
 * grades, while ProjectProblem records which data-file fields and nominal sizes belong to each
 * problem link. design_project rejects problems that infeasibility explains, runs search_design
 * and patches the designed fields with written_data_file. It then recalculates the written file,
 * raising one size at a time until check_heads passes, and finally writes the report.
 */
#include "design/project_design.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "context/run.h"
#include "driver/run_driver.h"
#include "io/number_format.h"
#include "io/text_codec.h"
#include "results/results_observer.h"
#include "state/hydraulic_rules.h"
#include "state/printer.h"

namespace zef {

namespace {

namespace fs = std::filesystem;

// The most one-step size raises design_project's check loop may make; after that it fails, naming
// the last failing node or link.
constexpr int kMaxRepairs = 30;

// Collects the results of final-pass cases into a ProjectCalculation in the order the run reports
// them; cases from other passes are ignored.
class CaseKeeper final : public ResultsObserver {
public:
    explicit CaseKeeper(ProjectCalculation& calc) : calc_(calc) {}
    void case_done(const Run& run, const CaseResults& results) override {
        if (!results.final_pass) return;
        // The state is snapshotted only while no case has been kept, so the fields and price
        // tables come from the moment of the first final-pass case.
        if (calc_.cases.empty()) snapshot(run);
        // The construction cost of the case's diameters, a result of case 1.
        if (results.cost) calc_.cost_total = results.cost->total;
        calc_.cases.push_back(results);
    }

private:
    // Diameter rows are numbered from 1 in the state but stored from index 0, so nominal_mm[d-1]
    // is row d. Type vectors keep index 0 as the "no type" slot, with an empty name and zero
    // limits and C, so they are indexed directly by type number.
    void snapshot(const Run& run) {
        const CalcState& s = run.st;
        calc_.fields = run.data.fields();
        calc_.low_water_level = s.low_water_level;
        calc_.project_name = s.project_name;
        calc_.min_diameter = s.min_diameter;
        for (int32_t d = 1; d <= s.diameter_count; ++d) calc_.nominal_mm.push_back(s.nominal_diameter(d));
        // One price row per type number including 0, each with one entry per diameter row; for
        // example, 2 types and 5 diameters give 3 rows of 5 prices.
        calc_.unit_price.assign(static_cast<size_t>(s.pipe_type_count) + 1, {});
        for (int32_t t = 0; t <= s.pipe_type_count; ++t) {
            for (int32_t d = 1; d <= s.diameter_count; ++d)
                calc_.unit_price[static_cast<size_t>(t)].push_back(s.unit_price(t, d));
            calc_.type_name.push_back(t == 0 ? std::string() : s.pipe_type_name(t));
            calc_.type_min_mm.push_back(t == 0 ? 0.0f : s.type_min_diameter(t));
            calc_.type_max_mm.push_back(t == 0 ? 0.0f : s.type_max_diameter(t));
            calc_.type_c.push_back(t == 0 ? 0.0f : s.type_c_value(t));
        }
        // Pressure nodes are numbered from 1; build_problem later reads the sign of each change
        // (positive rejected, zero ignored, negative a reducing valve).
        for (int32_t m = 1; m <= s.pressure_node_count; ++m)
            calc_.pressure_nodes.emplace_back(s.pressure_node_name(m), s.pressure_change(m));
        calc_.sub_sources = s.sub_source_count;
    }
    ProjectCalculation& calc_;
};

// A printer that prints nothing: a project whose report goes to the printer is designed
// without printing its calculations.
class DiscardingPrinter final : public Printer {
public:
    void set_font(const std::string&, double) override {}
    void set_orientation(int16_t) override {}
    void print_line(const std::string&) override {}
    void new_page() override {}
    void end_document() override {}
};

// A non-interactive interface for one calculation: it answers every question with continue, drops
// progress lines, hands out a DiscardingPrinter and keeps the failure's cause, or its text when
// the cause is empty, for calculate_project's message.
class FailureUi final : public UserInterface {
public:
    std::string cause;
    std::shared_ptr<Printer> default_printer(std::string&) override { return std::make_shared<DiscardingPrinter>(); }
    void append_progress_line(const std::string&) override {}
    bool ask_continue(const Question&) override { return true; }
    void run_completed(const CompletionNotice&) override {}
    void run_failed(const FailureNotice& n) override { cause = n.cause.empty() ? n.text : n.cause; }
};

// Reads the whole file in binary so its bytes can be patched at the field offsets the calculation
// recorded; false only when the file cannot be opened.
bool read_bytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Success is read from the stream state after close, so a failed open or write both give false.
bool write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

// A branch of the topology whose diameter field reads 1 mm: the rule designs it.
struct RuleBranch {
    std::string node, next;
    float type = 0;  // pipe type number given, 0 = by the type rules
    // Points into ProjectCalculation::fields, so it is valid only while that calculation lives and
    // its vector is not changed.
    const FieldRecord* diameter_field = nullptr;
};

// Groups the topology's field records by row and field number, then yields one RuleBranch for each
// following-node slot 1 to 3 whose diameter is numeric and equal to kDesignMarkMm. A slot without
// its node, next node or diameter field is skipped, and a missing or non-numeric type field gives
// type 0.
std::vector<RuleBranch> rule_branches(const ProjectCalculation& calc) {
    // Per row of the topology: field 1 the node, 2-4 the following nodes, 5-7 the diameters,
    // 11-13 the pipe types.
    std::map<int, std::map<int, const FieldRecord*>> rows;
    for (const FieldRecord& f : calc.fields)
        if (f.section == static_cast<int>(Section::Topology)) rows[f.row][f.field] = &f;
    std::vector<RuleBranch> out;
    for (const auto& [row, fields] : rows) {
        for (int slot = 1; slot <= 3; ++slot) {
            // Slot s reads field 1+s for the next node, 4+s for the diameter and 10+s for the
            // type; slot 2, for example, reads fields 3, 6 and 12.
            const auto d = fields.find(4 + slot), name = fields.find(1), next = fields.find(1 + slot),
                       type = fields.find(10 + slot);
            if (d == fields.end() || name == fields.end() || next == fields.end()) continue;
            if (!d->second->is_number || d->second->value != kDesignMarkMm) continue;
            RuleBranch b;
            b.node = name->second->text;
            b.next = next->second->text;
            b.type = type != fields.end() && type->second->is_number ? static_cast<float>(type->second->value) : 0;
            b.diameter_field = d->second;
            out.push_back(b);
        }
    }
    return out;
}

// The design problem and how it maps back to the project.
struct ProjectProblem {
    DesignProblem problem;
    std::vector<int> link_of_result;                      // per problem link, the project's link number
    std::vector<std::vector<const FieldRecord*>> fields;  // per problem link, its diameter fields
    std::vector<std::vector<float>> size_mm;              // per problem link, per size, nominal mm
    std::vector<double> min_head;                         // per node, NaN when free
    // The index in problem.nodes of each valve's own node (not its upstream node) with the level
    // it holds.
    std::vector<std::pair<int, double>> valves;           // valve node index, level
};

// The pipe type the type rules give a diameter (m); 0 when none.
size_t type_of(const ProjectCalculation& c, float given, float d) {
    // A positive given type that names an existing type wins, truncated to a whole type number.
    if (given > 0 && static_cast<size_t>(given) < c.type_name.size()) return static_cast<size_t>(given);
    for (size_t t = 1; t < c.type_name.size(); ++t) {
        const float low = static_cast<float>(static_cast<double>(c.type_min_mm[t]) / 1000);
        const float high = static_cast<float>(static_cast<double>(c.type_max_mm[t]) / 1000);
        // The range is half-open: a type for 50–150 mm takes 0.1 m but not 0.15 m, which goes to
        // the next type whose range holds it.
        if (d >= low && high > d) return t;
    }
    return 0;
}

// Takes the topology, elevations and sizes from case 1 and the demands from every case. It fails
// with the reason in `why` on no cases, sub-sources, a booster, an unknown node in node_min_head,
// no designed link, or a fault from problem_structure_fault; on failure pp may be partly filled.
bool build_problem(const ProjectCalculation& calc, const ProjectDesignSettings& settings, ProjectProblem& pp,
                   std::string& why) {
    if (calc.cases.empty()) {
        why = "計算ケースがありません";
        return false;
    }
    if (calc.sub_sources > 0) {
        why = "副水源のある管網は設計できません（副水源の流入量は口径で変わる水位では表せません）";
        return false;
    }
    DesignProblem& p = pp.problem;
    p.law = HeadLossLaw{kHazenWilliamsCoefficient, kHazenWilliamsFlowExponent, kHazenWilliamsDiameterExponent};
    p.max_velocity = settings.max_velocity;
    const CaseResults& first = calc.cases.front();
    std::map<std::string, int> index;
    // Returns a name's node index, creating the node on first use with the elevation of its first
    // result in case 1 (row ground when it has a row, else ground); a name absent from case 1
    // keeps the DesignNode default.
    auto node_of = [&](const std::string& name) {
        auto it = index.find(name);
        if (it != index.end()) return it->second;
        DesignNode n;
        n.name = name;
        for (const NodeResult& r : first.nodes)
            if (r.name == name) {
                n.elevation = r.has_row ? r.row_ground : r.ground;
                break;
            }
        index[name] = static_cast<int>(p.nodes.size());
        p.nodes.push_back(n);
        return static_cast<int>(p.nodes.size()) - 1;
    };
    // The first node of case 1 is the source, fixed at the low water level; with no nodes, the
    // empty name becomes the source.
    const std::string source = first.nodes.empty() ? std::string() : first.nodes.front().name;
    const int source_index = node_of(source);
    p.nodes[static_cast<size_t>(source_index)].fixed_head = true;
    p.nodes[static_cast<size_t>(source_index)].head = calc.low_water_level;

    // A reducing valve holds its node at its level; the pipes that reach it end at a node of
    // their own upstream of it, which takes the flow through the valve.
    std::map<std::string, std::pair<int, double>> valve_upstream;  // valve name -> upstream node, level
    // A negative change fixes the valve node at -change; a change of -12.5 holds it at 12.5 m and
    // adds an upstream node whose min_grade is later set to 12.5 m.
    for (const auto& [name, change] : calc.pressure_nodes) {
        if (change > 0) {
            why = fmt::format(
                "節点 {} のブースターポンプ（{} m）は流量で揚程の変わらない水位として表せないため、"
                "この管網は設計できません",
                name, change);
            return false;
        }
        if (change == 0) continue;
        const int v = node_of(name);
        DesignNode& n = p.nodes[static_cast<size_t>(v)];
        n.fixed_head = true;
        n.head = -change;
        const double level = -change;
        DesignNode up;
        // The upstream node is recognised by this suffix; infeasibility stops its search through
        // the network at such nodes.
        up.name = name + "（減圧弁の一次側）";
        up.elevation = n.elevation;
        p.nodes.push_back(up);
        valve_upstream[name] = {static_cast<int>(p.nodes.size()) - 1, level};
        pp.valves.emplace_back(v, level);
    }

    const std::vector<RuleBranch> branches = rule_branches(calc);
    std::vector<double> valve_pipe_flow_sign;
    std::vector<std::pair<size_t, int>> valve_pipes;  // problem link, upstream node
    // Links are numbered from 1 as the results number them, and numbers without a pipe result are
    // skipped, so a problem link's index can differ from its project number; link_of_result keeps
    // the mapping.
    for (int32_t k = 1; k <= static_cast<int32_t>(first.links.size()); ++k) {
        const PipeResult* pr = first.pipe_of_link(k);
        if (!pr) continue;
        DesignLink l;
        l.name = std::to_string(k);
        l.length = pr->length;
        l.from = node_of(pr->from);
        l.to = node_of(pr->to);
        int valve_end = 0;  // 1 at from, 2 at to
        // Only a pipe with a control mark is rerouted. Its end at a valve node, checked at `to`
        // first, moves to that valve's upstream node, so its flow enters the valve through that
        // node.
        if (pr->control_mark) {
            if (auto it = valve_upstream.find(pr->to); it != valve_upstream.end()) {
                l.to = it->second.first;
                valve_end = 2;
            } else if (auto jt = valve_upstream.find(pr->from); jt != valve_upstream.end()) {
                l.from = jt->second.first;
                valve_end = 1;
            }
        }
        if (valve_end != 0) valve_pipes.emplace_back(p.links.size(), valve_end == 2 ? l.to : l.from);
        std::vector<const FieldRecord*> fields;
        float given_type = 0;
        // A branch matches the pipe in either direction; every matching diameter field is kept for
        // rewriting, and the type comes from the last match.
        for (const RuleBranch& b : branches)
            if ((b.node == pr->from && b.next == pr->to) || (b.node == pr->to && b.next == pr->from)) {
                fields.push_back(b.diameter_field);
                given_type = b.type;
            }
        // The per-metre price is scaled by whole/length so that unit_cost × length charges whole
        // metres only; for example, 12.6 m at 1000 per metre gives 1000×12/12.6 per metre, 12000
        // in all.
        const double whole = std::floor(pr->length);
        std::vector<float> mm;
        if (!fields.empty()) {
            std::vector<std::pair<PipeSize, float>> sizes;
            for (size_t d = 0; d < calc.nominal_mm.size(); ++d) {
                // Price-table rows with a non-positive nominal diameter are skipped.
                if (!(calc.nominal_mm[d] > 0)) continue;
                const float dm = static_cast<float>(static_cast<double>(calc.nominal_mm[d]) / 1000);
                if (dm < calc.min_diameter) continue;  // the calculation would raise it
                const size_t t = type_of(calc, given_type, dm);
                // Without a type, the pipe's own C value from the calculation is used; a large PVC
                // pipe of a type takes kLargePvcCValue instead.
                double c = t > 0 ? calc.type_c[t] : pr->c_value;
                if (t > 0 && is_large_pvc(calc.type_name[t], dm)) c = kLargePvcCValue;
                const double price = t < calc.unit_price.size() ? calc.unit_price[t][d] : 0;
                sizes.push_back({{dm, price * whole / pr->length, c}, calc.nominal_mm[d]});
            }
            // The sort is stable, so equal diameters keep table order. sizes and mm are filled
            // together, so index i means the same entry in l.sizes and mm, which written_data_file
            // and design_project rely on.
            std::stable_sort(sizes.begin(), sizes.end(),
                             [](const auto& a, const auto& b) { return a.first.diameter < b.first.diameter; });
            for (const auto& [s, n] : sizes) {
                l.sizes.push_back(s);
                mm.push_back(n);
            }
        }
        // A link with fewer than two usable sizes is fixed at its calculated diameter and C at
        // zero cost, and its fields are dropped so written_data_file leaves them as they are.
        if (l.sizes.size() < 2) {
            l.sizes.assign(1, {pr->diameter, 0, pr->c_value});
            mm.assign(1, pr->diameter * 1000);
            fields.clear();
        }
        p.links.push_back(std::move(l));
        pp.link_of_result.push_back(k);
        pp.fields.push_back(fields);
        pp.size_mm.push_back(mm);
    }

    // Every node starts free (NaN), valve upstream nodes included.
    pp.min_head.assign(p.nodes.size(), std::nan(""));
    // One demand vector per case, indexed by problem node. Only a name's first result counts, the
    // source stays 0, and a demand not above kNoDemand counts as 0. A free node with positive
    // demand in any case gets settings.min_head.
    for (const CaseResults& c : calc.cases) {
        std::vector<double> demand(p.nodes.size(), 0);
        std::set<std::string> seen;
        for (const NodeResult& r : c.nodes) {
            if (!seen.insert(r.name).second || r.name == source) continue;
            const auto it = index.find(r.name);
            if (it == index.end()) continue;
            const double q = r.demand > kNoDemand ? r.demand : 0;
            demand[static_cast<size_t>(it->second)] = q;
            if (q > 0 && !p.nodes[static_cast<size_t>(it->second)].fixed_head)
                pp.min_head[static_cast<size_t>(it->second)] = settings.min_head;
        }
        // The flow through a valve as the calculation carried it.
        for (const auto& [link, up] : valve_pipes) {
            const PipeResult* pr = c.pipe_of_link(pp.link_of_result[link]);
            // The absolute flow of each rerouted valve pipe in this case becomes a demand at its
            // upstream node, so the valve's outflow leaves the network there.
            if (pr) demand[static_cast<size_t>(up)] += std::abs(pr->flow);
        }
        p.demands.push_back(demand);
    }
    // Per-node heads override the general one, even for nodes with no demand; a name not in the
    // problem fails the build.
    for (const auto& [name, head] : settings.node_min_head) {
        const auto it = index.find(name);
        if (it == index.end()) {
            why = "最低有効水頭のファイルの節点 " + name + " は管網にありません";
            return false;
        }
        pp.min_head[static_cast<size_t>(it->second)] = head;
    }
    // For example, ground at 25.0 m with a 15 m head requires a grade of 40.0 m.
    for (size_t i = 0; i < p.nodes.size(); ++i)
        if (!std::isnan(pp.min_head[i])) p.nodes[i].min_grade = p.nodes[i].elevation + pp.min_head[i];
    // Each valve's upstream node must reach the valve's level for the valve to hold it.
    for (const auto& [name, v] : valve_upstream) p.nodes[static_cast<size_t>(v.first)].min_grade = v.second;
    bool any_designed = false;
    for (const DesignLink& l : p.links) any_designed |= l.designed();
    if (!any_designed) {
        why = "口径を設計する管路（管路構成の口径が 1 の管路）がありません";
        return false;
    }
    if (std::string fault = problem_structure_fault(p); !fault.empty()) {
        why = fault;
        return false;
    }
    return true;
}

// The causes that no diameter can remove: a node above every level that feeds it, and nodes
// that the largest diameters leave short.
std::string infeasibility(const ProjectProblem& pp, const std::vector<std::string>& case_names) {
    const DesignProblem& p = pp.problem;
    std::vector<std::string> causes;
    // The highest fixed head, whether the source or a valve level; no free node can be fed above
    // it.
    double top = -1e30;
    for (const DesignNode& n : p.nodes)
        if (n.fixed_head) top = std::max(top, n.head);
    // Nodes fed through a valve only: reachable from it without its upstream node.
    std::vector<int> valve_of(p.nodes.size(), -1);
    // Depth-first search from each valve node that crosses neither fixed-head nodes nor valve
    // upstream nodes; a node reached from several valves is marked with the last one.
    for (const auto& [v, level] : pp.valves) {
        std::vector<int> stack{v};
        std::vector<bool> seen(p.nodes.size(), false);
        seen[static_cast<size_t>(v)] = true;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            for (const DesignLink& l : p.links) {
                const int m = l.from == n ? l.to : l.to == n ? l.from : -1;
                if (m < 0 || seen[static_cast<size_t>(m)] || p.nodes[static_cast<size_t>(m)].fixed_head) continue;
                if (p.nodes[static_cast<size_t>(m)].name.find("（減圧弁の一次側）") != std::string::npos) continue;
                seen[static_cast<size_t>(m)] = true;
                valve_of[static_cast<size_t>(m)] = v;
                stack.push_back(m);
            }
        }
    }
    for (size_t i = 0; i < p.nodes.size(); ++i) {
        const DesignNode& n = p.nodes[i];
        if (n.fixed_head || !std::isfinite(n.min_grade)) continue;
        if (valve_of[i] >= 0) {
            const DesignNode& v = p.nodes[static_cast<size_t>(valve_of[i])];
            // A node behind a valve is compared with that valve's level, and any other node with
            // the highest fixed head.
            if (n.min_grade > v.head)
                causes.push_back(
                    fmt::format("節点 {} は減圧弁 {} の二次側水位 {:.3f} m より下流にあり、必要な水位 {:.3f} m "
                                "（地盤高 {:.3f} m + 最低有効水頭）に届きません",
                                n.name, v.name, v.head, n.min_grade, n.elevation));
        } else if (n.min_grade > top) {
            causes.push_back(
                fmt::format("節点 {} に必要な水位 {:.3f} m が水源の水位 {:.3f} m より高く、どの口径でも届きません",
                            n.name, n.min_grade, top));
        }
    }
    // Level causes are returned alone; the hydraulic evaluation runs only when there are none.
    if (!causes.empty()) return fmt::format("{}", fmt::join(causes, "\n"));
    DesignEvaluator evaluator(p);
    // The problem is evaluated at largest_design; a converged, feasible result means no cause.
    const DesignEvaluation e = evaluator.evaluate(largest_design(p));
    if (!e.converged) return "最大の口径で水理計算が収束しません";
    if (e.feasible()) return {};
    float largest = 0;
    // Because size_mm is sorted by diameter, back() is each choosable link's largest nominal mm;
    // the maximum over links is used only in the message.
    for (const auto& mm : pp.size_mm)
        if (mm.size() > 1) largest = std::max(largest, mm.back());
    for (size_t c = 0; c < evaluator.heads().size(); ++c) {
        std::vector<std::string> short_nodes;
        for (size_t i = 0; i < p.nodes.size(); ++i) {
            const DesignNode& n = p.nodes[i];
            const double h = evaluator.heads()[c][i];
            // A node counts as short when it is more than 1e-6 m below its grade.
            if (n.fixed_head || !(h < n.min_grade - 1e-6)) continue;
            short_nodes.push_back(fmt::format("節点 {}（水位 {:.3f} m、必要 {:.3f} m）", n.name, h, n.min_grade));
        }
        if (short_nodes.empty()) continue;
        // The fixed link that loses the most head in the case.
        int worst = -1;
        double loss = 0;
        for (size_t k = 0; k < p.links.size(); ++k) {
            const DesignLink& l = p.links[k];
            if (l.designed()) continue;
            const double q = evaluator.flows()[c][k];
            // The loss of each fixed link is resistance × |q|^exponent at its single size; the
            // largest names the fixed pipe most to blame.
            const double h = size_resistance(p.law, l, l.sizes.front()) * std::pow(std::abs(q), p.law.flow_exponent);
            if (h > loss) {
                loss = h;
                worst = static_cast<int>(k);
            }
        }
        std::string cause = fmt::format("{}: 設計する管路をすべて最大の口径 {:.0f} mm にしても {} に届きません",
                                        case_names[c], largest, fmt::join(short_nodes, "、"));
        if (worst >= 0) {
            const DesignLink& l = p.links[static_cast<size_t>(worst)];
            cause += fmt::format("。口径の決まった管路 {}–{}（{:.0f} mm）の損失水頭が {:.3f} m です",
                                 p.nodes[static_cast<size_t>(l.from)].name, p.nodes[static_cast<size_t>(l.to)].name,
                                 l.sizes.front().diameter * 1000, loss);
        }
        causes.push_back(cause);
    }
    // Links above the velocity limit even at their largest diameter.
    const Design largest_sizes = largest_design(p);
    // Skipped when max_velocity is 0. Velocity is |q| / (π d²/4); 0.01 m³/s in 0.1 m gives about
    // 1.273 m/s.
    for (size_t c = 0; c < evaluator.flows().size() && p.max_velocity > 0; ++c)
        for (size_t k = 0; k < p.links.size(); ++k) {
            const DesignLink& l = p.links[k];
            const double d = l.sizes[static_cast<size_t>(largest_sizes[k])].diameter;
            const double v = std::abs(evaluator.flows()[c][k]) / (3.14159265358979 * d * d / 4);
            if (v > p.max_velocity)
                causes.push_back(
                    fmt::format("{}: 管路 {}–{} は口径 {:.0f} mm でも流速が {:.3f} m/s で、上限 {} m/s を超えます",
                                case_names[c], p.nodes[static_cast<size_t>(l.from)].name,
                                p.nodes[static_cast<size_t>(l.to)].name, d * 1000, v, p.max_velocity));
        }
    // When the infeasible evaluation names no short node and no fast link, this is empty and
    // design_project goes on to the search.
    return fmt::format("{}", fmt::join(causes, "\n"));
}

// Writes each designed link's chosen nominal mm, as a whole number, into all its diameter fields.
// Edits run from the highest byte offset down, so a replacement of another length never shifts
// fields still to be edited.
std::string written_data_file(const std::string& bytes, const ProjectProblem& pp, const Design& design) {
    std::vector<std::pair<const FieldRecord*, std::string>> edits;
    for (size_t k = 0; k < pp.fields.size(); ++k)
        for (const FieldRecord* f : pp.fields[k])
            edits.emplace_back(f, fmt::format("{:.0f}", pp.size_mm[k][static_cast<size_t>(design[k])]));
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first->begin > b.first->begin; });
    std::string out = bytes;
    for (const auto& [f, text] : edits) {
        // Keep the field's width where the number fits: right-aligned in its blanks.
        size_t begin = f->begin;
        while (begin > 0 && out[begin - 1] == ' ' && f->end - (begin - 1) <= text.size()) --begin;
        out.replace(begin, f->end - begin, text);
    }
    return out;
}

// The outcome of checking one calculation against the problem's minimum heads and velocity limit;
// only the first failure found is recorded.
struct Check {
    bool ok = true;
    std::vector<float> lowest;                      // per case, the lowest effective head
    std::vector<std::vector<std::string>> binding;  // per case, the nodes at the margin
    int failing_case = -1;
    std::string failing_node;
    int failing_link = -1;  // a designed link above the velocity limit
};

// Per case, compares the effective head of each node that has a row and a minimum head (first
// result per name) with a tolerance of 1e-4 m. lowest stays 1e30 when no node is checked.
Check check_heads(const ProjectCalculation& calc, const ProjectProblem& pp) {
    Check c;
    const DesignProblem& p = pp.problem;
    for (size_t k = 0; k < calc.cases.size(); ++k) {
        const CaseResults& r = calc.cases[k];
        float lowest = 1e30f;
        std::vector<std::pair<float, std::string>> margins;
        std::set<std::string> seen;
        for (const NodeResult& n : r.nodes) {
            if (!n.has_row || !seen.insert(n.name).second) continue;
            for (size_t i = 0; i < p.nodes.size(); ++i) {
                if (p.nodes[i].name != n.name || std::isnan(pp.min_head[i])) continue;
                const float e = n.effective();
                lowest = std::min(lowest, e);
                const double margin = e - pp.min_head[i];
                margins.emplace_back(static_cast<float>(margin), n.name);
                if (margin < -1e-4 && c.ok) {
                    c.ok = false;
                    c.failing_case = static_cast<int>(k);
                    c.failing_node = n.name;
                }
            }
        }
        // Only designed links are checked for velocity, and only while no failure has been
        // recorded; failing_node then holds "from–to", and failing_link holds the problem link
        // index.
        for (size_t l = 0; l < p.links.size() && p.max_velocity > 0; ++l) {
            const PipeResult* pr = r.pipe_of_link(pp.link_of_result[l]);
            if (!p.links[l].designed() || !pr || !(std::abs(pr->velocity) > p.max_velocity + 1e-4) || !c.ok) continue;
            c.ok = false;
            c.failing_case = static_cast<int>(k);
            c.failing_node = pr->from + "–" + pr->to;
            c.failing_link = static_cast<int>(l);
        }
        std::sort(margins.begin(), margins.end());
        std::vector<std::string> binding;
        for (const auto& [m, name] : margins)
            if (m <= margins.front().first + 0.05f) binding.push_back(name);
        c.lowest.push_back(lowest);
        c.binding.push_back(binding);
    }
    return c;
}

// The text followed by blanks up to `width` columns, a full-width character taking two (its
// bytes in CP932).
std::string cell(const std::string& text, size_t width) {
    const size_t used = utf8_to_cp932(text).size();
    return text + std::string(used < width ? width - used : 0, ' ');
}

std::string yen(float amount) { return format_right("##,###,###,##0", amount); }

// Builds the report in UTF-8 with CRLF line ends and converts it to CP932 at the end. Case rows
// follow best's cases, and the rule column shows 0 where rule_check has fewer cases.
std::string report_text(const ProjectCalculation& rule, const ProjectCalculation& best, const Check& rule_check,
                        const Check& best_check, const ProjectDesignSettings& settings, const ProjectDesignResult& r) {
    std::string text;
    auto line = [&](const std::string& s) { text += s + "\r\n"; };
    const std::string lead(12, ' ');
    line("");
    line("                         ********* 最　適　口　径　設　計 **********    事業名  :  " + rule.project_name);
    line("");
    line(lead + cell("最低有効水頭（需要のある節点）", 34) + fmt::format("{:9.3f} m", settings.min_head));
    for (const auto& [name, h] : settings.node_min_head)
        line(lead + cell("最低有効水頭（節点 " + name + "）", 34) + fmt::format("{:9.3f} m", h));
    line("");
    line(lead + cell("規則による設計の概算工事費", 30) + "\\ " + yen(r.rule_cost));
    line(lead + cell("最小費用の設計の概算工事費", 30) + "\\ " + yen(r.best_cost));
    line(lead + cell("節減額", 30) + "\\ " + yen(r.rule_cost - r.best_cost));
    line("");
    line(lead + "( 各ケースの最低有効水頭 (m) と制約の効く節点 )");
    line("");
    line(lead + cell("ケース名", 20) + "   規則の設計  最小費用の設計   制約の効く節点");
    for (size_t k = 0; k < best.cases.size(); ++k) {
        const float a = k < rule_check.lowest.size() ? rule_check.lowest[k] : 0;
        line(lead + cell(best.cases[k].period_name, 20) + fmt::format("{:13.3f}{:16.3f}   ", a, best_check.lowest[k]) +
             fmt::format("{}", fmt::join(best_check.binding[k], "、")));
    }
    line("");
    line(lead + "( 設計した管路の口径 (mm) )");
    line("");
    line(lead + cell("節点", 10) + cell("次節点", 10) + "   規則の設計  最小費用の設計");
    for (const DesignedLink& l : r.links)
        line(lead + cell(l.from, 10) + cell(l.to, 10) + fmt::format("{:13.0f}{:16.0f}", l.rule_mm, l.best_mm));
    if (r.repairs > 0) {
        line("");
        line(lead + fmt::format("（計算で確かめ、{} 回口径を一段上げました）", r.repairs));
    }
    return utf8_to_cp932(text);
}

}  // namespace

// calc is reset first, so on failure it keeps whatever was collected. The report goes to a
// randomly named file in the temp directory, removed whatever the outcome. keep_field_map is
// called before the run, and the snapshot copies run.data.fields().
bool calculate_project(const std::string& data_file, ProjectCalculation& calc, std::string& why) {
    calc = ProjectCalculation{};
    FailureUi ui;
    Run run(ui);
    run.st.data_file_path = data_file;
    const fs::path report = fs::temp_directory_path() / fmt::format("zef-design-{:08x}.txt", std::random_device{}());
    run.report.path = report.string();
    run.data.keep_field_map();
    CaseKeeper keeper(calc);
    RunSettings settings;
    settings.results = &keeper;
    const RunOutcome outcome = run_calculation(run, settings);
    std::error_code ec;
    fs::remove(report, ec);
    if (outcome != RunOutcome::Completed) {
        why = "データファイル「" + data_file + "」の計算が終わりません: " + ui.cause;
        return false;
    }
    return true;
}

// Each non-blank line must be a name, a comma and a complete number, with blanks and tabs trimmed
// around both; "N12 , 15.5" gives N12 → 15.5. The first comma splits the line, a repeated name
// keeps its last value, and the first bad line (numbered from 1) returns false, leaving earlier
// entries in heads.
bool read_min_head_file(const std::string& text, std::map<std::string, double>& heads, std::string& why) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const size_t comma = line.find(',');
        double value = 0;
        if (comma != std::string::npos) {
            std::string v = line.substr(comma + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
            const auto r = fast_float::from_chars(v.data(), v.data() + v.size(), value);
            if (r.ec == std::errc() && r.ptr == v.data() + v.size()) {
                std::string name = line.substr(0, comma);
                name.erase(0, name.find_first_not_of(" \t"));
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
                heads[name] = value;
                continue;
            }
        }
        why = fmt::format("最低有効水頭のファイルの {} 行目「{}」は「節点,水頭(m)」ではありません", n, line);
        return false;
    }
    return true;
}

namespace {

// Whether `d` is a design of `problem`: one size a link, each among the link's sizes.
bool fits(const DesignProblem& problem, const Design& d) {
    if (d.size() != problem.links.size()) return false;
    for (std::size_t k = 0; k < d.size(); ++k)
        if (d[k] < 0 || d[k] >= static_cast<int>(problem.links[k].sizes.size())) return false;
    return true;
}

}  // namespace

// Runs the rule calculation, builds and screens the problem, checks any start design, searches,
// then writes and checks the file. The output goes next to the input as stem + "_最適.DAT", and the
// report goes to a fixed name in the same directory.
bool design_project(const std::string& data_file, const ProjectDesignSettings& settings, ProjectDesignResult& result,
                    std::string& why) {
    result = ProjectDesignResult{};
    ProjectCalculation rule;
    if (!calculate_project(data_file, rule, why)) return false;
    ProjectProblem pp;
    if (!build_problem(rule, settings, pp, why)) return false;
    std::vector<std::string> case_names;
    for (const CaseResults& c : rule.cases) case_names.push_back(c.period_name);
    if (std::string cause = infeasibility(pp, case_names); !cause.empty()) {
        why = "この条件はどの口径でも満たせません:\n" + cause;
        return false;
    }
    if (const Design* start = settings.search.start; start && !fits(pp.problem, *start)) {
        why = "途中の設計がこのデータファイルの管路に合いません";
        return false;
    }
    DesignSearchResult found = search_design(pp.problem, settings.search);
    if (!found.feasible) {
        why = "最低有効水頭を満たす口径の組み合わせが見つかりません";
        return false;
    }
    std::string bytes;
    if (!read_bytes(data_file, bytes)) {
        why = "ファイル「" + data_file + "」を開けません";
        return false;
    }
    const fs::path in(data_file);
    const fs::path out = in.parent_path() / (in.stem().string() + "_最適.DAT");
    Design design = found.best;
    ProjectCalculation best;
    // The rule calculation's check is used only for the report's comparison column.
    Check rule_check = check_heads(rule, pp), best_check;
    // Each pass rewrites the file from the original bytes with the current design, recalculates it
    // and checks it; the loop ends on success or returns false.
    for (;;) {
        result.data_bytes = written_data_file(bytes, pp, design);
        if (!write_bytes(out, result.data_bytes)) {
            why = "「" + out.string() + "」に書けません";
            return false;
        }
        if (!calculate_project(out.string(), best, why)) return false;
        best_check = check_heads(best, pp);
        if (best_check.ok) break;
        // The two solvers differ at the margin: raise the designed link of the steepest
        // gradient in the failing case that can still grow.
        const CaseResults& c = best.cases[static_cast<size_t>(best_check.failing_case)];
        int pick = -1;
        double steepest = -1;
        // The gradient choice runs only for a head failure: g = |head loss| / max(1, length), so
        // 2.4 m over 300 m gives 0.008.
        for (size_t k = 0; k < pp.problem.links.size() && best_check.failing_link < 0; ++k) {
            const DesignLink& l = pp.problem.links[k];
            if (!l.designed() || design[k] + 1 >= static_cast<int>(l.sizes.size())) continue;
            const PipeResult* pr = c.pipe_of_link(pp.link_of_result[k]);
            const double g = pr ? std::abs(pr->head_loss) / std::max(1.0f, pr->length) : 0;
            if (g > steepest) {
                steepest = g;
                pick = static_cast<int>(k);
            }
        }
        // A velocity failure raises the failing link itself when it can still grow; otherwise pick
        // stays -1 and the design fails.
        if (const int l = best_check.failing_link;
            l >= 0 && design[static_cast<size_t>(l)] + 1 <
                          static_cast<int>(pp.problem.links[static_cast<size_t>(l)].sizes.size()))
            pick = l;
        if (pick < 0 || result.repairs >= kMaxRepairs) {
            why = best_check.failing_link >= 0
                      ? fmt::format("書いたデータファイルの計算で管路 {} の流速が上限 {} m/s を超えます（{}）",
                                    best_check.failing_node, pp.problem.max_velocity, c.period_name)
                      : fmt::format("書いたデータファイルの計算で節点 {} の有効水頭が最低有効水頭に届きません（{}）",
                                    best_check.failing_node, c.period_name);
            return false;
        }
        ++design[static_cast<size_t>(pick)];
        ++result.repairs;
    }
    result.data_out = out.string();
    result.evaluations = found.evaluations;
    // Both costs are the cost_total of each run's last case that carried a cost.
    result.rule_cost = rule.cost_total;
    result.best_cost = best.cost_total;
    for (size_t k = 0; k < pp.problem.links.size(); ++k) {
        if (!pp.problem.links[k].designed()) continue;
        const PipeResult* a = rule.cases.front().pipe_of_link(pp.link_of_result[k]);
        DesignedLink l;
        l.from = a ? a->from : std::string();
        l.to = a ? a->to : std::string();
        // The rule diameter, rounded to whole mm, is found among the link's nominal sizes by exact
        // equality; a diameter that is not one of them costs 0.
        l.rule_mm = a ? std::round(a->diameter * 1000) : 0;
        l.best_mm = pp.size_mm[k][static_cast<size_t>(design[k])];
        l.line = pp.fields[k].front()->line;
        for (const FieldRecord* f : pp.fields[k]) l.fields.push_back({f->section, f->row, f->field});
        const DesignLink& link = pp.problem.links[k];
        auto cost_of = [&](float mm) {
            const auto& sizes = pp.size_mm[k];
            const auto at = std::find(sizes.begin(), sizes.end(), mm);
            return at == sizes.end() ? 0.0
                                     : link.sizes[static_cast<size_t>(at - sizes.begin())].unit_cost * link.length;
        };
        l.rule_cost = cost_of(l.rule_mm);
        l.best_cost = cost_of(l.best_mm);
        result.links.push_back(l);
    }
    const fs::path report = in.parent_path() / "設計結果.txt";
    if (!write_bytes(report, report_text(rule, best, rule_check, best_check, settings, result))) {
        why = "「" + report.string() + "」に書けません";
        return false;
    }
    result.report = report.string();
    return true;
}

}  // namespace zef
