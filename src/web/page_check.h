// The page's checker and editor: the data file read as `zef --check` reads it, keeping what
// the check found and the map of its fields (which bytes are which field of which section).
#pragma once

#include <string>
#include <vector>

#include "io/data_file.h"
#include "io/finding.h"

namespace zef {

class JsonWriter;

struct PageCheckResult {
    std::vector<Finding> findings;  // as `zef --check` lists them; a failed reading last
    std::vector<FieldRecord> fields;
    std::vector<SectionRecord> sections;
    std::string encoding;  // "cp932" or "utf-8"
    bool byte_order_mark = false;
};

// Reads the data file's bytes as the file `file_name` in the current folder (its name, without
// folders, is what the findings name), and removes it afterwards.
PageCheckResult check_for_page(const std::string& file_name, const std::string& data);

// The findings as JSON: [{line, level, section, message, text, remedy}], level "注意", "警告" or
// "エラー", text the line that `zef --check` prints, remedy "loops" for a finding that the loop
// list made from the topology mends (zef_loops), absent for the others.
std::string page_findings_json(const std::vector<Finding>& findings);
// The same array written into `json` where a value belongs.
void write_findings(JsonWriter& json, const std::vector<Finding>& findings);
// One finding of the array written into `json` where a value belongs.
void write_finding(JsonWriter& json, const Finding& finding);

// The field map as JSON: {encoding, byteOrderMark, layout, sections: [{section, name, begin,
// markerBegin, markerEnd, markerLine}], fields: [[section, row, field, begin, end, line,
// flags, text, value]]}; flags: 1 quoted, 2 a number slot, 4 the untyped slot; value the
// number read (null for text). layout names the sections and the parameter fields that count
// rows or columns: {sections: {control: 1, ...}, counts: {subSources: [3, 1, 3, 8], ...}}.
std::string page_fields_json(const PageCheckResult& result);

}  // namespace zef
