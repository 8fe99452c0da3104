// The network of one period as an input file of the open reference solver of pipe networks
// (EPANET's .inp text format), so that a result can be cross-checked there: the loop pipes'
// nodes as junctions with their ground heights and the period's demands, the source as a
// reservoir at the low water level, every link of a loop as a Hazen-Williams pipe, flows in
// L/s. Pressure-control nodes have no one-to-one counterpart: they are plain junctions,
// listed in a comment and named in a warning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/file_export.h"

namespace zef {

struct Run;
struct CaseResults;

// Writes `file` when the case of period `period` is done.
class InpExport final : public FileExport {
public:
    InpExport(std::filesystem::path file, int32_t period) : file_(std::move(file)), period_(period) {}
    void case_done(const Run& run, const CaseResults& results) override;
    std::optional<OutputPlace> output_place() const override;
    int32_t period() const { return period_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    int32_t period_;
};

// The input file of a case (UTF-8, CR LF); what the file cannot express goes to `warnings`.
std::string network_input_file(const Run& run, const CaseResults& results, std::vector<std::string>& warnings);

// A name as an ID of the format: no blanks, control characters, semicolons or quotes (they
// become "_"), at most 31 bytes, cut at a character boundary.
std::string input_file_id(const std::string& name);

}  // namespace zef
