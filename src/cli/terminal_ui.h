// The terminal front-end's user interface: progress lines on standard output, questions
// answered from standard input (or by --yes).
#pragma once

#include <iostream>
#include <vector>

#include "io/user_interface.h"

namespace zef {

class TerminalUi : public UserInterface {
public:
    TerminalUi(std::istream& in, std::ostream& out, bool answer_yes, std::ostream& err = std::cerr)
        : in_(in), out_(out), err_(err), yes_(answer_yes) {}

    void append_progress_line(const std::string& text) override;
    int16_t show_dialog(const std::string& text, int16_t kind, const std::string& title) override;
    // The findings of the data file check go to standard error, apart from the progress lines.
    void show_findings(const std::vector<Finding>& findings) override;

    // The findings shown during the run, for the summary line at its end.
    const std::vector<Finding>& findings() const { return findings_; }

private:
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    bool yes_;
    std::vector<Finding> findings_;
};

}  // namespace zef
