// What a front-end provides to a run: the progress list, the question and the notices of the
// run's end, each a typed call with its texts written in the core, the one explicit yield, and
// the system printer. The library never terminates the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/finding.h"
#include "state/printer.h"

namespace zef {

// The question a run asks before it goes on (はい goes on, いいえ stops the run).
struct Question {
    std::string text;
    std::string title;
};

// A place the run wrote something to: what it is ("出力結果", "印刷先", "動水勾配線図", ...)
// and where: a file or folder as the run named it, or a printer (`is_path` false).
struct OutputPlace {
    std::string what;
    std::string where;
    bool is_path = true;
};

// The message of a completed run, with where its report and exports went.
struct CompletionNotice {
    std::string text;
    std::string title;
    std::vector<OutputPlace> outputs;
};

// The message of a failed run, with its cause (where the run wrote what it had made so far
// included) and the cause as the progress list shows it.
struct FailureNotice {
    std::string text;
    std::string title;
    std::string cause;
    std::string cause_line;
};

// A run stopped by いいえ: what to say, and what became of the report.
struct DeclineNotice {
    std::string text;
    std::string detail;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Appends one line to the progress list.
    virtual void append_progress_line(const std::string& text) = 0;

    // Asks the question and waits for the answer: true for はい, false for いいえ.
    virtual bool ask_continue(const Question& question) = 0;

    // The run has ended: completed, failed (the cause is already the last progress line) or
    // stopped by いいえ. Exactly one of these ends every run that got as far as its banner.
    virtual void run_completed(const CompletionNotice& notice) = 0;
    virtual void run_failed(const FailureNotice& notice) = 0;
    virtual void run_declined(const DeclineNotice& /*notice*/) {}

    // Lets the window system process pending events (the one yield of a run).
    virtual void process_pending_events() {}

    // What a check found, headed by its name (check_name): the check of the data file, once
    // after the file is read (or when the reading fails), and the check of the results, once
    // after the last case. It never changes the progress list: a front-end shows it apart.
    virtual void show_findings(const std::vector<Finding>& /*findings*/, FindingSource /*source*/) {}

    // The system's default printer. When there is none, returns nullptr and says in `why`
    // what the user can do instead.
    virtual std::shared_ptr<Printer> default_printer(std::string& why) {
        why = "使えるプリンタがありません。ファイルに出力するには結果を 1 にしてください";
        return nullptr;
    }
};

}  // namespace zef
