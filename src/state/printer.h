// The system printer as the state holds it (`report_printer`) and the report sink drives it;
// a front-end provides it (the user interface's default printer).
#pragma once

#include <cstdint>
#include <string>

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
    // The printer's name, for a printer; empty for a file.
    virtual std::string printer_name() const { return {}; }
};

}  // namespace zef
