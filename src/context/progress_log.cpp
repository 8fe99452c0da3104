#include "context/progress_log.h"

#include "context/report_sink.h"
#include "context/run.h"
#include "io/user_interface.h"
#include "state/run_failure.h"

namespace zef {

void log_line(Run& run, std::string_view text) { run.ui.append_progress_line(std::string(text)); }

void log_blank(Run& run) { log_line(run, ""); }

namespace {

// The dialog's text, kind and title as the state records them before the front-end shows it.
void note_dialog(CalcState& s, std::string_view text, int16_t kind, std::string_view title) {
    s.message_text = text;
    s.message_kind = kind;
    s.message_title = title;
}

void note_answer(CalcState& s, int16_t answer) {
    s.message_answer = answer;
    s.dialog_result = answer;
}

}  // namespace

void confirm_continue(Run& run) {
    // What the report holds so far is on disk while the user decides; a report that cannot
    // be written ends the run here rather than after the user's answer.
    report_flush(run);
    CalcState& s = run.st;
    note_dialog(s, kContinueQuestion, kDialogYesNo, kDialogTitle);
    const bool yes = run.ui.ask_continue({s.message_text, s.message_title});
    note_answer(s, yes ? kAnswerFirstButton : kAnswerNo);
    if (!yes) throw RunDeclined();
}

void show_end_message(Run& run, std::vector<OutputPlace> outputs) {
    CalcState& s = run.st;
    note_dialog(s, kEndMessage, kDialogOkOnly, kDialogTitle);
    run.ui.run_completed({s.message_text, s.message_title, std::move(outputs)});
    note_answer(s, kAnswerFirstButton);
}

void show_failure(Run& run, const std::string& cause) {
    const std::string line = std::string(kCauseLinePrefix) + cause;
    log_line(run, line);
    CalcState& s = run.st;
    note_dialog(s, kFailureMessage, kDialogOkOnly, kDialogTitle);
    run.ui.run_failed({s.message_text, s.message_title, cause, line});
    note_answer(s, kAnswerFirstButton);
}

void show_declined(Run& run, const std::string& kept) {
    if (!kept.empty()) log_line(run, std::string(kDeclinedMessage) + kept);
    run.ui.run_declined({std::string(kDeclinedMessage), kept.empty() ? std::string(kNothingChanged) : kept});
}

void fail_run(Run& /*run*/, const std::string& cause) { throw RunFailure(cause); }

}  // namespace zef
