// Every number of every section with its unit and what an engineer would write there: a
// value outside the possible range cannot be meant (an error), one outside the plausible range
// is most likely another unit or a slip (a warning that says what was probably meant), and one
// far from the other values of its column is worth a second look (a notice).
#pragma once

#include <string>
#include <vector>

#include "io/data_file.h"
#include "io/finding.h"

namespace zef {

struct FieldRange {
    Section section;
    // The fields of a row the range applies to, counted from 1 as the readers count them;
    // `last_field` 0 runs to the end of the row.
    int first_field = 1;
    int last_field = 0;
    const char* name = "";
    const char* unit = "";
    // Outside [min, max] the value cannot be; `zero_impossible` makes 0 impossible as well.
    double min = 0;
    double max = 0;
    bool zero_impossible = false;
    // Outside [low, high] the value is unusual; 0 (none) and 1 (the design mark of a diameter)
    // may be accepted besides.
    double low = 0;
    double high = 0;
    bool zero_plausible = false;
    bool one_plausible = false;
    // What a value under `low` and over `high` most likely is (empty when nothing in particular).
    const char* low_means = "";
    const char* high_means = "";
    // Compare with the other values of the column (one value ten times every other).
    bool column = false;
};

// The table, in section order.
const std::vector<FieldRange>& field_ranges();

// The range of a field, or nullptr for a field of text or one the table does not hold.
const FieldRange* field_range_of(int section, int field);

// The table as the README shows it (Markdown).
std::string field_range_table_markdown();

// Findings of the numbers read (the field map of the data file): impossible values, unusual
// ones and those far out of their column, and the pairs that cannot be (a high water level
// below the low water level, a band whose lower end is not below its upper end).
std::vector<Finding> check_field_ranges(const std::vector<FieldRecord>& fields);

}  // namespace zef
