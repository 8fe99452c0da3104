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

struct Run {
    explicit Run(UserInterface& user_interface);

    CalcState st;
    DataFile data;
    ReportFile report;
    UserInterface& ui;

    // The time of day as text in the system's time format ("9:05:07").
    std::function<std::string()> time_of_day;

    // The innermost routine running; a failure's cause names it.
    const char* routine = "";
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
