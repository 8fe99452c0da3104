// Shared helpers of the tests: a user interface that records what a run shows and answers
// its questions from a script, and a run built on it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "context/run.h"
#include "io/user_interface.h"

namespace zef::testing {

class ScriptedUi : public UserInterface {
public:
    // What the run told the user, in order: a question, or the notice of its end.
    struct Dialog {
        enum class Kind { Question, Completed, Failed, Declined };
        std::string text;
        Kind kind;
        std::string title;
        std::string detail;  // a failure's cause, a declined run's note
    };

    std::vector<std::string> lines;       // progress lines, in order
    std::vector<Dialog> dialogs;          // every question and notice, in order
    std::vector<std::string> transcript;  // progress lines and "[dialog] <text>" entries, in order
    std::deque<bool> answers;             // answers to the questions (true はい); はい once they run out
    int yields = 0;

    void append_progress_line(const std::string& text) override {
        lines.push_back(text);
        transcript.push_back(text);
    }
    bool ask_continue(const Question& question) override {
        note({question.text, Dialog::Kind::Question, question.title, ""});
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void run_completed(const CompletionNotice& n) override { note({n.text, Dialog::Kind::Completed, n.title, ""}); }
    void run_failed(const FailureNotice& n) override { note({n.text, Dialog::Kind::Failed, n.title, n.cause}); }
    // A declined run shows no dialog; it is recorded apart.
    void run_declined(const DeclineNotice& n) override {
        declined.push_back({n.text, Dialog::Kind::Declined, "", n.detail});
    }
    void process_pending_events() override { ++yields; }

    // Number of continue questions asked so far.
    int questions() const {
        int n = 0;
        for (const auto& d : dialogs) n += d.kind == Dialog::Kind::Question;
        return n;
    }

    std::vector<Dialog> declined;  // the notice of a run stopped by いいえ

private:
    void note(Dialog d) {
        transcript.push_back("[dialog] " + d.text);
        dialogs.push_back(std::move(d));
    }
};

// A run on a scripted user interface, with a fixed clock.
struct TestRun {
    ScriptedUi ui;
    Run run{ui};
    CalcState& st = run.st;

    TestRun() {
        run.time_of_day = [] { return std::string("9:05:07"); };
    }
    // Uses `text` as the data file's contents.
    void load(const std::string& text, const std::string& name = "test.dat") { run.data.open_text(name, text); }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef ZEF_BINARY
// How a run of the terminal program ended: its exit status (-1 when it did not exit, e.g.
// on a signal), its standard output as lines and its standard error.
struct ZefResult {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

// Runs zef with `args` in the folder `dir`, `input` on standard input; `launcher` goes in
// front of the program (e.g. to run it as another user).
inline ZefResult run_zef(const std::filesystem::path& dir, const std::string& args, const std::string& input = "",
                         const std::string& launcher = "") {
    std::ofstream(dir / "stdin.txt", std::ios::binary) << input;
    const std::string cmd = "cd '" + dir.string() + "' && " + launcher + " '" ZEF_BINARY "' " + args +
                            " < stdin.txt > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    ZefResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream out(read_file((dir / "stdout.txt").string()));
    for (std::string line; std::getline(out, line);) r.lines.push_back(line);
    r.err = read_file((dir / "stderr.txt").string());
    return r;
}
#endif

}  // namespace zef::testing
