// Booster pumps and pressure-reducing valves of a case: the listing of the design pass (the
// marks of the loop table are the results' own, `mark_pressure_devices`).
#pragma once

namespace zef {

struct Run;
struct CaseResults;

// Design pass only: every device with its primary and secondary grade and its head change,
// in the progress list, then the continue question. Runs before the devices are marked.
void list_pressure_devices(Run& run, const CaseResults& results);

}  // namespace zef
