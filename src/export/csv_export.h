// The results of every final-pass case as CSV files for spreadsheet programs: the node table
// and every loop pipe, one file per table and period.
#pragma once

#include <filesystem>
#include <string>

#include "export/file_export.h"

namespace zef {

struct Run;
struct CaseResults;

// UTF-8 with a byte-order mark (what spreadsheet programs on Japanese systems need to see
// UTF-8), or CP932.
enum class CsvEncoding { Utf8Bom, Cp932 };

// Writes period<N>-nodes.csv and period<N>-pipes.csv into `folder` for every case.
class CsvExport final : public FileExport {
public:
    CsvExport(std::filesystem::path folder, CsvEncoding encoding) : folder_(std::move(folder)), encoding_(encoding) {}
    void case_done(const Run& run, const CaseResults& results) override;
    std::optional<OutputPlace> output_place() const override;

private:
    std::filesystem::path folder_;
    CsvEncoding encoding_;
};

// The tables of a case as CSV text: UTF-8 without a byte-order mark, CR LF line
// ends, a heading row with units. Nodes: the rows of the node table (name, ground height,
// grade, effective head, static head). Pipes: every loop pipe, loop by loop, position by
// position (flow and head loss signed in the loop's walking direction).
std::string node_results_csv(const CaseResults& results);
std::string pipe_results_csv(const CaseResults& results);

// One CSV field: after an apostrophe when a spreadsheet would take it for a formula (it begins
// with =, +, -, @, a tab or a carriage return and is not a plain number), so that it opens as
// text; quoted when it holds a comma, a quote, a line end or outer spaces.
std::string csv_field(std::string_view text);

}  // namespace zef
