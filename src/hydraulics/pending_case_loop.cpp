// Placeholder until the case loop is built.
#include "hydraulics/case_loop.h"

#include "app/run.h"
#include "io/progress_log.h"

namespace zef {

void run_design_cases(Run& run) { fail_run(run, "run_design_cases is not built yet"); }
void reset_case_counters(Run& run) { run.st.correction_count = 0; }

}  // namespace zef
