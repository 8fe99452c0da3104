/*
 * Serves the user interface on the terminal: progress lines go to the output stream, yes/no
 * questions are answered from the input stream or by --yes, and the findings of the data file
 * check are listed on the error stream and kept for the summary line after the run.
 */
#include "cli/terminal_ui.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <string>

namespace zef {

namespace {

// Drops spaces, tabs, CR and LF at both ends and lowercases ASCII letters, e.g. " YES\r" gives
// "yes".
std::string trimmed_lower(std::string s) {
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && blank(static_cast<unsigned char>(s[b]))) ++b;
    s.erase(0, b);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void TerminalUi::append_progress_line(const std::string& text) { out_ << text << '\n'; }

int16_t TerminalUi::show_dialog(const std::string& text, int16_t kind, const std::string& /*title*/) {
    // Any kind other than yes/no only needs acknowledging: the text is shown and the first button
    // returned without reading input.
    if (kind != kYesNo) {
        out_ << text << " [ＯＫ]" << std::endl;
        return kFirstButton;
    }
    for (;;) {
        out_ << text << " [はい/いいえ] " << std::flush;
        bool yes;
        // With --yes nothing is read from input, but the answer is still echoed.
        if (yes_) {
            yes = true;
        } else {
            std::string line;
            if (!std::getline(in_, line)) {
                yes = false;  // end of input declines
            } else {
                std::string a = trimmed_lower(line);
                // An empty line counts as yes.
                if (a.empty() || a == "y" || a == "yes" || a == "はい") yes = true;
                else if (a == "n" || a == "no" || a == "いいえ") yes = false;
                else {
                    // An answer it does not recognise asks the same question again; the loop ends
                    // only on a recognised answer or at the end of input.
                    out_ << '\n';
                    continue;
                }
            }
        }
        out_ << (yes ? "はい" : "いいえ") << std::endl;
        return yes ? kFirstButton : kNo;
    }
}

void TerminalUi::show_findings(const std::vector<Finding>& findings) {
    // Output is flushed first so that, on a shared terminal, the findings appear after the
    // progress lines already written.
    out_.flush();
    err_ << "データファイルの確認（" << findings_summary(findings) << "）:\n";
    for (const Finding& f : findings) err_ << "  " << finding_text(f) << '\n';
    err_.flush();
    // Each call replaces the findings kept before.
    findings_ = findings;
}

}  // namespace zef
