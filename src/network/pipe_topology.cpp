// The topology section: one record per node with its three branches, ended by the node "E".
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

// This is the capacity in records including the closing "E", so at most 399 nodes fit.
constexpr int kMaxTopologyRecords = 400;  // the end record included

// Writes one record as a row: the name, three next-node names, then the three diameters, lengths
// and pipe types, then the in and out counts. Every 32 rows it writes two blank lines and pauses,
// in any nonzero echo mode.
void echo_topology_record(Run& run, int i) {
    CalcState& s = run.st;
    if (s.echo_row_count == 0)
        log_line(run, "   節点   --後続点---      ---口径----    ---距離----    ---管種----   入  出 ");
    s.echo_row_count = to_single(static_cast<double>(s.echo_row_count) + 1);
    clear_line_buffer(run);
    s.line_buffer = "   " + pad_left(5, s.node_name(i)) + "  ";
    for (int slot = 1; slot <= 3; ++slot) s.line_buffer += pad_left(5, s.next_node_name(slot, i));
    std::string line = s.line_buffer;
    for (int slot = 1; slot <= 3; ++slot) line += format_right("###0", s.branch_diameter(slot, i));
    line += "   ";
    for (int slot = 1; slot <= 3; ++slot) line += format_right("###0", s.branch_length(slot, i));
    line += "   ";
    for (int slot = 1; slot <= 3; ++slot) line += format_right("###0", s.branch_pipe_type(slot, i));
    line += format_right("###0", s.node_in_count(i));
    line += format_right("###0", s.node_out_count(i));
    log_line(run, line);
    if (s.echo_row_count == 32) {
        log_blank(run);
        log_blank(run);
        confirm_continue(run);
        s.echo_row_count = 0;
    }
}

}  // namespace

// Builds the error location from the data file name, the line and the node name. It returns an
// empty string for a node below 1 or when the recorded line is 0.
std::string topology_record_place(const Run& run, int32_t node) {
    const int line = RecordLines::at(run.data.record_lines().topology, node);
    if (node < 1 || line == 0) return {};
    return "データファイル「" + run.data.name() + "」" + std::to_string(line) + "行目（管路構成の節点 " +
           run.st.node_name(node) + "）";
}

// With a known place, the message is prefixed by it and carries the line, the section and the
// cause. Without one, only the cause is thrown.
void fail_at_node(const Run& run, const std::string& cause, int32_t node) {
    const std::string place = topology_record_place(run, node);
    if (place.empty()) throw RunFailure(cause);
    const int line = RecordLines::at(run.data.record_lines().topology, node);
    throw RunFailure(place + ": " + cause, DataPlace{line, section_name(Section::Topology), cause});
}

// Reads 15-field records until the one named "E". That record is read, stored and echoed like the
// others, and it stops the loop.
void read_pipe_topology(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& f = run.data;
    f.set_section(Section::Topology);
    f.skip_to_marker();

    int end_position = 0;
    RecordLines& lines = f.record_lines();
    lines.topology.assign(1, 0);
    for (int i = 1; i <= kMaxTopologyRecords; ++i) {
        f.begin_row(i);
        f.begin_record();
        s.node_name(i) = f.read_text();
        // Index 0 is a placeholder, so entry i is the line of record i, which
        // topology_record_place looks up.
        lines.topology.push_back(f.line());
        for (int slot = 1; slot <= 3; ++slot) s.next_node_name(slot, i) = f.read_text();
        for (int slot = 1; slot <= 3; ++slot) s.branch_diameter(slot, i) = f.read_single();
        for (int slot = 1; slot <= 3; ++slot) s.branch_length(slot, i) = f.read_single();
        for (int slot = 1; slot <= 3; ++slot) s.branch_pipe_type(slot, i) = f.read_single();
        s.node_in_count(i) = f.read_single();
        s.node_out_count(i) = f.read_single();
        f.end_record(15, [](int k) {
            static constexpr const char* kNames[] = {"節点",  "後続点1", "後続点2", "後続点3", "口径1",
                                                     "口径2", "口径3",   "距離1",   "距離2",   "距離3",
                                                     "管種1", "管種2",   "管種3",   "入",      "出"};
            return std::string(k >= 1 && k <= 15 ? kNames[k - 1] : "");
        });
        if (s.echo_mode != 0) echo_topology_record(run, i);
        if (s.node_name(i) == "E") {
            end_position = i;
            break;
        }
    }
    // Without the end record the records that follow would be taken silently as comment
    // text of the next section, and the network would lose its nodes beyond the capacity.
    if (end_position == 0)
        fail_run(run, "管路構成のレコード数が上限 " + std::to_string(kMaxTopologyRecords) +
                          " を超えています（終わりの E がありません）");

    if (s.echo_mode == 1) {
        log_blank(run);
        confirm_continue(run);
    }
    // The "E" record is not a node. "E" at record 11 gives 10 nodes.
    s.node_count = to_single(end_position - 1);
    s.echo_row_count = 0;

    const int32_t nodes = count_of(s.node_count);
    // Lists one entry per branch with a positive diameter, holding that branch's node, in node
    // order and then slot order. For example, node 1 with diameters 100, 0 and 50 gives links 1
    // and 2, both on node 1. The link count excludes the placeholder.
    lines.link_node.assign(1, 0);
    for (int i = 1; i <= nodes; ++i)
        for (int slot = 1; slot <= 3; ++slot)
            if (s.branch_diameter(slot, i) > 0) lines.link_node.push_back(i);
    s.link_count = to_single(static_cast<double>(lines.link_node.size() - 1));
}

}  // namespace zef
