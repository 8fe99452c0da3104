// The printer target of the report, on Qt's print support: the system's default printer
// or a PDF file. Each report line is one printed line in a fixed-pitch Mincho; a line wider
// than the sheet is drawn condensed across so that every character is on it; a page that is
// full goes on to the next sheet by itself.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <memory>
#include <optional>
#include <string>

#include "io/user_interface.h"

class QPrinter;
class QTemporaryFile;

namespace zef {

class PagePrinter final : public Printer {
public:
    // Margins of the printed page, mm. With 8 mm on each side an A4 sheet in landscape
    // holds 132 half-width columns and 45 lines of a 12-point font.
    static constexpr double kMarginMm = 8.0;
    // Half-width columns that a line of the widest report needs.
    static constexpr int kLineColumns = 132;

    // `pdf_path` names the PDF file that the printer's output file is copied to at the end
    // of the document; empty for a printer.
    // `pdf_made_empty`: the PDF file did not exist before and was made empty when the printer
    // was opened (removed again when nothing is written to it).
    PagePrinter(std::unique_ptr<QPrinter> printer, std::string pdf_path = {},
                std::unique_ptr<QTemporaryFile> pdf_draft = {}, bool pdf_made_empty = false);
    ~PagePrinter() override;

    void set_font(const std::string& name, double points) override;
    void set_orientation(int16_t orientation) override;
    void print_line(const std::string& text) override;
    // Ends the current sheet; the next line starts a new one. A page break before the first
    // line or right before the end of the document adds no empty sheet.
    void new_page() override;
    void end_document() override;
    bool end_unfinished_document(const std::string& kept_path) override;
    std::string document_path() const override { return pdf_path_; }
    std::string printer_name() const override;

private:
    void begin_document();
    void next_sheet();
    void copy_draft_to_pdf();

    std::unique_ptr<QPrinter> printer_;
    std::string pdf_path_;
    std::unique_ptr<QTemporaryFile> pdf_draft_;
    bool pdf_made_empty_ = false;
    QPainter painter_;
    QFont font_;
    std::optional<QFontMetricsF> metrics_;  // of the font on the printer, once the document has begun
    int16_t orientation_ = kLandscape;
    bool started_ = false;
    bool ended_ = false;
    int pending_breaks_ = 0;
    double y_ = 0;      // top of the next line, in the painter's units
    double pitch_ = 0;  // line pitch
    double ascent_ = 0;
    double height_ = 0;  // printable height
    double width_ = 0;   // printable width
};

// Opens the printer target: the PDF file `pdf_path` when it is not empty, otherwise the
// system's default printer. When neither is possible, returns nullptr and says in `why`
// what the user can do. Needs a QGuiApplication (see HeadlessGuiApplication).
std::shared_ptr<Printer> open_report_printer(const std::string& pdf_path, std::string& why);

}  // namespace zef
