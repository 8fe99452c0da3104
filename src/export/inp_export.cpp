#include "export/inp_export.h"

#include <set>
#include <unordered_map>

#include "context/run.h"
#include "export/decimal_text.h"
#include "results/case_results.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

constexpr size_t kMaxIdBytes = 31;

// The first `bytes` bytes of a UTF-8 text, shortened to a character boundary.
std::string cut_utf8(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    text.resize(bytes);
    return text;
}

// Unique IDs for the node names, in the order they are asked for.
class NodeIds {
public:
    const std::string& id(const std::string& name) {
        auto it = ids_.find(name);
        if (it != ids_.end()) return it->second;
        std::string base = input_file_id(name);
        std::string candidate = base;
        for (int n = 2; taken_.count(candidate) != 0; ++n) {
            const std::string suffix = "_" + std::to_string(n);
            candidate = cut_utf8(base, kMaxIdBytes - suffix.size()) + suffix;
        }
        taken_.insert(candidate);
        if (candidate != name) renamed_.emplace_back(candidate, name);
        return ids_.emplace(name, candidate).first->second;
    }
    // (ID, name) of every name that could not be its own ID.
    const std::vector<std::pair<std::string, std::string>>& renamed() const { return renamed_; }

private:
    std::unordered_map<std::string, std::string> ids_;
    std::set<std::string> taken_;
    std::vector<std::pair<std::string, std::string>> renamed_;
};

std::string fields(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& p : parts) {
        if (!text.empty()) text += '\t';
        text += p;
    }
    return text;
}

}  // namespace

std::string input_file_id(const std::string& name) {
    std::string id;
    for (unsigned char c : name) id += (c <= 0x20 || c == 0x7F || c == ';' || c == '"') ? '_' : static_cast<char>(c);
    if (id.empty()) id = "_";
    return cut_utf8(std::move(id), kMaxIdBytes);
}

namespace {

// The input file of one case, written section by section in the order of the format.
class InputFileWriter {
public:
    InputFileWriter(const Run& run, const CaseResults& results, std::vector<std::string>& warnings)
        : s_(run.st),
          results_(results),
          warnings_(warnings),
          source_(results.nodes.empty() ? std::string() : results.nodes.front().name) {
        // Every link of a loop once, walked as the first loop that holds it walks it (the
        // direction of the pipe table, so that flows keep their signs).
        for (int32_t k = 1; k <= static_cast<int32_t>(results.links.size()); ++k) {
            const PipeResult* p = results.pipe_of_link(k);
            if (!p) continue;
            pipes_.push_back({k, p});
            in_model_.insert(p->from);
            in_model_.insert(p->to);
        }
    }

    std::string write() {
        write_title();
        write_junctions();
        write_reservoirs();
        write_pipes();
        write_pressure_control_nodes();
        write_renamed_nodes();
        write_options();
        return std::move(out_);
    }

private:
    struct Pipe {
        int32_t link;
        const PipeResult* pipe;
    };

    void line(const std::string& text) { out_ += text + "\r\n"; }

    void write_title() {
        line("[TITLE]");
        line(s_.project_name);
        line(results_.period_name + " (period " + std::to_string(results_.period) + ")");
        line("Exported by zef from " + s_.data_file_path);
        line("");
    }

    void write_junctions() {
        line("[JUNCTIONS]");
        line(";ID\tElev\tDemand");
        ids_.id(source_);  // the source keeps its name before any junction can take it
        std::set<std::string> written{source_};
        for (size_t k = 0; k < results_.nodes.size(); ++k) {
            // The first node of a name gives its ground height and demand, as for the pipe ends.
            const NodeResult& node = results_.nodes[k];
            const std::string& name = node.name;
            if (in_model_.count(name) == 0) {
                if (k != 0 && node.demand != kNoDemand && node.demand != 0)
                    warnings_.push_back("節点 " + name + " はどの管網の管路にもないため、その需要量 " +
                                        decimal_text(node.demand, 3) + " L/s はファイルに入っていません");
                continue;
            }
            if (!written.insert(name).second) continue;
            line(fields({ids_.id(name), decimal_text(node.ground), decimal_text(node.demand, 3)}));
        }
        for (const std::string& name : in_model_) {
            if (written.count(name) != 0) continue;  // a name of no node: no height, no demand
            line(fields({ids_.id(name), "0", "0"}) + "\t;no node of this name");
            warnings_.push_back("管路の端の「" + name + "」はどの節点でもありません。地盤高 0、需要量なしで書きました");
        }
        line("");
    }

    void write_reservoirs() {
        line("[RESERVOIRS]");
        line(";ID\tHead");
        line(fields({ids_.id(source_), decimal_text(s_.low_water_level)}));
        line("");
    }

    void write_pipes() {
        line("[PIPES]");
        line(";ID\tNode1\tNode2\tLength\tDiameter\tRoughness\tMinorLoss\tStatus");
        for (const Pipe& p : pipes_) {
            line(fields({std::to_string(p.link), ids_.id(p.pipe->from), ids_.id(p.pipe->to),
                         decimal_text(p.pipe->length), decimal_text(p.pipe->diameter, 3), decimal_text(p.pipe->c_value),
                         "0", "Open"}));
        }
        line("");
    }

    // A comment listing the pressure-control nodes, which the file has no device for.
    void write_pressure_control_nodes() {
        if (s_.pressure_node_count <= 0) return;
        std::string named;
        line(";Pressure-control nodes of the calculation, exported as plain junctions:");
        for (int32_t m = 1; m <= s_.pressure_node_count; ++m) {
            const float change = s_.pressure_change(m);
            const char* kind = change > 0 ? "booster pump" : change < 0 ? "pressure-reducing valve" : "no device";
            line(";  " + s_.pressure_node_name(m) + "\t" + decimal_text(change) + " m\t" + kind);
            if (change != 0)
                named += (named.empty() ? "" : "、") + s_.pressure_node_name(m) + "（" +
                         (change > 0 ? "ブースターポンプ " : "減圧弁 ") + decimal_text(change) + " m）";
        }
        line("");
        if (!named.empty())
            warnings_.push_back("加減圧節点は装置のない節点として書きました（EPANET の装置は入っていません）: " +
                                named);
    }

    // A comment listing the IDs given to names that could not be their own ID.
    void write_renamed_nodes() {
        if (ids_.renamed().empty()) return;
        line(";Node names that are not valid IDs:");
        for (const auto& [id, name] : ids_.renamed()) line(";  " + id + "\t" + name);
        line("");
        warnings_.push_back("節点名 " + std::to_string(ids_.renamed().size()) +
                            " 個は EPANET の ID に使えないため置き換えました（元の名前との対応はファイルにあります）");
    }

    void write_options() {
        line("[OPTIONS]");
        line("Units\tLPS");
        line("Headloss\tH-W");
        line("");
        line("[END]");
    }

    const CalcState& s_;
    const CaseResults& results_;
    std::vector<std::string>& warnings_;
    const std::string source_;
    std::vector<Pipe> pipes_;
    std::set<std::string> in_model_;
    NodeIds ids_;
    std::string out_;
};

}  // namespace

std::string network_input_file(const Run& run, const CaseResults& results, std::vector<std::string>& warnings) {
    return InputFileWriter(run, results, warnings).write();
}

void InpExport::case_done(const Run& run, const CaseResults& results) {
    if (results.period != period_) return;
    std::vector<std::string> warnings;
    const std::string text = network_input_file(run, results, warnings);
    if (!write_file(file_, text)) return;
    for (std::string& w : warnings) add_warning(file_.string() + ": " + w);
}

std::optional<OutputPlace> InpExport::output_place() const {
    if (written().empty()) return std::nullopt;
    return OutputPlace{"EPANET", file_.string()};
}

}  // namespace zef
