// The table of supply by number of days: for every node that takes water in the period,
// its area, soil, water depth, irrigation supply, miscellaneous supply and total.
#pragma once

namespace zef {

struct Run;
struct CaseResults;

void write_supply_by_days_table(Run& run, const CaseResults& results);

}  // namespace zef
