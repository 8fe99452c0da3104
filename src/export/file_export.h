// An export that writes files from the results of the cases. It never fails the run: what
// went wrong (a file that could not be written) and what the user should know (a part of
// the model the file format cannot hold) are kept for the front-end to show after the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/user_interface.h"
#include "results/results_observer.h"

namespace zef {

class FileExport : public ResultsObserver {
public:
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The files written so far, in order.
    const std::vector<std::filesystem::path>& written() const { return written_; }
    // Where the export wrote, as the end message names it; nothing before it has written.
    virtual std::optional<OutputPlace> output_place() const = 0;

protected:
    // Writes the file whole (replacing it) and records it, or records the error.
    bool write_file(const std::filesystem::path& path, std::string_view bytes);
    void add_error(std::string text) { errors_.push_back(std::move(text)); }
    void add_warning(std::string text) { warnings_.push_back(std::move(text)); }
    void add_written(const std::filesystem::path& path) { written_.push_back(path); }

private:
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
    std::vector<std::filesystem::path> written_;
};

// Creates the folder (and its parents) unless it exists; false with the reason in `why`.
bool make_output_folder(const std::filesystem::path& folder, std::string& why);

// The file name of a period's output: "period<N>-<what>", e.g. period1-nodes.csv.
std::string period_file_name(int32_t period, std::string_view what);

}  // namespace zef
