/*
 * Parses a diameter catalogue and an EPANET-style input text into a DesignProblem, and writes a
 * chosen design back into the same text. Reading and writing both split the text with split_lines,
 * so the line indices kept in pipe_lines during reading address the same lines when writing.
 * Reading is one pass over the lines that dispatches on the current section. Pipe endpoints are
 * resolved only after that pass, so [PIPES] may come before the nodes it names. Diameters become
 * metres and flows m3/s, while lengths, elevations and heads are taken as written.
 */
#include "design/epanet_design.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

namespace zef {

namespace {

// Splits on '\n' only, so a '\r' stays at a line's end. The loop runs while start <= size, so
// empty text gives one empty line and a trailing newline gives a final empty line;
// write_epanet_design relies on this to rejoin the text exactly.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The whitespace-separated fields of a line, without its comment after ';'.
std::vector<std::string_view> fields(std::string_view line) {
    // Everything from the first ';' on is dropped; a line with no ';' keeps its whole length,
    // because substr clamps npos.
    line = line.substr(0, line.find(';'));
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// True only when the whole trimmed field parses. An empty field, trailing characters such as "12m"
// or a range error all fail, so no partial parse is accepted.
bool number(std::string_view s, double& value) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    const auto r = fast_float::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

bool read_catalogue(const std::string& text, std::vector<CatalogueEntry>& entries, std::string& why) {
    entries.clear();
    const std::vector<std::string> lines = split_lines(text);
    // split_lines always returns at least one line, so the header test comes down to its first
    // line containing a comma.
    if (lines.empty() || lines[0].find(',') == std::string::npos) {
        why = "単価表の 1 行目は「口径,単価」の見出しにしてください";
        return false;
    }
    const std::string header = upper(lines[0]);
    // Units come from the header alone, matched case-insensitively: "Diameter (in),Cost" selects
    // inches, and anything else millimetres.
    const bool inches = header.find("INCH") != std::string::npos || header.find("(IN)") != std::string::npos;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank rows are skipped but still counted in n, so the row number reported in an error
        // matches the file.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const std::size_t comma = line.find(',');
        CatalogueEntry e;
        // The cost is everything after the first comma, so a row with a third column fails to
        // parse. A zero cost is allowed; a zero or negative diameter is not.
        if (comma == std::string_view::npos || !number(line.substr(0, comma), e.diameter) ||
            !number(line.substr(comma + 1), e.unit_cost) || e.diameter <= 0 || e.unit_cost < 0) {
            why = fmt::format("単価表の {} 行目「{}」は「口径,単価」の正の数ではありません", n + 1, line);
            return false;
        }
        // To metres: 18 in becomes 0.4572 m, and 150 mm becomes 0.15 m.
        e.diameter *= inches ? 0.0254 : 0.001;
        entries.push_back(e);
    }
    if (entries.size() < 2) {
        why = "単価表に口径が二つ以上ありません";
        return false;
    }
    // Sizes ascend by diameter, the order in which links index them. stable_sort keeps equal
    // diameters in file order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.diameter < b.diameter; });
    return true;
}

bool read_epanet_design(const std::string& text, const std::vector<CatalogueEntry>& catalogue, double min_head,
                        EpanetDesignInput& input, std::string& why) {
    input = EpanetDesignInput{};
    DesignProblem& p = input.problem;
    const std::vector<std::string> lines = split_lines(text);
    std::map<std::string, int> node_index;
    std::vector<double> demand;
    std::vector<bool> demand_listed;  // a [DEMANDS] line replaced the junction's own demand
    struct PipeRecord {
        std::string id, from, to;
        double length, diameter, roughness;
        std::size_t line;
    };
    std::vector<PipeRecord> pipes;
    std::string section;
    std::string units = "GPM", headloss = "H-W";
    double multiplier = 1;
    const std::vector<std::string> unused_quietly = {"TITLE",     "COORDINATES", "VERTICES", "LABELS", "BACKDROP",
                                                     "END",       "REPORT",      "TAGS",     "TIMES",  "ENERGY",
                                                     "REACTIONS", "MIXING",      "QUALITY"};
    std::vector<std::string> noticed;
    // Formats the 1-based line number and the current section into why and returns false, so each
    // check can end the read with one return.
    auto bad = [&](std::size_t n, const std::string& what) {
        why = fmt::format("{} 行目（[{}]）: {}", n + 1, section, what);
        return false;
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::vector<std::string_view> f = fields(lines[n]);
        if (f.empty()) continue;
        // A field starting with '[' switches section. The name is the text up to ']' or to the
        // field's end, upper-cased, so "[pipes]" and "[PIPES" both select PIPES.
        if (f[0].front() == '[') {
            section =
                upper(f[0].substr(1, f[0].find(']') == std::string_view::npos ? f[0].size() - 1 : f[0].find(']') - 1));
            continue;
        }
        if (section == "JUNCTIONS" || section == "RESERVOIRS") {
            double a = 0, b = 0;
            // The second value is optional, so a junction given only an elevation gets zero
            // demand.
            if (f.size() < 2 || !number(f[1], a) || (f.size() >= 3 && !number(f[2], b)))
                return bad(n, "節点の値が数ではありません");
            if (f.size() >= 4 && section == "RESERVOIRS") return bad(n, "水位の時間パターンは使えません");
            if (f.size() >= 4 && section == "JUNCTIONS")
                noticed.push_back(fmt::format("節点 {} の需要量の時間パターン {} は使いません", f[0], f[3]));
            const std::string id(f[0]);
            // Junctions and reservoirs share one id space, so a reservoir that repeats a junction
            // id is rejected.
            if (node_index.count(id)) return bad(n, "節点 " + id + " が二度あります");
            node_index[id] = static_cast<int>(p.nodes.size());
            DesignNode node;
            node.name = id;
            if (section == "JUNCTIONS") {
                node.elevation = a;
                // The minimum grade is the elevation plus the required pressure head: elevation 30
                // with min_head 20 gives 50.
                node.min_grade = a + min_head;
                demand.push_back(b);
            } else {
                node.elevation = a;
                node.fixed_head = true;
                node.head = a;
                demand.push_back(0);
            }
            demand_listed.push_back(false);
            p.nodes.push_back(node);
        } else if (section == "PIPES") {
            // Fields are id, from, to, length, diameter and roughness, then an optional minor loss
            // and status. The diameter is used only as a fixed link's size when the catalogue is
            // empty.
            PipeRecord r{};
            if (f.size() < 6 || !number(f[3], r.length) || !number(f[4], r.diameter) || !number(f[5], r.roughness) ||
                r.length <= 0 || r.roughness <= 0)
                return bad(n, "管路の長さと粗度は正の数にしてください");
            double minor = 0;
            // A minor loss that does not parse, or is zero, passes without a notice.
            if (f.size() >= 7 && number(f[6], minor) && minor != 0)
                noticed.push_back(fmt::format("管路 {} の損失係数 {} は使いません", f[0], f[6]));
            if (f.size() >= 8 && upper(f[7]) != "OPEN")
                return bad(n, fmt::format("管路 {} の状態 {} は扱えません（開いた管路だけです）", f[0], f[7]));
            r.id = f[0];
            r.from = f[1];
            r.to = f[2];
            r.line = n;
            pipes.push_back(r);
        } else if (section == "DEMANDS") {
            double d = 0;
            if (f.size() < 2 || !number(f[1], d)) return bad(n, "需要量が数ではありません");
            if (f.size() >= 3) return bad(n, "需要量の時間パターンは使えません");
            // Only nodes defined on earlier lines can be found here, so [DEMANDS] must follow the
            // node sections.
            const auto it = node_index.find(std::string(f[0]));
            if (it == node_index.end()) return bad(n, "節点 " + std::string(f[0]) + " がありません");
            const auto i = static_cast<std::size_t>(it->second);
            // The first [DEMANDS] line for a node replaces its junction demand, and later lines
            // add to it: a junction demand of 5 followed by lines of 2 and 3 gives 5.
            demand[i] = demand_listed[i] ? demand[i] + d : d;
            demand_listed[i] = true;
        } else if (section == "TANKS" || section == "PUMPS" || section == "VALVES") {
            return bad(n,
                       "水槽、ポンプ、弁のある管路網は設計できません（水源は [RESERVOIRS]、管路は [PIPES] だけです）");
        } else if (section == "OPTIONS") {
            const std::string key = upper(f[0]);
            // UNITS defaults to GPM, which the table below lacks, so a file must name an SI unit
            // to be read.
            if (key == "UNITS" && f.size() >= 2) units = upper(f[1]);
            if (key == "HEADLOSS" && f.size() >= 2) headloss = upper(f[1]);
            if (key == "DEMAND" && f.size() >= 3 && upper(f[1]) == "MULTIPLIER" && !number(f[2], multiplier))
                return bad(n, "需要量の倍率が数ではありません");
        } else if (std::find(unused_quietly.begin(), unused_quietly.end(), section) == unused_quietly.end()) {
            const std::string note = "[" + section + "] は使いません";
            if (std::find(noticed.begin(), noticed.end(), note) == noticed.end()) noticed.push_back(note);
        }
    }
    // Each factor converts the file's flow unit to m3/s: LPM is 1e-3 / 60, so 60 LPM becomes 0.001
    // m3/s.
    static const std::map<std::string, double> si_units = {{"LPS", 1e-3},        {"LPM", 1e-3 / 60},
                                                           {"MLD", 1e3 / 86400}, {"CMH", 1.0 / 3600},
                                                           {"CMD", 1.0 / 86400}, {"CMS", 1.0}};
    const auto unit = si_units.find(units);
    if (unit == si_units.end()) {
        why = "流量の単位 " + units + " は扱えません（SI の LPS、LPM、MLD、CMH、CMD、CMS だけです）";
        return false;
    }
    if (headloss != "H-W") {
        why = "損失水頭の式 " + headloss + " は扱えません（H-W だけです）";
        return false;
    }
    input.flow_to_si = unit->second;
    // The multiplier applies to every node's demand, including demands set in [DEMANDS], and the
    // result becomes the problem's single load case.
    for (double& d : demand) d *= input.flow_to_si * multiplier;
    p.demands.push_back(demand);
    for (const PipeRecord& r : pipes) {
        const auto a = node_index.find(r.from), b = node_index.find(r.to);
        if (a == node_index.end() || b == node_index.end()) {
            why = "管路 " + r.id + " の節点 " + (a == node_index.end() ? r.from : r.to) + " がありません";
            return false;
        }
        DesignLink l;
        l.name = r.id;
        l.from = a->second;
        l.to = b->second;
        l.length = r.length;
        // Every pipe gets the whole catalogue as its sizes, in the catalogue's ascending order,
        // each with the pipe's own roughness.
        for (const CatalogueEntry& e : catalogue) l.sizes.push_back({e.diameter, e.unit_cost, r.roughness});
        // The file's diameter is in mm, so dividing by 1000 gives metres; a single zero-cost size
        // leaves the search no choice for this link.
        if (catalogue.empty()) l.sizes.push_back({r.diameter / 1000, 0, r.roughness});  // a fixed link
        p.links.push_back(std::move(l));
        // pipe_lines, pipe_roughness and p.links grow together, so index k means the same pipe in
        // all three.
        input.pipe_lines.push_back(r.line);
        input.pipe_roughness.push_back(r.roughness);
    }
    if (p.links.empty()) {
        why = "[PIPES] に管路がありません";
        return false;
    }
    if (std::string fault = problem_structure_fault(p); !fault.empty()) {
        why = fault;
        return false;
    }
    // Notices reach the input only when the whole read succeeds.
    input.notices = std::move(noticed);
    return true;
}

// design[k] is link k's size index into the sizes stored on the problem's link. All other lines
// and fields are copied unchanged.
std::string write_epanet_design(const std::string& text, const EpanetDesignInput& input, const Design& design) {
    std::vector<std::string> lines = split_lines(text);
    for (std::size_t k = 0; k < input.pipe_lines.size(); ++k) {
        std::string& line = lines[input.pipe_lines[k]];
        // The fifth field: skip four fields and the blanks after them.
        std::size_t i = 0;
        // Uses the same whitespace rules as fields, but on the raw line, so the spacing around the
        // diameter and any trailing comment are kept.
        for (int field = 0; field < 4; ++field) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        }
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        // In mm, rounded so that 18 in prints as 457.2.
        const double mm = input.problem.links[k].sizes[static_cast<std::size_t>(design[k])].diameter * 1000;
        // Only the old diameter's characters are replaced, so a wider or narrower number shifts
        // the rest of the line without changing its separators.
        line.replace(i, j - i, fmt::format("{}", std::round(mm * 1e4) / 1e4));
    }
    std::string out;
    // Putting '\n' between lines, and not after the last, undoes split_lines exactly, keeping any
    // '\r' and any trailing newline.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        out += lines[n];
        if (n + 1 < lines.size()) out += '\n';
    }
    return out;
}

}  // namespace zef
