// The progress list and the message dialogs of a run.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zef {

struct Run;

void log_line(Run& run, std::string_view text);
void log_blank(Run& run);

// Shows the dialog (kind 0: ＯＫ; kind 4: はい / いいえ) and returns its answer (6 or 7).
int16_t show_message(Run& run, std::string_view text, int16_t kind, std::string_view title);

// Asks "処理を続行しますか。"; いいえ ends the run (RunDeclined).
void confirm_continue(Run& run);

// Shows "水理計算を終了します。" with ＯＫ.
void show_end_message(Run& run);

// Ends the run with a failure. The cause is shown in the progress list as "エラー内容: ...";
// the dialog shows the fixed failure message.
[[noreturn]] void fail_run(Run& run, const std::string& cause);

inline constexpr std::string_view kDialogTitle = "水理計算";
inline constexpr std::string_view kContinueQuestion = "処理を続行しますか。";
inline constexpr std::string_view kEndMessage = "水理計算を終了します。";
inline constexpr std::string_view kFailureMessage = "エラーが起こったため水理計算を終了します。";
inline constexpr std::string_view kCauseLinePrefix = "エラー内容: ";

// The progress list as the window shows it: at most 80 lines, scrolled so that the newest
// 24 are visible.
class ProgressList {
public:
    static constexpr size_t kCapacity = 80;
    static constexpr size_t kVisible = 24;

    void append(std::string text);
    const std::deque<std::string>& lines() const { return lines_; }
    // Zero-based index of the topmost visible line.
    size_t top_index() const { return top_; }

private:
    std::deque<std::string> lines_;
    size_t top_ = 0;
};

}  // namespace zef
