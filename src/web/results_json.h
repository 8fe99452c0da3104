// The results of a case as the page reads them: JSON with named keys, in the units and the
// rounding of the report (diameters in mm, flows in L/s, gradients in per mille, every Single
// as the shortest text that reads back as it), so that a new field never shifts another.
#pragma once

#include <string>

namespace zef {

struct CaseResults;
struct ProfileSource;
class JsonWriter;

// {"period", "name", "nodes": [{"name", "groundM", "demandLps", "hasRow", "gradeM",
// "effectiveHeadM", "staticHeadM"}], "pipes": [{"loop", "position", "from", "to", "link",
// "pipeType", "diameterMm", "cValue", "lengthM", "flowLps", "velocityMps", "gradientPerMille",
// "headLossM", "lossTotalM", "device" ("pump", "valve" or null), "deviceLabel",
// "headChangeM"}], "profiles": [...]} — a node without a row has no grade and heads.
void write_case_results(JsonWriter& json, const ProfileSource& source, const CaseResults& results);

}  // namespace zef
