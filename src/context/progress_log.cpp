#include "context/progress_log.h"

#include "context/report_sink.h"
#include "context/run.h"
#include "io/user_interface.h"
#include "state/run_failure.h"

namespace zef {

void log_line(Run& run, std::string_view text) { run.ui.append_progress_line(std::string(text)); }

void log_blank(Run& run) { log_line(run, ""); }

int16_t show_message(Run& run, std::string_view text, int16_t kind, std::string_view title) {
    run.st.message_text = text;
    run.st.message_kind = kind;
    run.st.message_title = title;
    run.st.message_answer = run.ui.show_dialog(run.st.message_text, kind, run.st.message_title);
    return run.st.message_answer;
}

void confirm_continue(Run& run) {
    // What the report holds so far is on disk while the user decides; a report that cannot
    // be written ends the run here rather than after the user's answer.
    report_flush(run);
    int16_t answer = show_message(run, kContinueQuestion, UserInterface::kYesNo, kDialogTitle);
    run.st.dialog_result = answer;
    if (answer == UserInterface::kNo) throw RunDeclined();
}

void show_end_message(Run& run) {
    run.st.dialog_result = show_message(run, kEndMessage, UserInterface::kOkOnly, kDialogTitle);
}

void fail_run(Run& /*run*/, const std::string& cause) { throw RunFailure(cause); }

void ProgressList::append(std::string text) {
    if (lines_.size() == kCapacity) lines_.pop_front();
    lines_.push_back(std::move(text));
    if (lines_.size() > kVisible - 1) top_ = lines_.size() - kVisible;
}

}  // namespace zef
