#include "driver/case_loop.h"

#include "context/progress_log.h"
#include "context/run.h"
#include "demand/agricultural_demand.h"
#include "hydraulics/diameter_selection.h"
#include "hydraulics/hydraulic_grade.h"
#include "hydraulics/initial_flows.h"
#include "hydraulics/loop_balancing.h"
#include "hydraulics/pipe_end_data.h"
#include "hydraulics/pipe_velocity.h"
#include "hydraulics/static_heads.h"
#include "network/loop_pipe_index.h"
#include "reports/construction_cost.h"
#include "reports/diameter_study.h"
#include "reports/hydraulic_report.h"
#include "reports/pressure_devices.h"
#include "reports/supply_by_days.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "state/numeric.h"

namespace zef {

namespace {

// The tables every case starts from zero.
void create_case_tables(CalcState& s) {
    const int32_t pipes = count_of(s.max_loop_pipe_count);
    const int32_t nodes = count_of(s.node_count);
    s.loop_pipe_head_loss.create(pipes, s.loop_count);
    s.loop_pipe_control_mark.create(pipes, s.loop_count);
    s.node_demand.create(nodes);
    s.following_link_flow.create(3, nodes);
    s.incoming_link_flow.create(3, nodes);
    s.node_onward_flow.create(nodes);
    s.loop_pipe_c_value.create(pipes, s.loop_count);
}

// The end of a case discards everything the case created; what lives across cases
// (diameters, saved diameters, type names, pressure changes) is not touched.
void release_case_tables(CalcState& s) {
    s.loop_pipe_head_loss.release();
    s.loop_pipe_control_mark.release();
    s.node_demand.release();
    s.following_link_flow.release();
    s.incoming_link_flow.release();
    s.node_onward_flow.release();
    s.loop_pipe_c_value.release();
    s.loop_pipe_flow.release();
    s.loop_pipe_gradient.release();
    s.loop_closure_error.release();
    s.loop_pipe_loss_total.release();
    s.loop_pipe_resistance.release();
    s.loop_pipe_resistance_total.release();
    s.loop_resistance_sum.release();
    s.loop_flow_correction.release();
    s.loop_pipe_velocity.release();
    s.loop_pipe_hydraulic_gradient.release();
    s.pipe_start_ground_height.release();
    s.pipe_end_ground_height.release();
    s.pipe_start_grade.release();
    s.pipe_end_grade.release();
    s.pipe_start_loss_total.release();
    s.pipe_end_loss_total.release();
    s.pipe_start_static_head.release();
    s.pipe_end_static_head.release();
    s.pipe_control_head_change.release();
    s.pipe_start_control_value.release();
    s.pipe_end_control_value.release();
    s.pipe_device_label.release();
    s.study_upstream_name.release();
    s.study_downstream_name.release();
    s.study_diameter_mm.release();
    s.study_effective_head.release();
    s.node_puddling_flow.release();
    s.node_management_flow.release();
    s.node_normal_flow.release();
    s.node_misc_flow.release();
}

// Per case: the hydraulics, then the results step by step with the reports that read them.
void compute_case(Run& run, const LoopPipeIndex& index, float& closed_loop_pressure_change, ResultsObserver* observer) {
    CalcState& s = run.st;
    create_case_tables(s);
    if (s.pressure_node_count > 0) mark_control_pipes(run);
    compute_agricultural_demand(run);
    distribute_initial_flows(run);
    set_up_loop_flows(run, index);
    if (s.final_pass == 0) select_diameters(run, index);
    assign_pipe_types(run);
    // The link flows of the distribution and the gradients are no longer needed.
    s.incoming_link_flow.release();
    s.following_link_flow.release();
    s.loop_pipe_gradient.release();
    balance_loops(run, index);
    collect_pipe_end_data(run, index, closed_loop_pressure_change);
    compute_hydraulic_grade(run, index);
    compute_static_heads(run, index);

    CaseResults results = collect_case_results(run, index);
    list_pressure_devices(run, results);
    mark_pressure_devices(run, results);
    collect_study_links(run, results);
    report_diameter_study(run, results);
    compute_pipe_velocities(run);
    add_pipe_velocities(run, results);
    if (s.final_pass != 0 && s.days_table_flag != 0 && s.flow_input_kind != 1) write_supply_by_days_table(run, results);
    s.days_table_row_count = 0;
    s.page_row_count = 0;
    report_hydraulic_results(run, results);
    // The cost is a result whatever the report form shows of it.
    add_construction_cost(run, results);
    if (!(s.final_pass != 0 && report_form_skips_cost(s.report_form))) report_construction_cost(run, results);
    if (s.final_pass != 0 && observer) observer->case_done(run, results);
    s.cost_total = 0;
    release_case_tables(s);
    if (s.current_case == 1) release_cost_tables(s);
    reset_case_counters(run);
}

// Names the case in the cause of a failure inside it.
std::string case_text(const CalcState& s) {
    std::string text = "ケース " + std::to_string(s.current_case);
    // A period without a name is named by what it is.
    if (s.period_name.created() && s.current_case >= 0 && s.current_case <= s.period_name.upper() &&
        !s.period_name(s.current_case).empty())
        text += "「" + s.period_name(s.current_case) + "」";
    else if (s.current_case == 1) text += "（普通期）";
    else if (s.current_case > 1) text += "（代かき " + std::to_string(s.current_case - 1) + " 日目）";
    text += s.final_pass == 0 ? "の口径設計計算中" : "の計算中";
    return text;
}

}  // namespace

void run_design_cases(Run& run, const LoopPipeIndex& index, ResultsObserver* observer) {
    RoutineScope scope(run, Step::CaseLoop);
    CalcState& s = run.st;
    // The pressure change of the closed loops' pressure-control nodes, kept from the first case
    // that finds one to the end of the run.
    float closed_loop_pressure_change = 0;
    s.current_case = s.period_count;
    while (s.current_case >= 1) {
        try {
            compute_case(run, index, closed_loop_pressure_change, observer);
        } catch (const RunFailure& failure) {
            if (failure.has_position()) throw;
            throw RunFailure(failure.what(), false, case_text(s));
        }
        if (s.current_case == 1 && s.final_pass == 0) {
            s.final_pass = 1;
            s.current_case = s.period_count;
        } else {
            s.current_case -= 1;
        }
    }
}

void reset_case_counters(Run& run) { run.st.correction_count = 0; }

}  // namespace zef
