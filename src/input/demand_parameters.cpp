// The demand parameters, the soil tables and the secondary water sources. Also completes
// the earlier sections: the period count gains the normal period, and the two diameter
// limits of the control parameters become metres.
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "input/section_support.h"
#include "io/number_format.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Creates the soil tables with one entry per soil type and the secondary-source tables with one
// entry per source. The flow table is sized by the period count, which already includes the normal
// period, so 3 periods as read give 4 rows. This is the only place sub_source_node is created, so
// read_sub_sources can tell from it whether this function ran.
void read_soil_tables(Run& run) {
    CalcState& s = run.st;
    DataFile& in = run.data;
    s.soil_name.create(s.soil_type_count);
    s.puddling_depth.create(s.soil_type_count);
    s.management_depth.create(s.soil_type_count);
    s.normal_depth.create(s.soil_type_count);
    s.sub_source_node.create(s.sub_source_count);
    s.sub_source_flow.create(s.period_count, s.sub_source_count);

    in.set_section(Section::SoilNames);
    in.skip_to_marker();
    // Soil names are read in order as text items, indexed from 1.
    for (int32_t k = 1; k <= s.soil_type_count; ++k) s.soil_name(k) = in.read_text();
    in.set_section(Section::PuddlingDepths);
    in.skip_to_marker();
    read_single_list(run, s.puddling_depth, s.soil_type_count);
    in.set_section(Section::ManagementDepths);
    in.skip_to_marker();
    read_single_list(run, s.management_depth, s.soil_type_count);
    in.set_section(Section::NormalDepths);
    in.skip_to_marker();
    read_single_list(run, s.normal_depth, s.soil_type_count);

    // For any non-zero echo mode, the names and the three depth rows are shown one column per soil
    // type.
    if (s.echo_mode == 0) return;
    clear_line_buffer(run);
    s.line_buffer += "   土壌名　　　       ";
    for (int32_t k = 1; k <= s.soil_type_count; ++k) s.line_buffer += pad_left(7, s.soil_name(k));
    log_line(run, s.line_buffer);
    log_table_line(run, "   代かき減水深  ", "######0", s.puddling_depth, s.soil_type_count);
    log_table_line(run, "   管理　減水深  ", "######0", s.management_depth, s.soil_type_count);
    log_table_line(run, "   普通期減水深  ", "######0", s.normal_depth, s.soil_type_count);
}

// Reads one row per secondary source: its node name, then a flow for every period, starting with
// the normal period. Each row's data line is kept for later reference.
void read_sub_sources(Run& run) {
    CalcState& s = run.st;
    DataFile& in = run.data;
    in.set_section(Section::SubSources);
    in.skip_to_marker();
    // The leading 0 makes entry k the line of source k, since sources are numbered from 1.
    run.data.record_lines().sub_source.assign(1, 0);
    for (int32_t k = 1; k <= s.sub_source_count; ++k) {
        in.begin_row(k);
        std::string node = in.read_text();
        run.data.record_lines().sub_source.push_back(in.line());
        // The source tables exist only when flows are computed from soil depths.
        if (!s.sub_source_node.created())
            fail_run(run, "流量が 1 のデータには副水源を指定できません（副水 = " + std::to_string(s.sub_source_count) +
                              "）");
        // The node is stored only after the check, because the source tables do not exist
        // otherwise.
        s.sub_source_node(k) = node;
        for (int32_t p = 1; p <= s.period_count; ++p) s.sub_source_flow(p, k) = in.read_single();
    }

    if (s.echo_mode == 0) return;
    log_blank(run);
    log_line(run, "    節点            副水源水量");
    clear_line_buffer(run);
    s.line_buffer += "            普通期";
    append_day_numbers(s.line_buffer, "#####0", s.period_count);
    log_line(run, s.line_buffer);
    log_blank(run);
    for (int32_t k = 1; k <= s.sub_source_count; ++k) {
        clear_line_buffer(run);
        s.line_buffer += "    " + pad_left(6, s.sub_source_node(k));
        for (int32_t p = 1; p <= s.period_count; ++p)
            s.line_buffer += format_right("####0.#0", s.sub_source_flow(p, k));
        log_line(run, s.line_buffer);
    }
}

}  // namespace

// Must run after the control and general parameters, because it changes the values they read. The
// period count gains the normal period, and the two diameters are divided by 1000. For example,
// 150 becomes 0.15 and 30 periods become 31.
void read_demand_parameters(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;

    // From here on the period count includes the normal period (period 1).
    s.period_count = to_long(static_cast<double>(s.period_count) + 1, "期別の数");
    s.min_diameter = to_single(static_cast<double>(s.min_diameter) / 1000, "最小口径");
    s.tentative_min_diameter = to_single(static_cast<double>(s.tentative_min_diameter) / 1000, "検討口径");

    in.set_section(Section::Demand);
    in.skip_to_marker();
    s.irrigation_factor = in.read_single();
    s.management_mode = in.read_long();
    s.sub_source_count = in.read_count();
    s.soil_type_count = in.read_count();

    if (s.echo_mode != 0) {
        log_line(run, "      散   管   副   土  ");
        log_line(run, "      水   水   水   壌  ");
        log_blank(run);
        std::string values = format_right("####0.#0", s.irrigation_factor);
        values += format_right("####0", s.management_mode);
        values += "　" + format_right("##0", s.sub_source_count);
        values += "　" + format_right("##0", s.soil_type_count);
        log_line(run, values);
        log_blank(run);
        log_blank(run);
    }

    // With flow input kind 1 the soil and source tables are never created. Any secondary source
    // then fails the run in read_sub_sources.
    if (s.flow_input_kind != 1) read_soil_tables(run);
    // With no secondary sources, their section is not read at all.
    if (s.sub_source_count == 0) return;
    read_sub_sources(run);
}

}  // namespace zef
