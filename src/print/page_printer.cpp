#include "print/page_printer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "print/report_fonts.h"
#include "state/run_failure.h"

namespace zef {

PagePrinter::PagePrinter(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)), font_(column_font(kDesignMincho, 12)) {}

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
    const QFontMetricsF metrics(painter_.font(), printer_.get());
    const QRectF page = printer_->pageLayout().paintRectPixels(printer_->resolution());
    const double line_width = metrics.horizontalAdvance(QString(kLineColumns, QLatin1Char('0')));
    const double scale = std::min(1.0, page.width() / line_width);
    painter_.scale(scale, scale);
    // One em per line, as the design font's ascent and descent add up: a sheet then holds the
    // 44 lines of a report page. The fallback font reserves more room below the baseline for
    // Latin descenders, which at most touch the line below.
    pitch_ = font_.pointSizeF() * printer_->resolution() / 72.0;
    ascent_ = std::min(metrics.ascent(), pitch_);
    height_ = page.height() / scale;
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
    if (!text.empty()) painter_.drawText(QPointF(0, y_ + ascent_), QString::fromStdString(text));
    y_ += pitch_;
}

void PagePrinter::new_page() {
    if (started_) ++pending_breaks_;
}

void PagePrinter::end_document() {
    if (ended_) return;
    // A PDF is written even when nothing was printed, so the file asked for exists.
    if (!started_ && printer_->outputFormat() == QPrinter::PdfFormat) begin_document();
    if (started_ && !painter_.end())
        throw RunFailure("印刷を終えられません（" + printer_->outputFileName().toStdString() + "）");
    ended_ = true;
}

std::shared_ptr<Printer> open_report_printer(const std::string& pdf_path, std::string& why) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!pdf_path.empty()) {
        const QString path = QString::fromStdString(pdf_path);
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            why = "PDF ファイル「" + pdf_path + "」を作れません: " + probe.errorString().toStdString();
            return nullptr;
        }
        probe.close();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setFontEmbeddingEnabled(true);
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            why = "既定のプリンタがありません。PDF ファイルに印刷するには --pdf FILE を付けて起動してください";
            return nullptr;
        }
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    printer->setDocName(QStringLiteral("出力結果"));
    printer->setCreator(QStringLiteral("Zef"));
    return std::make_shared<PagePrinter>(std::move(printer));
}

}  // namespace zef
