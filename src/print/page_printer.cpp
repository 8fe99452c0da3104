#include "print/page_printer.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "io/system_reason.h"
#include "print/report_fonts.h"
#include "state/run_failure.h"

namespace zef {

PagePrinter::PagePrinter(std::unique_ptr<QPrinter> printer, std::string pdf_path,
                         std::unique_ptr<QTemporaryFile> pdf_draft, bool pdf_made_empty)
    : printer_(std::move(printer)),
      pdf_path_(std::move(pdf_path)),
      pdf_draft_(std::move(pdf_draft)),
      pdf_made_empty_(pdf_made_empty),
      font_(column_font(kDesignMincho, 12)) {}

PagePrinter::~PagePrinter() {
    if (started_ && !ended_) painter_.end();
}

void PagePrinter::set_font(const std::string& name, double points) {
    font_ = column_font(QString::fromStdString(name), points);
}

void PagePrinter::set_orientation(int16_t orientation) { orientation_ = orientation; }

void PagePrinter::begin_document() {
    printer_->setPageSize(QPageSize(QPageSize::A4));
    printer_->setPageOrientation(orientation_ == kPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    // A printer that cannot print this close to the edge keeps its own minimum margins;
    // the scale below still fits a whole line.
    printer_->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    if (!painter_.begin(printer_.get())) {
        const QString file = printer_->outputFileName();
        throw RunFailure(file.isEmpty() ? "プリンタ「" + printer_->printerName().toStdString() + "」に印刷できません"
                                        : "PDF ファイル「" + file.toStdString() + "」を書けません");
    }
    started_ = true;
    painter_.setFont(font_);
    metrics_.emplace(painter_.font(), printer_.get());
    const QRectF page = printer_->pageLayout().paintRectPixels(printer_->resolution());
    const double line_width = metrics_->horizontalAdvance(QString(kLineColumns, QLatin1Char('0')));
    const double scale = std::min(1.0, page.width() / line_width);
    painter_.scale(scale, scale);
    // One em per line, as the design font's ascent and descent add up: a sheet then holds the
    // 44 lines of a report page. The fallback font reserves more room below the baseline for
    // Latin descenders, which at most touch the line below.
    pitch_ = font_.pointSizeF() * printer_->resolution() / 72.0;
    ascent_ = std::min(metrics_->ascent(), pitch_);
    height_ = page.height() / scale;
    width_ = page.width() / scale;
    y_ = 0;
}

void PagePrinter::next_sheet() {
    printer_->newPage();
    y_ = 0;
}

void PagePrinter::print_line(const std::string& text) {
    if (!started_) begin_document();
    for (; pending_breaks_ > 0; --pending_breaks_) next_sheet();
    if (y_ > 0 && y_ + pitch_ > height_) next_sheet();
    if (!text.empty()) {
        const QString line = QString::fromStdString(text);
        // A line of more columns than the sheet holds (full-width characters before a page
        // number at column 128, a long project name) is narrowed across to the sheet's width;
        // its height and every other line stay as they are.
        const double width = metrics_->horizontalAdvance(line);
        const bool narrowed = width > width_;
        if (narrowed) {
            painter_.save();
            painter_.scale(width_ / width, 1);
        }
        painter_.drawText(QPointF(0, y_ + ascent_), line);
        if (narrowed) painter_.restore();
    }
    y_ += pitch_;
}

void PagePrinter::new_page() {
    if (started_) ++pending_breaks_;
}

void PagePrinter::end_document() {
    if (ended_) return;
    // A PDF is written even when nothing was printed, so the file asked for exists.
    if (!started_ && printer_->outputFormat() == QPrinter::PdfFormat) begin_document();
    ended_ = true;
    if (started_ && !painter_.end())
        throw RunFailure("印刷を終えられません（" + printer_->outputFileName().toStdString() + "）");
    if (!pdf_path_.empty()) copy_draft_to_pdf();
}

bool PagePrinter::end_unfinished_document(const std::string& kept_path) {
    if (pdf_path_.empty()) {
        end_document();  // the printer prints what it was given
        return false;
    }
    // The PDF asked for stays as it was; one that the opening made empty goes again.
    std::error_code ec;
    if (pdf_made_empty_ && std::filesystem::is_regular_file(pdf_path_, ec) &&
        std::filesystem::file_size(pdf_path_, ec) == 0)
        std::filesystem::remove(pdf_path_, ec);
    if (started_ && !kept_path.empty()) {
        pdf_path_ = kept_path;
        end_document();
        return true;
    }
    ended_ = true;
    if (started_) painter_.end();
    return false;
}

// The PDF is drawn into a draft file, whose writes the print engine does not check, and
// copied to the file asked for with every write checked. A draft without the PDF's end
// mark was cut short (its folder full).
void PagePrinter::copy_draft_to_pdf() {
    const std::string fail_text = "PDF ファイル「" + pdf_path_ + "」に書き込めません: ";
    QFile draft(printer_->outputFileName());
    if (!draft.open(QIODevice::ReadOnly)) throw RunFailure(fail_text + draft.errorString().toStdString());
    const QByteArray bytes = draft.readAll();
    if (!bytes.trimmed().endsWith("%%EOF"))
        throw RunFailure(fail_text + "一時ファイル「" + draft.fileName().toStdString() +
                         "」を書き終えられませんでした");
    std::FILE* out = std::fopen(pdf_path_.c_str(), "wb");
    if (!out) throw RunFailure(fail_text + system_reason(errno));
    const size_t size = static_cast<size_t>(bytes.size());
    int err = 0;
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, out) != size || std::fflush(out) != 0) err = errno ? errno : EIO;
    if (std::fclose(out) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) throw RunFailure(fail_text + system_reason(err));
}

std::string PagePrinter::printer_name() const {
    return pdf_path_.empty() ? printer_->printerName().toStdString() : std::string();
}

std::shared_ptr<Printer> open_report_printer(const std::string& pdf_path, std::string& why) {
    if (pdf_path.empty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            why = "既定のプリンタがありません。PDF ファイルに印刷するには --pdf FILE を付けて起動してください";
            return nullptr;
        }
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer->setDocName(QStringLiteral("出力結果"));
        printer->setCreator(QStringLiteral("Zef"));
        return std::make_shared<PagePrinter>(std::move(printer));
    }
    // The file must be writable; it is not emptied yet, for it may turn out to be the data
    // file, which the run refuses to overwrite.
    std::error_code ec;
    const bool existed = std::filesystem::exists(pdf_path, ec);
    errno = 0;
    std::FILE* probe = std::fopen(pdf_path.c_str(), "ab");
    if (!probe) {
        why = "PDF ファイル「" + pdf_path + "」を作れません: " + system_reason(errno);
        return nullptr;
    }
    std::fclose(probe);
    auto draft = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/zef-report-XXXXXX.pdf"));
    if (!draft->open()) {
        why = "PDF の一時ファイルを作れません: " + draft->errorString().toStdString();
        return nullptr;
    }
    draft->close();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(draft->fileName());
    printer->setFontEmbeddingEnabled(true);
    printer->setDocName(QStringLiteral("出力結果"));
    printer->setCreator(QStringLiteral("Zef"));
    return std::make_shared<PagePrinter>(std::move(printer), pdf_path, std::move(draft), !existed);
}

}  // namespace zef
