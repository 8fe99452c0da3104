/*
 * Implements the run's user interface over plain streams. Progress and messages go to the output
 * stream, and each question reads lines from the input until one is understood. Findings go to the
 * error stream and are also kept by their source. Typed answers are normalized so that full-width,
 * upper-case and padded forms match the same few words.
 */
#include "frontend/transcript_ui.h"

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "io/text_codec.h"

namespace zef {

namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

// An answer as typed, made comparable: full-width letters and signs as their half-width
// forms, ASCII letters in lower case, blanks (full-width too) around it dropped.
std::string normalized_answer(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(line[k]); };
        // U+FF01..U+FF5E, the full-width forms of '!'..'~': EF BC 81..EF BD 9E.
        if (byte(i) == 0xEF && i + 2 < line.size() && (byte(i + 1) == 0xBC || byte(i + 1) == 0xBD)) {
            // For example, EF BC A1 gives 0xF000 | (0x3C << 6) | 0x21 = 0xFF21, so half is 0xFF21
            // - 0xFF01 + '!' = 'A', which is stored as 'a'.
            const unsigned code = 0xF000u | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            // Other EF BC or EF BD sequences, such as half-width katakana from 0xFF61, fail this
            // range and are copied unchanged.
            if (code >= 0xFF01 && code <= 0xFF5E) {
                const char half = static_cast<char>(code - 0xFF01 + '!');
                out += half >= 'A' && half <= 'Z' ? static_cast<char>(half - 'A' + 'a') : half;
                i += 3;
                continue;
            }
        }
        // The ideographic space becomes an ASCII space so that the trimming below drops it too;
        // inner blanks stay, so "y es" remains unknown.
        if (line.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
            out += ' ';
            i += kIdeographicSpace.size();
            continue;
        }
        // Every other byte, the bytes of other multi-byte characters included, is copied as it is;
        // only ASCII capitals are lowered.
        const char c = line[i++];
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!out.empty() && blank(out.back())) out.pop_back();
    size_t first = 0;
    while (first < out.size() && blank(out[first])) ++first;
    return out.substr(first);
}

enum class Answer { Yes, No, Unknown };

Answer answer_of(std::string_view line) {
    const std::string a = normalized_answer(line);
    // A line that is empty or only blanks counts as yes, and matching is exact after normalizing,
    // so "ＹＥＳ" is yes but "yeah" is unknown.
    if (a.empty() || a == "y" || a == "yes" || a == "はい") return Answer::Yes;
    if (a == "n" || a == "no" || a == "いいえ") return Answer::No;
    return Answer::Unknown;
}

// The answer as the message about it shows it: the first 20 characters, without the line end.
std::string shown_answer(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    constexpr size_t kShown = 20;
    // A line longer than 20 by char_count is shown as its first 20 by char_substr followed by an
    // ellipsis.
    return char_count(line) > kShown ? char_substr(line, 0, kShown) + "…" : line;
}

}  // namespace

// Progress lines are not flushed; messages and questions flush the stream.
void TranscriptUi::append_progress_line(const std::string& text) { out_ << text << '\n'; }

void TranscriptUi::acknowledge(const std::string& text) { out_ << text << " [ＯＫ]" << std::endl; }

void TranscriptUi::run_completed(const CompletionNotice& notice) { acknowledge(notice.text); }

void TranscriptUi::run_failed(const FailureNotice& notice) { acknowledge(notice.text); }

bool TranscriptUi::ask_continue(const Question& question) {
    // With yes_ set, every question is answered yes without reading input, and the answer is
    // echoed either way so that the transcript shows it like typed input.
    for (;;) {
        out_ << question.text << " [はい/いいえ] " << std::flush;
        bool yes;
        if (yes_) {
            yes = true;
        } else {
            std::string line;
            if (!std::getline(in_, line)) {
                yes = false;  // end of input declines
            } else {
                const Answer a = answer_of(line);
                if (a == Answer::Unknown) {
                    // An unknown answer gets this hint and the question is asked again; nothing
                    // returns until a line is understood or the input ends.
                    out_ << "\n「" << shown_answer(line)
                         << "」は答えとして分かりません。はい（y、yes、空行）か いいえ（n、no）で答えてください"
                            "（全角も可）"
                         << std::endl;
                    continue;
                }
                yes = a == Answer::Yes;
            }
        }
        out_ << (yes ? "はい" : "いいえ") << std::endl;
        return yes;
    }
}

void TranscriptUi::show_findings(const std::vector<Finding>& findings, FindingSource source) {
    // The output is flushed first, so findings do not overtake progress already written when both
    // streams go to one terminal.
    out_.flush();
    err_ << check_name(source) << "（" << findings_summary(findings) << "）:\n";
    for (const Finding& f : findings) err_ << "  " << finding_text(f) << '\n';
    err_.flush();
    // Findings add up across calls, kept apart by source, for findings() at the end.
    std::vector<Finding>& kept = source == FindingSource::Results ? result_findings_ : findings_;
    kept.insert(kept.end(), findings.begin(), findings.end());
}

}  // namespace zef
