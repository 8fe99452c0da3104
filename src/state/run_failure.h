// Exceptions that end a run. Library code never terminates the process: it throws one of
// these and the run driver turns it into the failure dialog or the end of a declined run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace zef {

// The line and section of the data file that a failure lies in, and its cause without that
// place: the check of a data file lists the failure as a finding of that line.
struct DataPlace {
    int32_t line = 0;
    std::string section;
    std::string fault;
};

// A failure of any step of a run. what() holds the cause in words for the user
// ("エラー内容: " line); the dialog itself always shows the fixed failure message.
class RunFailure : public std::runtime_error {
public:
    explicit RunFailure(const std::string& cause, bool has_position = false, std::string context = {})
        : std::runtime_error(cause), has_position_(has_position), context_(std::move(context)) {}
    // A failure whose cause names the data file's line: `cause` with the place, `place` apart.
    RunFailure(const std::string& cause, DataPlace place)
        : std::runtime_error(cause), has_position_(true), place_(std::move(place)) {}
    // True when the cause already names the data file position (a reading fault).
    bool has_position() const { return has_position_; }
    // What the run was doing when the cause does not say it (the case being computed).
    const std::string& context() const { return context_; }
    // The data file's line that the cause names (line 0 when it names none).
    const DataPlace& place() const { return place_; }

private:
    bool has_position_;
    std::string context_;
    DataPlace place_;
};

// The user answered いいえ to a continue question.
class RunDeclined : public std::exception {
public:
    const char* what() const noexcept override { return "declined by the user"; }
};

}  // namespace zef
