// The context of one run: the calculation state, the data file, the report file and the
// user interface. Every routine of the calculation takes it by reference.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/report_sink.h"
#include "context/results_observer.h"
#include "io/data_file.h"
#include "io/finding.h"
#include "io/user_interface.h"
#include "state/calc_state.h"

namespace zef {

class LoopPipeIndex;

struct Run {
    explicit Run(UserInterface& user_interface);

    CalcState st;
    DataFile data;
    ReportFile report;
    UserInterface& ui;
    // Receives every final-pass case before its tables are released; none by default.
    ResultsObserver* results = nullptr;

    // The time of day as text in the system's time format ("9:05:07").
    std::function<std::string()> time_of_day;

    // Whether the calculation may use the processor's wider vector instructions (AVX) where it
    // has them. The results are the same bits either way; tests compare the two.
    bool wide_vectors = true;

    // The innermost routine running; a failure's cause names it.
    const char* routine = "";

    // Pressure change shared by the pressure-control nodes of closed loops; found in the
    // first case that has one and kept for the rest of the run.
    float closed_loop_pressure_change = 0;

    // Lookups over the loop table, made once the network is built (loop_pipe_index(run) in
    // the network folder, which builds it on first use).
    std::shared_ptr<LoopPipeIndex> loop_index;

    // Data file line of every topology record, by node number, for the causes of failures
    // that concern a node after the file has been read.
    std::vector<int> topology_line;
    // Data file lines of the other records and entries the check names (index 0 unused): the
    // loop list entries, the node records of the area, period flow and miscellaneous supply
    // sections, the pressure-control nodes and the secondary sources.
    struct NodeRecord {
        int line = 0;
        std::string label;
    };
    struct RecordLines {
        std::vector<int> loop_entry, loop, pressure_node, sub_source;
        std::vector<NodeRecord> node_area, node_flow, node_units;
    } record_line;

    // What the data file check found (see check/), in the order found.
    std::vector<Finding> findings;
    // The run reads and checks the data file only: no report, no case.
    bool check_only = false;
    // A run whose data file check finds a warning fails before the first case.
    bool strict = false;
    // The findings have been shown (they are shown once, after the reading or at a failure).
    bool findings_shown = false;
    // The node each link starts from, by link in topology order (index 0 unused).
    std::vector<int32_t> link_node;
};

// Names the routine running for the cause of a failure. When a failure unwinds through it,
// the innermost name stays in place for the run driver to report.
class RoutineScope {
public:
    RoutineScope(Run& run, const char* name)
        : run_(run), previous_(run.routine), exceptions_(std::uncaught_exceptions()) {
        run.routine = name;
    }
    ~RoutineScope() {
        if (std::uncaught_exceptions() == exceptions_) run_.routine = previous_;
    }
    RoutineScope(const RoutineScope&) = delete;
    RoutineScope& operator=(const RoutineScope&) = delete;

private:
    Run& run_;
    const char* previous_;
    int exceptions_;
};

// The host clock as "H:MM:SS" (hours without a leading zero).
std::string host_time_of_day();

}  // namespace zef
