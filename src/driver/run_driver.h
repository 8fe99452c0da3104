// One complete calculation: the banner, the data file, the section readers in file order,
// the case loop and the closing times.
#pragma once

#include <vector>

#include "context/run.h"
#include "io/finding.h"

namespace zef {

enum class RunOutcome { Completed, Failed, Declined };

// Performs the run and returns how it ended. A failure has already shown its cause line and
// the failure dialog, and the report is closed, whatever the outcome; the front-end then ends
// the program.
RunOutcome run_calculation(Run& run);

// The data file's sections in file order, with the report opened after the control
// parameters, then the link and loop-pipe tables built from them. The data file is open.
void read_project(Run& run);

// The closing step of a completed run: start and end times, closing the data file and the
// report, the end message.
void finish_run(Run& run);

// Reads the data file `run.st.data_file_path` as a run does, answering every question of the
// user interface as it answers, writing no report and computing no case, and returns what the
// check found. A failure of the reading is the last finding, an error.
std::vector<Finding> check_data_file(Run& run);

// The user interface of a check of the data file (`zef --check`, the page's checker): no
// progress lines, every question answered はい.
class QuietUi : public UserInterface {
public:
    void append_progress_line(const std::string&) override {}
    int16_t show_dialog(const std::string&, int16_t, const std::string&) override { return kFirstButton; }
};

// Creates the fixed-capacity tables of the state, in the order the run creates them.
void create_fixed_tables(Run& run);

}  // namespace zef
