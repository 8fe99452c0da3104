// Booster pumps and pressure-reducing valves of a case: the listing of the design pass and
// the labels of the loop table.
#pragma once

namespace zef {

struct Run;

// Design pass only: every device with its primary and secondary grade and its head change,
// in the progress list, then the continue question.
void list_pressure_devices(Run& run);

// Every pass: the device label of each loop pipe that ends in a device, and the head change
// of valves made negative.
void mark_pressure_devices(Run& run);

}  // namespace zef
