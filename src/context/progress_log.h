// The progress list and the message dialogs of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/user_interface.h"

namespace zef {

struct Run;

void log_line(Run& run, std::string_view text);
void log_blank(Run& run);

// The message dialog as the state records it (message_kind, message_answer, dialog_result):
// the kinds ＯＫ alone and はい / いいえ, and the answers ＯＫ or はい, and いいえ.
inline constexpr int16_t kDialogOkOnly = 0;
inline constexpr int16_t kDialogYesNo = 4;
inline constexpr int16_t kAnswerFirstButton = 6;
inline constexpr int16_t kAnswerNo = 7;

// Asks "処理を続行しますか。"; いいえ ends the run (RunDeclined).
void confirm_continue(Run& run);

// Tells the front-end that the run has completed: "水理計算を終了します。" with where the
// report and the exports went.
void show_end_message(Run& run, std::vector<OutputPlace> outputs);

// Tells the front-end that the run has failed: the cause goes to the progress list as
// "エラー内容: ...", then the failure message with its cause.
void show_failure(Run& run, const std::string& cause);

// Tells the front-end that the run was stopped by いいえ; `kept` says where what the run
// wrote was kept (empty when nothing was). A kept report is also said in the progress list.
void show_declined(Run& run, const std::string& kept);

// Ends the run with a failure (throws RunFailure); the run driver shows the cause.
[[noreturn]] void fail_run(Run& run, const std::string& cause);

inline constexpr std::string_view kDialogTitle = "水理計算";
inline constexpr std::string_view kContinueQuestion = "処理を続行しますか。";
inline constexpr std::string_view kEndMessage = "水理計算を終了します。";
inline constexpr std::string_view kFailureMessage = "エラーが起こったため水理計算を終了します。";
inline constexpr std::string_view kCauseLinePrefix = "エラー内容: ";
inline constexpr std::string_view kDeclinedMessage = "処理を中止しました。";
inline constexpr std::string_view kNothingChanged = "出力結果は変えていません";

}  // namespace zef
