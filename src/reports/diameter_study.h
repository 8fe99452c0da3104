// The diameter study: every link with its diameter and the effective head at its
// downstream node, shown screen by screen and printed in the design pass.
#pragma once

namespace zef {

struct Run;

// Link numbers the study's link table holds.
inline constexpr int kStudyLinkCapacity = 500;

void report_diameter_study(Run& run);

}  // namespace zef
