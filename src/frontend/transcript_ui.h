// The user interface of a run as a transcript: progress lines and messages written to a
// stream, questions answered from another (or all with はい). The terminal program shows it as
// it is; the page keeps it, so that its transcript is the terminal's to the byte.
#pragma once

#include <iostream>
#include <vector>

#include "io/user_interface.h"

namespace zef {

class TranscriptUi : public UserInterface {
public:
    TranscriptUi(std::istream& in, std::ostream& out, bool answer_yes, std::ostream& err = std::cerr)
        : in_(in), out_(out), err_(err), yes_(answer_yes) {}

    void append_progress_line(const std::string& text) override;
    bool ask_continue(const Question& question) override;
    void run_completed(const CompletionNotice& notice) override;
    void run_failed(const FailureNotice& notice) override;
    // The findings of a check go to standard error under the check's name, apart from the
    // progress lines.
    void show_findings(const std::vector<Finding>& findings, FindingSource source) override;

    // Every finding of the check shown during the run, for the summary lines at its end.
    const std::vector<Finding>& findings(FindingSource source) const {
        return source == FindingSource::Results ? result_findings_ : findings_;
    }

private:
    // A message with its one button, as the transcript shows it.
    void acknowledge(const std::string& text);

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    bool yes_;
    std::vector<Finding> findings_;         // the data file's
    std::vector<Finding> result_findings_;  // the results'
};

}  // namespace zef
