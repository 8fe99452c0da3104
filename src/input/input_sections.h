// Readers of the option and parameter sections of the data file, each with its echo.
#pragma once

namespace zef {

struct Run;

void read_control_parameters(Run& run);
void read_general_parameters(Run& run);
void read_demand_parameters(Run& run);
void read_title_and_period_names(Run& run);
void read_pipe_types(Run& run);
void read_diameter_price_table(Run& run);
void read_design_criteria(Run& run);

}  // namespace zef
