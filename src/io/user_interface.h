// What a front-end provides to a run: the progress list, the modal message dialog, the
// one explicit yield, and the system printer. The library never terminates the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/finding.h"

namespace zef {

// The system printer as the report sink drives it.
class Printer {
public:
    virtual ~Printer() = default;
    // Orientations of the printed page.
    static constexpr int16_t kPortrait = 1;
    static constexpr int16_t kLandscape = 2;

    virtual void set_font(const std::string& name, double points) = 0;
    virtual void set_orientation(int16_t orientation) = 0;
    virtual void print_line(const std::string& text) = 0;
    virtual void new_page() = 0;
    // Ends the document; throws RunFailure when it could not be printed or written.
    virtual void end_document() = 0;
    // Ends the document of a run that stopped before its end. A printer prints what it was
    // given; a document written to a file leaves that file as it was and writes what was
    // printed to `kept_path` instead (nowhere when it is empty or nothing was printed).
    // Returns whether a file was written there.
    virtual bool end_unfinished_document(const std::string& kept_path) {
        (void)kept_path;
        end_document();
        return false;
    }
    // The file the document is written to (a PDF), or empty for a printer.
    virtual std::string document_path() const { return {}; }
};

class UserInterface {
public:
    // Answers of the message dialog.
    static constexpr int16_t kFirstButton = 6;  // ＯＫ or はい
    static constexpr int16_t kNo = 7;           // いいえ
    // Kinds of the message dialog.
    static constexpr int16_t kOkOnly = 0;
    static constexpr int16_t kYesNo = 4;

    virtual ~UserInterface() = default;

    // Appends one line to the progress list.
    virtual void append_progress_line(const std::string& text) = 0;

    // Shows the modal message dialog and returns kFirstButton or kNo.
    virtual int16_t show_dialog(const std::string& text, int16_t kind, const std::string& title) = 0;

    // Lets the window system process pending events (the one yield of a run).
    virtual void process_pending_events() {}

    // What the check of the data file found, once, after the file is read (or when the reading
    // fails). It never changes the progress list: a front-end shows it apart.
    virtual void show_findings(const std::vector<Finding>& /*findings*/) {}

    // The system's default printer. When there is none, returns nullptr and says in `why`
    // what the user can do instead.
    virtual std::shared_ptr<Printer> default_printer(std::string& why) {
        why = "使えるプリンタがありません。ファイルに出力するには結果を 1 にしてください";
        return nullptr;
    }
};

}  // namespace zef
