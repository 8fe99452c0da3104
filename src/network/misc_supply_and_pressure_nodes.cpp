// The miscellaneous supply categories and units per node, the pressure-control nodes, and
// the block of network counts that closes the reading of the network.
#include <cmath>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Reads one row per category after the section marker: the category's name as text, then its
// litres per unit as a Single. The echo below runs for any nonzero echo_mode, while the node units
// need echo_mode 1.
void read_misc_categories(Run& run) {
    CalcState& s = run.st;
    run.data.set_section(Section::MiscCategories);
    run.data.skip_to_marker();
    for (int32_t k = 1; k <= s.misc_category_count; ++k) {
        run.data.begin_row(k);
        s.misc_category_name(k) = run.data.read_text();
        s.misc_category_unit(k) = run.data.read_single();
    }
    if (s.echo_mode != 0) {
        for (int32_t k = 1; k <= s.misc_category_count; ++k)
            log_line(run, "  " + pad_trim_right(10, s.misc_category_name(k)) + "  " +
                              format_right("##0,##0", s.misc_category_unit(k)));
        log_line(run, " ");
        confirm_continue(run);
    }
}

// The units of every category at every node, echoed in pages of 20 rows.
void read_node_units(Run& run, int32_t nodes) {
    CalcState& s = run.st;
    run.data.set_section(Section::MiscUnits);
    run.data.skip_to_marker();
    // Position 0 is a placeholder, so node i's line and label land at index i.
    run.data.record_lines().node_units.assign(1, {});
    for (int32_t i = 1; i <= nodes; ++i) {
        // page_row_count is 0 at the first node and after each page of 20, so the column header
        // opens every page.
        if (s.echo_mode == 1 && s.page_row_count == 0) {
            clear_line_buffer(run);
            s.line_buffer = "    節点  ";
            for (int32_t k = 1; k <= s.misc_category_count; ++k) s.line_buffer += format_right("####0", k);
            log_line(run, s.line_buffer);
            log_blank(run);
        }
        ++s.page_row_count;
        run.data.begin_row(i);
        const int line = run.data.begin_record();
        // Replaces the label that read_loop_list copied from node_name; the later lookups by label
        // see the name read here.
        s.node_label(i) = run.data.read_text();
        run.data.record_lines().node_units.push_back({line, s.node_label(i)});
        for (int32_t k = 1; k <= s.misc_category_count; ++k) s.node_misc_category_units(k, i) = run.data.read_single();
        // Expects the node name plus one count per category; fields after the first are named by
        // category number, field 3 as 雑給水 2 の数.
        run.data.end_record(1 + s.misc_category_count, [](int k) -> std::string {
            return k == 1 ? "節点" : "雑給水 " + std::to_string(k - 1) + " の数";
        });
        if (s.echo_mode == 1) {
            std::string line = "     " + pad_left(5, s.node_label(i));
            for (int32_t k = 1; k <= s.misc_category_count; ++k)
                line += format_right("####0", s.node_misc_category_units(k, i));
            log_line(run, line);
        }
        if (s.echo_mode == 1 && s.page_row_count == 20) {
            s.page_row_count = 0;
            log_blank(run);
            log_blank(run);
            confirm_continue(run);
        }
    }
    log_blank(run);
    // Resets the page counter even with the echo off, where it was never reset inside the loop.
    s.page_row_count = 0;
    if (s.echo_mode == 1) confirm_continue(run);
}

// Units x L/day per unit, in m3/day rounded half up to 0.01, summed per node.
void compute_misc_supply(CalcState& s, int32_t nodes) {
    for (int32_t i = 1; i <= nodes; ++i)
        for (int32_t k = 1; k <= s.misc_category_count; ++k) {
            const double litres = static_cast<double>(s.node_misc_category_units(k, i)) * s.misc_category_unit(k);
            // Rounds litres to 0.01 m3 half up: 1001 L gives floor(100.1 + 0.5) / 100 = 1.00, and
            // 1005 L gives floor(101.0) / 100 = 1.01.
            s.node_misc_category_supply(k, i) = to_single(std::floor(litres / 10 + 0.5) / 100);
        }
    // Adds the category supplies onto node_misc_supply as it stands rather than assigning, so any
    // value already there is kept in the sum.
    for (int32_t i = 1; i <= nodes; ++i)
        for (int32_t k = 1; k <= s.misc_category_count; ++k)
            s.node_misc_supply(i) =
                to_single(static_cast<double>(s.node_misc_supply(i)) + s.node_misc_category_supply(k, i));
}

void show_network_counts(Run& run) {
    const CalcState& s = run.st;
    log_blank(run);
    log_line(run, "    節点数      管網数    区間数    ");
    log_blank(run);
    // Each count is right-aligned in a ten-character field under the header.
    log_line(run, format_right("#########0", s.node_count) + format_right("#########0", s.loop_count) +
                      format_right("#########0", s.link_count));
    log_blank(run);
    confirm_continue(run);
}

}  // namespace

void read_misc_supply_and_pressure_nodes(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);

    // With flow input kind 1 or no categories, nothing is read and the misc supply tables keep the
    // values they were created with.
    if (s.flow_input_kind != 1 && s.misc_category_count != 0) {
        read_misc_categories(run);
        read_node_units(run, nodes);
        compute_misc_supply(s, nodes);
    }

    // Created even when the count is 0, before the section is known to exist.
    s.pressure_node_name.create(s.pressure_node_count);
    s.pressure_change.create(s.pressure_node_count);
    if (s.pressure_node_count != 0) {
        run.data.set_section(Section::PressureNodes);
        run.data.skip_to_marker();
        // Position 0 is a placeholder, so pressure node k's line lands at index k.
        run.data.record_lines().pressure_node.assign(1, 0);
        for (int32_t k = 1; k <= s.pressure_node_count; ++k) {
            run.data.begin_row(k);
            run.data.record_lines().pressure_node.push_back(run.data.begin_record());
            s.pressure_node_name(k) = run.data.read_text();
            s.pressure_change(k) = run.data.read_single();
            run.data.end_record(2, [](int k) -> std::string { return k == 1 ? "節点" : "加減圧"; });
        }
        // With the echo off and at least one pressure node, returns before the network counts are
        // shown; with no pressure nodes the counts are shown whatever the echo mode.
        if (s.echo_mode == 0) return;
        log_line(run, "    節点  加減圧  ");
        for (int32_t k = 1; k <= s.pressure_node_count; ++k)
            log_line(run, "     " + pad_left(6, s.pressure_node_name(k)) + format_right("####0", s.pressure_change(k)));
    }
    show_network_counts(run);
}

}  // namespace zef
