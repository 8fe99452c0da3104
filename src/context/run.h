// The context of one run: the calculation state, the data file, the report file, the user
// interface and the clock. Every routine of the calculation takes it by reference; what else a
// step needs (the loop-pipe index, the check's findings) its caller hands it.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "context/report_sink.h"
#include "io/data_file.h"
#include "io/user_interface.h"
#include "state/calc_state.h"

namespace zef {

// The steps of a run, as the cause of a failure says what the run was doing (the run driver's
// table, driver/run_driver.cpp): one for each step of the calculation, one for the section
// readers, whose causes begin with the data file's line and section instead.
enum class Step {
    None,                // before the run driver starts
    RunDriver,           // run_calculation, between its steps
    ReadSection,         // a reader of the data file's sections
    CheckDataFile,       // check_data_file
    CreateFixedTables,   // create_fixed_tables
    OpenReport,          // report_open
    BuildNetworkTables,  // build_network_tables
    CaseLoop,            // run_design_cases, between its steps
    MarkControlPipes,    // mark_control_pipes
    AgriculturalDemand,  // compute_agricultural_demand
    InitialFlows,        // distribute_initial_flows
    LoopFlows,           // set_up_loop_flows
    SelectDiameters,     // select_diameters
    AssignPipeTypes,     // assign_pipe_types
    BalanceLoops,        // balance_loops
    PipeEndData,         // collect_pipe_end_data
    HydraulicGrade,      // compute_hydraulic_grade
    StaticHeads,         // compute_static_heads
    PressureDevices,     // list_pressure_devices, mark_pressure_devices
    StudyLinks,          // collect_study_links
    DiameterStudy,       // report_diameter_study
    PipeVelocities,      // compute_pipe_velocities
    SupplyByDays,        // write_supply_by_days_table
    HydraulicReport,     // report_hydraulic_results and its tables
    ConstructionCost,    // add_construction_cost, report_construction_cost
    FinishRun,           // finish_run
};

struct Run {
    explicit Run(UserInterface& user_interface);

    CalcState st;
    DataFile data;
    ReportFile report;
    UserInterface& ui;

    // The time of day as text in the system's time format ("9:05:07").
    std::function<std::string()> time_of_day;

    // The step of the innermost routine running; a failure's cause names it.
    Step step = Step::None;
};

// Names the step of the routine running for the cause of a failure. When a failure unwinds
// through it, the innermost step stays in place for the run driver to report.
class RoutineScope {
public:
    RoutineScope(Run& run, Step step) : run_(run), previous_(run.step), exceptions_(std::uncaught_exceptions()) {
        run.step = step;
    }
    ~RoutineScope() {
        if (std::uncaught_exceptions() == exceptions_) run_.step = previous_;
    }
    RoutineScope(const RoutineScope&) = delete;
    RoutineScope& operator=(const RoutineScope&) = delete;

private:
    Run& run_;
    Step previous_;
    int exceptions_;
};

// The host clock as "H:MM:SS" (hours without a leading zero).
std::string host_time_of_day();

}  // namespace zef
