// The node data: the echo of the loops, then the area section (area, ground height,
// puddling day, soil) and the period flow section, as the flow input kind asks for them.
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

// The counter is kept in the state's single-precision type, so the increment goes through double
// and back through to_single.
void count_echo_row(CalcState& s) { s.echo_row_count = to_single(static_cast<double>(s.echo_row_count) + 1); }

// Ends an echo page of 32 rows: two empty lines and the question.
void end_page_of_32(Run& run) {
    // A page pauses only in echo mode 1. Setting the counter back to 0 makes the next row print
    // the section heading again.
    if (run.st.echo_mode == 1 && run.st.echo_row_count == 32) {
        run.st.echo_row_count = 0;
        log_blank(run);
        log_blank(run);
        confirm_continue(run);
    }
}

// One line per loop with its names in order, the closing name included.
void echo_loops(Run& run) {
    CalcState& s = run.st;
    for (int32_t loop = 1; loop <= s.loop_count; ++loop) {
        // The heading is printed only at the top of a page, that is, when the counter is 0.
        if (s.echo_row_count == 0) {
            log_line(run, "     管網構成");
            log_blank(run);
        }
        count_echo_row(s);
        clear_line_buffer(run);
        s.line_buffer = "       ";
        // Each row holds the from-name of every pipe in the loop, then the to-name of the last
        // pipe. A loop of 3 pipes prints 4 names. A loop with no pipes prints nothing but is still
        // counted as a row.
        const int32_t pipes = count_of(s.loop_pipe_count(loop));
        bool last_shown = false;
        for (int32_t j = 1; j <= pipes; ++j) {
            s.line_buffer += pad_left(5, s.loop_pipe_from(j, loop));
            if (j == pipes) {
                log_line(run, s.line_buffer + pad_left(5, s.loop_pipe_to(j, loop)));
                // This is true only once the final loop's line has been written. The break then
                // skips the page check, because the closing pause below follows in any case.
                last_shown = loop == s.loop_count;
            }
        }
        if (last_shown) break;
        // A full page here is followed by one blank line, where end_page_of_32 writes two.
        if (s.echo_row_count == 32) {
            s.echo_row_count = 0;
            log_blank(run);
            confirm_continue(run);
        }
    }
    // The closing blank lines and pause run whenever echo_loops is called, which read_node_data
    // does for any nonzero echo mode.
    s.echo_row_count = 0;
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

// Reads one five-field record per node, numbered 1 to nodes. Index 0 of node_area is a
// placeholder, so entry i holds the data line and label of node i.
void read_area_section(Run& run, int32_t nodes) {
    CalcState& s = run.st;
    run.data.set_section(Section::NodeAreas);
    run.data.skip_to_marker();
    run.data.record_lines().node_area.assign(1, {});
    for (int32_t i = 1; i <= nodes; ++i) {
        run.data.begin_row(i);
        const int line = run.data.begin_record();
        s.node_label(i) = run.data.read_text();
        run.data.record_lines().node_area.push_back({line, s.node_label(i)});
        s.node_area(i) = run.data.read_single();
        s.ground_height(i) = run.data.read_single();
        s.node_day(i) = run.data.read_single();
        s.node_soil(i) = run.data.read_single();
        // Names fields 1 to 5 for the record check. Any other field number gets an empty name.
        run.data.end_record(5, [](int k) {
            static constexpr const char* kNames[] = {"節点", "面積", "地盤高", "代かき日", "土壌番号"};
            return std::string(k >= 1 && k <= 5 ? kNames[k - 1] : "");
        });
        // A node with a positive area and soil number 0 gets soil 1. A node with area 0 keeps soil
        // 0.
        if (s.node_area(i) > 0 && s.node_soil(i) == 0) s.node_soil(i) = 1;
        if (s.echo_mode == 1 && s.echo_row_count == 0) log_line(run, "   節点        面積    ＧＨ    日数     土壌");
        count_echo_row(s);
        // The echo shows the day as read, before it is turned into a period number below.
        if (s.echo_mode == 1)
            log_line(run, "     " + pad_left(5, s.node_label(i)) + format_right("#######0", s.node_area(i)) +
                              format_right("####0.#0", s.ground_height(i)) + format_right("#######0", s.node_day(i)) +
                              format_right("#######0", s.node_soil(i)));
        // The day becomes a period number: day d of the puddling season is period d + 1.
        if (s.node_day(i) > 0) s.node_day(i) = to_single(static_cast<double>(s.node_day(i)) + 1);
        end_page_of_32(run);
    }
    log_blank(run);
}

// Reads all records first and echoes them in a second pass. Each record has a label, a ground
// height and period_count flows. With period_count 3 that is 5 fields: 節点, 地盤高, the
// ordinary-period flow, and the flows for days 1 and 2.
void read_period_flow_section(Run& run, int32_t nodes) {
    CalcState& s = run.st;
    run.data.set_section(Section::NodePeriodFlows);
    run.data.skip_to_marker();
    run.data.record_lines().node_flow.assign(1, {});
    for (int32_t i = 1; i <= nodes; ++i) {
        run.data.begin_row(i);
        const int line = run.data.begin_record();
        // When the area section was also read, this overwrites the label and the ground height it
        // stored for node i.
        s.node_label(i) = run.data.read_text();
        run.data.record_lines().node_flow.push_back({line, s.node_label(i)});
        s.ground_height(i) = run.data.read_single();
        for (int32_t p = 1; p <= s.period_count; ++p) s.node_period_flow(p, i) = run.data.read_single();
        run.data.end_record(2 + s.period_count, [](int k) -> std::string {
            if (k == 1) return "節点";
            if (k == 2) return "地盤高";
            return k == 3 ? "普通期の流量" : "代かき " + std::to_string(k - 3) + " 日目の流量";
        });
    }
    for (int32_t i = 1; i <= nodes; ++i) {
        if (s.echo_mode == 1 && s.echo_row_count == 0) {
            std::string heading = "    節点     ＧＨ  普通期";
            // Period 1 is the ordinary period, so only periods 2 onward get day columns, numbered
            // 1 to period_count − 1.
            for (int32_t p = 1; p <= s.period_count - 1; ++p) heading += format_right("####0", p) + "日";
            log_line(run, heading);
        }
        count_echo_row(s);
        if (s.echo_mode == 1) {
            std::string line = "     " + pad_left(5, s.node_label(i)) + format_right("####0.#0", s.ground_height(i));
            for (int32_t p = 1; p <= s.period_count; ++p) line += format_right("###0.#0", s.node_period_flow(p, i));
            log_line(run, line);
        }
        end_page_of_32(run);
    }
    log_blank(run);
    log_blank(run);
}

}  // namespace

// A flow_input_kind of 0 reads only the area section and 1 reads only the period flows. Any other
// value reads both, in that order. The echo counter ends at 0, and mode 1 pauses once more.
void read_node_data(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);
    if (s.echo_mode != 0) echo_loops(run);
    if (s.flow_input_kind != 1) read_area_section(run, nodes);
    if (s.flow_input_kind != 0) read_period_flow_section(run, nodes);
    s.echo_row_count = 0;
    if (s.echo_mode == 1) confirm_continue(run);
}

}  // namespace zef
