// One complete calculation: the banner, the data file, the section readers in file order,
// the case loop and the closing times.
#pragma once

#include <optional>
#include <vector>

#include "check/data_check.h"
#include "context/run.h"
#include "export/file_export.h"
#include "io/finding.h"
#include "network/loop_pipe_index.h"
#include "state/run_failure.h"

namespace zef {

class ResultsObserver;

enum class RunOutcome { Completed, Failed, Declined };

// How a run goes beside its data file.
struct RunSettings {
    // A data file whose check finds a warning fails the run before the first case.
    bool strict = false;
    // The exports of the final-pass cases; the end message names where they wrote.
    std::vector<FileExport*> exports;
    // Receives the results of every final-pass case too (the page's tables); none by default.
    ResultsObserver* results = nullptr;
};

// Performs the run and returns how it ended. A failure has already shown its cause line and
// the failure message, and the report is closed, whatever the outcome; the front-end then ends
// the program.
RunOutcome run_calculation(Run& run, const RunSettings& settings = {});

// What reading the project gives besides the state: the check's findings and, once the link
// and loop-pipe tables are built, their index.
struct ProjectReading {
    DataCheck check;
    std::optional<LoopPipeIndex> index;
};

// The data file's sections in file order, with the report opened after the control
// parameters (unless `open_report` is false: a check writes no report), then the link and
// loop-pipe tables and their index, the check's stages after the sections they need. The data
// file is open.
void read_project(Run& run, ProjectReading& reading, bool open_report = true);

// The sections before the network's, as read_project reads them (the report opened after the
// control parameters unless `open_report` is false) and the tables they size.
void read_sections_before_network(Run& run, bool open_report);

// The failure that ended a reading as a finding: at the data file's line when it names one.
Finding failure_finding(Run& run, const RunFailure& failure);

// The closing step of a completed run: start and end times, closing the data file and the
// report, the end message with where the report and the exports went.
void finish_run(Run& run, const std::vector<FileExport*>& exports = {});

// Reads the data file `run.st.data_file_path` as a run does, answering every question of the
// user interface as it answers, writing no report and computing no case, and returns what the
// check found. A failure of the reading is the last finding, an error.
std::vector<Finding> check_data_file(Run& run);

// The user interface of a check of the data file (`zef --check`, the page's checker): no
// progress lines, every question answered はい.
class QuietUi : public UserInterface {
public:
    void append_progress_line(const std::string&) override {}
    bool ask_continue(const Question&) override { return true; }
    void run_completed(const CompletionNotice&) override {}
    void run_failed(const FailureNotice&) override {}
};

// Creates the fixed-capacity tables of the state, in the order the run creates them.
void create_fixed_tables(Run& run);

}  // namespace zef
