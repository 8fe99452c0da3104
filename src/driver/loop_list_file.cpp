/*
 * Rebuilds a data file's bytes. It reads the file with a quiet run up to its topology. Optionally,
 * it finds the present loop list and writes a new one planned from the topology rows. It also
 * checks each row's in and out count fields against counts computed from the rows. Each change is
 * a ByteSplice on the original bytes, and the splices are applied in one pass, so untouched bytes
 * are copied as they are. Failures are returned in refusal, not thrown, and a refused result has
 * no bytes.
 */
#include "driver/loop_list_file.h"

#include <algorithm>
#include <map>
#include <new>

#include "context/run.h"
#include "driver/run_driver.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Field numbers of a topology row's in and out counts, as keyed in fields_of's map.
constexpr int kInField = 14;
constexpr int kOutField = 15;

Finding refusal_at(int line, Section section, std::string cause) {
    // A finding without a line gets no section name.
    return Finding{Finding::Level::Error, line, line > 0 ? section_name(section) : "", std::move(cause)};
}

// The fields of a section by row and field.
std::map<std::pair<int, int>, const FieldRecord*> fields_of(const DataFile& data, Section section) {
    // Keyed by (row, field); emplace keeps the first record if a key repeats.
    std::map<std::pair<int, int>, const FieldRecord*> out;
    for (const FieldRecord& f : data.fields())
        if (f.section == static_cast<int>(section)) out.emplace(std::make_pair(f.row, f.field), &f);
    return out;
}

// The line end the file uses: the one after the loop list's marker, or the first in the file.
std::string line_end_of(const std::string& bytes, size_t from) {
    // Looks after the marker first, then from the start of the file; a file with no line break at
    // all gets "\r\n".
    for (size_t at : {from, size_t{0}}) {
        const size_t k = bytes.find_first_of("\r\n", at);
        if (k == std::string::npos) continue;
        if (bytes[k] == '\r') return k + 1 < bytes.size() && bytes[k + 1] == '\n' ? "\r\n" : "\r";
        return "\n";
    }
    return "\r\n";
}

// A number written where a count field stood: right-aligned in the field's width, taking blanks
// before it when it is wider.
ByteSplice count_splice(const std::string& bytes, const FieldRecord& f, int value) {
    std::string text = std::to_string(value);
    size_t begin = f.begin;
    const size_t width = f.end - f.begin;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    while (begin > 0 && bytes[begin - 1] == ' ' && f.end - begin < text.size()) --begin;
    return {begin, f.end, text};
}

// The node's name as the loop list writes it: the bytes of its topology field (so that it keeps
// its code), closed with a quote when the quote was left open.
std::string name_bytes(const std::string& bytes, const FieldRecord& f) {
    std::string out = bytes.substr(f.begin, f.end - f.begin);
    // A quoted name without its closing quote, or a lone quote, gets one appended.
    if (f.quoted && (out.size() < 2 || out.back() != '"')) out += '"';
    return out;
}

}  // namespace

std::vector<TopologyRow> topology_rows(const Run& run) {
    const CalcState& s = run.st;
    std::vector<TopologyRow> rows(static_cast<size_t>(count_of(s.node_count)));
    for (int32_t i = 1; i <= static_cast<int32_t>(rows.size()); ++i) {
        TopologyRow& r = rows[static_cast<size_t>(i - 1)];
        r.name = s.node_name(i);
        r.line = RecordLines::at(run.data.record_lines().topology, i);
        // A branch counts as present when its diameter is positive.
        for (int slot = 1; slot <= 3; ++slot)
            r.branches[static_cast<size_t>(slot - 1)] = {s.next_node_name(slot, i), s.branch_diameter(slot, i) > 0};
    }
    return rows;
}

LoopListFile make_loop_list_file(const std::string& path, LoopListScope scope) {
    LoopListFile result;
    QuietUi ui;
    Run run(ui);
    run.st.data_file_path = path;
    run.data.keep_field_map();
    try {
        run.data.open(path);
        read_sections_before_network(run, false);
        read_pipe_topology(run);
    } catch (const RunFailure& f) {
        // A read failure before the loop list becomes the refusal, with the line and section
        // failure_finding gives it.
        result.refusal = failure_finding(run, f);
        return result;
    } catch (const std::bad_alloc&) {
        result.refusal = refusal_at(0, Section::Topology, "メモリが足りません");
        return result;
    }
    const std::string& bytes = run.data.source_bytes();

    const CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);
    const auto topology = fields_of(run.data, Section::Topology);
    const std::vector<TopologyRow> rows = topology_rows(run);

    if (scope == LoopListScope::ListAndCounts) {
        // The list as the reader reads it, up to its "E": the bytes the new list replaces. A
        // list the reader refuses after its "E" is replaced all the same.
        try {
            // Read errors are ignored here; the checks below judge the list from the fields
            // recorded.
            read_loop_list(run);
        } catch (const RunFailure&) {
        } catch (const std::bad_alloc&) {
            result.refusal = refusal_at(0, Section::LoopList, "メモリが足りません");
            return result;
        }
        const FieldRecord* first = nullptr;
        const FieldRecord* last = nullptr;
        for (const FieldRecord& f : run.data.fields()) {
            if (f.section != static_cast<int>(Section::LoopList)) continue;
            if (!first) first = &f;
            last = &f;
            // Another section's marker read as an entry: the list's "E" is missing, and what
            // the reader took for the list runs into the sections after it.
            if (f.text == "*" && !f.quoted) {
                result.refusal =
                    refusal_at(f.line, Section::LoopList,
                               "管網構成の終わりの E より前に区切りの「*」があります。管網構成の終わりに E "
                               "を書いてから作り直してください");
                return result;
            }
        }
        if (!last || last->text != "E") {
            const std::vector<SectionRecord>& sections = run.data.sections();
            // Without any list field, the line falls back to the list's section marker line.
            int line = last ? last->line : 0;
            for (const SectionRecord& r : sections)
                if (r.section == static_cast<int>(Section::LoopList) && line == 0) line = r.marker_line;
            result.refusal =
                refusal_at(line, Section::LoopList,
                           "管網構成の終わりの E が見つかりません（項目は " + std::to_string(kLoopListEntries) +
                               " まで）。置き換える範囲が決まらないため、管網構成の終わりに E "
                               "を書いてから作り直してください");
            return result;
        }

        LoopListPlan plan;
        LoopListRefusal refusal;
        // A topology the planner cannot make loops from is refused at the topology row it names.
        if (!plan_loop_list(rows, plan, refusal)) {
            result.refusal = refusal_at(refusal.line, Section::Topology, refusal.cause);
            return result;
        }
        // The new text starts with the file's own line end: the one after the last loop-list
        // marker.
        size_t marker_end = first->begin;
        for (const SectionRecord& r : run.data.sections())
            if (r.section == static_cast<int>(Section::LoopList)) marker_end = r.marker_end;
        const std::string eol = line_end_of(bytes, marker_end);
        std::string text;
        for (const GeneratedLoop& loop : plan.loops) {
            // Loops are separated by one blank line.
            if (!text.empty()) text += eol + eol;
            WrittenLoop written{{}, loop.closed};
            for (size_t k = 0; k < loop.nodes.size(); ++k) {
                // Plan nodes are zero-based, while field rows and node numbers are one-based.
                const int32_t row = loop.nodes[k] + 1;
                if (k) text += ',';
                text += name_bytes(bytes, *topology.at({row, 1}));
                written.names.push_back(s.node_name(row));
            }
            result.loops.push_back(std::move(written));
        }
        // The list ends with E on a line of its own.
        text += eol + "E";
        result.closed = plan.closed;
        result.open = plan.open;
        result.entries = plan.entries;
        // The splice covers the first to the last list field, and it is made only when its bytes
        // change.
        result.list_changed = bytes.compare(first->begin, last->end - first->begin, text) != 0;
        if (result.list_changed) result.splices.push_back({first->begin, last->end, std::move(text)});
    }

    std::vector<int> in, out;
    count_row_links(rows, in, out);
    for (int32_t i = 1; i <= nodes; ++i)
        for (const auto& [field, wanted] : {std::pair{kInField, in[static_cast<size_t>(i - 1)]},
                                            std::pair{kOutField, out[static_cast<size_t>(i - 1)]}}) {
            const FieldRecord& f = *topology.at({i, field});
            // A field is left alone only when it is a number equal to the count; non-numeric text
            // is always rewritten.
            if (f.is_number && f.value == wanted) continue;
            result.counts.push_back({s.node_name(i), f.line, field == kInField ? "入" : "出", f.text, wanted});
            result.splices.push_back(count_splice(bytes, f, wanted));
        }

    // The append loop below needs the splices in ascending order and not overlapping; the list
    // splice and the count splices come in separate orders.
    std::sort(result.splices.begin(), result.splices.end(),
              [](const ByteSplice& a, const ByteSplice& b) { return a.begin < b.begin; });
    result.bytes.reserve(bytes.size());
    size_t at = 0;
    for (const ByteSplice& sp : result.splices) {
        result.bytes.append(bytes, at, sp.begin - at);
        result.bytes += sp.bytes;
        at = sp.end;
    }
    // The bytes after the last splice, to the end of the file.
    result.bytes.append(bytes, at, std::string::npos);
    return result;
}

}  // namespace zef
