// The printer target: lines, sheets and columns of a PDF written by the printing library,
// and whole runs of the terminal program into a PDF. The PDFs are read back with the
// poppler tools.
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

#include "print/page_printer.h"
#include "support/qt_test_support.h"

namespace {

struct Output {
    int status = -1;
    QString out;
};

// `input`: the answers on standard input.
Output run_program(const QString& program, const QStringList& args, const QString& folder = QString(),
                   const QByteArray& input = QByteArray()) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    Output r;
    if (!p.waitForStarted(10000)) {
        r.out = program + " did not start: " + p.errorString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

int page_count(const QString& pdf) {
    const Output info = run_program("pdfinfo", {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression("^Pages:\\s+(\\d+)$", QRegularExpression::MultilineOption).match(info.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page (0: all pages) in the order it was drawn.
QString page_text(const QString& pdf, int page = 0) {
    QStringList args = {"-raw", "-enc", "UTF-8"};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run_program("pdftotext", args << pdf << "-").out;
}

struct Word {
    int page;
    double x_min, x_max, y_min;
    QString text;
};

// Every word of the PDF with its box, in points from the top left of its page.
std::vector<Word> words(const QString& pdf, double* page_width = nullptr) {
    QXmlStreamReader xml(run_program("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"}).out);
    std::vector<Word> result;
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            ++page;
            if (page_width) *page_width = a.value("width").toDouble();
        } else if (xml.name() == QLatin1String("word")) {
            Word w{page, a.value("xMin").toDouble(), a.value("xMax").toDouble(), a.value("yMin").toDouble(), {}};
            w.text = xml.readElementText();
            result.push_back(w);
        }
    }
    return result;
}

const Word* find_word(const std::vector<Word>& all, const QString& text, int nth = 0) {
    for (const Word& w : all)
        if (w.text == text && nth-- == 0) return &w;
    return nullptr;
}

// The text without any white space, full-width spaces included.
QString squeezed(const QString& text) {
    QString s;
    for (QChar c : text)
        if (!c.isSpace()) s += c;
    return s;
}

}  // namespace

class PagePrinterTest : public QObject {
    Q_OBJECT

private slots:
    void linesSheetsAndColumns() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("print.pdf");
        std::string why;
        std::shared_ptr<zef::Printer> printer = zef::open_report_printer(pdf.toStdString(), why);
        QVERIFY2(printer, why.c_str());
        printer->new_page();  // before the first line: no empty sheet
        printer->set_font("ＭＳ 明朝", 12);
        printer->set_orientation(zef::Printer::kLandscape);
        // Sheet 1: a title, a line as wide as the widest report, columns after full-width text.
        printer->print_line("          ********* 水　理　計　算　書 **********    事業名  :  南原地区");
        printer->print_line("");
        printer->print_line("L" + std::string(130, ' ') + "R");
        printer->print_line("ABCD  mark");
        printer->print_line("ＡＢ  mark");
        printer->print_line("　　  mark");
        printer->print_line("ｶﾅ12  mark");
        // Wider than the sheet (163 columns): narrowed across, every character on the sheet.
        std::string wide = "W" + std::string(60, ' ');
        for (int k = 0; k < 50; ++k) wide += "字";
        printer->print_line(wide + " E");
        printer->new_page();
        printer->print_line("second");
        printer->new_page();
        printer->new_page();  // sheet 3 stays empty
        // Sheets 4 and on: more lines than a sheet holds go on to the next sheets.
        for (int i = 1; i <= 100; ++i) printer->print_line("line" + std::to_string(i));
        printer->new_page();  // right before the end: no empty sheet
        printer->end_document();

        const Output info = run_program("pdfinfo", {pdf});
        QVERIFY2(info.status == 0, qPrintable(info.out));
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts \\(A4\\)").match(info.out);
        QVERIFY2(size.hasMatch(), qPrintable(info.out));
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());  // landscape

        // The font is embedded, so the text can be searched and copied.
        const Output fonts = run_program("pdffonts", {pdf});
        const QStringList font_lines = fonts.out.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(!font_lines.isEmpty(), qPrintable(fonts.out));
        for (const QString& line : font_lines) {
            QVERIFY2(line.contains("Mincho"), qPrintable(line));
            // Embedded, and mapped to Unicode.
            QVERIFY2(QRegularExpression("\\s+yes\\s+(yes|no)\\s+yes\\s+").match(line).hasMatch(), qPrintable(line));
        }

        const QStringList first = page_text(pdf, 1).split('\n');
        // Runs of spaces come back as one space.
        QCOMPARE(first.value(0),
                 QString("********* 水　理　計　算　書 **********    事業名  :  南原地区").simplified());
        QCOMPARE(squeezed(page_text(pdf, 2)), QString("second"));
        QCOMPARE(squeezed(page_text(pdf, 3)), QString());

        // All 100 lines in order, each sheet holding at least the 44 lines of a report page.
        const int per_sheet = page_text(pdf, 4).count(QRegularExpression("line\\d+"));
        QVERIFY2(per_sheet >= 44, qPrintable(QString::number(per_sheet)));
        const int sheets = 3 + (100 + per_sheet - 1) / per_sheet;
        QCOMPARE(page_count(pdf), sheets);
        QString expected;
        for (int i = 1; i <= 100; ++i) expected += "line" + QString::number(i);
        QString numbered;
        for (int p = 4; p <= sheets; ++p) numbered += squeezed(page_text(pdf, p));
        QCOMPARE(numbered, expected);

        // Columns: a full-width character takes two half-width columns, on the sheet too.
        double page_width = 0;
        const std::vector<Word> all = words(pdf, &page_width);
        const Word* left = find_word(all, "L");
        const Word* right = find_word(all, "R");
        QVERIFY(left && right);
        const double column = (right->x_min - left->x_min) / 131;
        QCOMPARE(std::round(column * 100) / 100, 6.0);  // half of 12 points
        QVERIFY(left->x_min > 0);
        QVERIFY(right->x_max < page_width);  // column 132 is on the sheet
        // The wide line begins where the others do and ends within the right margin.
        const Word* wide_start = find_word(all, "W");
        const Word* wide_end = find_word(all, "E");
        QVERIFY(wide_start && wide_end);
        QVERIFY(std::abs(wide_start->x_min - left->x_min) < 0.01);
        QVERIFY2(
            wide_end->x_min > right->x_min && wide_end->x_max <= page_width - left->x_min + 0.01,
            qPrintable(QString("%1..%2 on a sheet of %3").arg(wide_end->x_min).arg(wide_end->x_max).arg(page_width)));
        const Word* above = find_word(all, "mark", 0);
        QVERIFY(above);
        for (int nth = 1; nth <= 3; ++nth) {
            const Word* below = find_word(all, "mark", nth);
            QVERIFY(below);
            QVERIFY(below->y_min > above->y_min);
            QVERIFY2(std::abs(below->x_min - above->x_min) < 0.01,
                     qPrintable(QString("line %1: %2 against %3").arg(nth).arg(below->x_min).arg(above->x_min)));
        }
    }

    void pdfThatCannotBeWritten() {
        std::string why;
        QVERIFY(!zef::open_report_printer("/nonexistent-folder/x.pdf", why));
        QVERIFY2(why.find("/nonexistent-folder/x.pdf") != std::string::npos, why.c_str());
    }

    // The terminal program prints a report meant for the printer into a PDF: the same text as
    // the report file of the same project.
    // The printed report holds the text of the report file: of the sample, and of a project
    // whose texts hold markup, formulas, quotes and a long title (printed as they are written).
    void terminalRunIntoPdf_data() {
        QTest::addColumn<QString>("project");
        QTest::newRow("sample") << QString(ZEF_SOURCE_DIR "/examples/RAV.DAT");
        QTest::newRow("markup texts") << QString(ZEF_SOURCE_DIR "/tests/data/markup_texts.dat");
    }

    void terminalRunIntoPdf() {
        QFETCH(QString, project);
        QTemporaryDir dir;
        QVERIFY(zef::testing::write_bytes(dir.filePath("P.DAT"), zef::testing::sample_project(2, 1, project)));
        QVERIFY(zef::testing::write_bytes(dir.filePath("F.DAT"), zef::testing::sample_project(1, 1, project)));
        const Output printed = run_program(ZEF_BINARY, {"--yes", "--pdf", "report.pdf", "P.DAT"}, dir.path());
        QVERIFY2(printed.status == 0, qPrintable(printed.out.right(500)));
        QVERIFY(!QFile::exists(dir.filePath("出力結果.txt")));
        QVERIFY(page_count(dir.filePath("report.pdf")) >= 1);
        const Output filed = run_program(
            ZEF_BINARY, {"--yes", "--report-encoding", "utf-8", "--output", "report.txt", "F.DAT"}, dir.path());
        QCOMPARE(filed.status, 0);
        QCOMPARE(squeezed(page_text(dir.filePath("report.pdf"))),
                 squeezed(QString::fromUtf8(zef::testing::read_bytes(dir.filePath("report.txt")))));
    }

    // Every report line is printed whole: the page numbers at column 128 after full-width
    // text and a project name of 36 characters, which make lines wider than the sheet.
    void terminalRunKeepsEveryLineWhole() {
        const QByteArray name = "南原地区農業用水再編対策事業第二工区幹線及び支線用水管路改修計画書原案一";
        QCOMPARE(QString::fromUtf8(name).size(), 36);
        QTemporaryDir dir;
        for (int target : {1, 2}) {
            QByteArray project = zef::testing::sample_project(target, 3);
            QVERIFY(project.contains("\n南原地区用水管路\n"));
            project.replace("\n南原地区用水管路\n", "\n" + name + "\n");
            QVERIFY(zef::testing::write_bytes(dir.filePath(QString("P%1.DAT").arg(target)), project));
        }
        const Output printed = run_program(ZEF_BINARY, {"--yes", "--pdf", "report.pdf", "P2.DAT"}, dir.path());
        QVERIFY2(printed.status == 0, qPrintable(printed.out.right(500)));
        const Output filed = run_program(
            ZEF_BINARY, {"--yes", "--report-encoding", "utf-8", "--output", "report.txt", "P1.DAT"}, dir.path());
        QCOMPARE(filed.status, 0);
        // Line by line, blanks aside (the PDF's text has no runs of spaces).
        const auto lines = [](const QString& text) {
            QStringList out;
            for (const QString& line : text.split(QRegularExpression("\r?\n")))
                if (!squeezed(line).isEmpty()) out << squeezed(line);
            return out;
        };
        const QStringList expected = lines(QString::fromUtf8(zef::testing::read_bytes(dir.filePath("report.txt"))));
        QVERIFY(expected.filter(QRegularExpression("事業名:" + QString::fromUtf8(name) + "P2$")).size() >= 4);
        const QStringList printed_lines = lines(page_text(dir.filePath("report.pdf")));
        QCOMPARE(printed_lines.size(), expected.size());
        for (qsizetype k = 0; k < expected.size(); ++k) QCOMPARE(printed_lines[k], expected[k]);
    }

    // A PDF that cannot be written completely fails the run, naming the file and the reason;
    // there is no end message.
    void terminalRunIntoUnwritablePdf() {
        QTemporaryDir dir;
        QVERIFY(zef::testing::write_bytes(dir.filePath("P.DAT"), zef::testing::sample_project(2)));
        const Output r = run_program(ZEF_BINARY, {"--yes", "--pdf", "/dev/full", "P.DAT"}, dir.path());
        QCOMPARE(r.status, 1);
        const QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.last(), QString("エラーが起こったため水理計算を終了します。 [ＯＫ]"));
        QVERIFY2(lines[lines.size() - 2].contains("PDF ファイル「/dev/full」に書き込めません: " +
                                                  QString("ディスクの空き容量が足りません")),
                 qPrintable(lines[lines.size() - 2]));
        QVERIFY(!lines.contains("水理計算を終了します。 [ＯＫ]"));
    }

    // A run declined after printing has begun leaves the PDF asked for as it was and keeps
    // what was printed beside it; a run declined before anything was printed writes no PDF.
    void declinedRunKeepsThePreviousPdf() {
        QTemporaryDir dir;
        QVERIFY(zef::testing::write_bytes(dir.filePath("P.DAT"), zef::testing::sample_project(2)));
        QVERIFY(zef::testing::write_bytes(dir.filePath("whole.pdf"), ""));
        QCOMPARE(run_program(ZEF_BINARY, {"--yes", "--pdf", "whole.pdf", "P.DAT"}, dir.path()).status, 0);
        QVERIFY(zef::testing::write_bytes(dir.filePath("report.pdf"), "previous"));
        const Output late = run_program(ZEF_BINARY, {"--pdf", "report.pdf", "P.DAT"}, dir.path(),
                                        QByteArray("y\n").repeated(20) + "n\n");
        QCOMPARE(late.status, 3);
        QCOMPARE(zef::testing::read_bytes(dir.filePath("report.pdf")), QByteArray("previous"));
        QVERIFY2(late.out.contains(
                     "途中までの印刷結果は「report（中断）.pdf」に残しました（「report.pdf」は前回のままです）"),
                 qPrintable(late.out.right(300)));
        const QString kept = dir.filePath("report（中断）.pdf");
        const int pages = page_count(kept);
        QVERIFY2(pages >= 2 && pages < page_count(dir.filePath("whole.pdf")), qPrintable(QString::number(pages)));
        for (int page = 1; page < pages; ++page)
            QCOMPARE(page_text(kept, page), page_text(dir.filePath("whole.pdf"), page));

        const Output early = run_program(ZEF_BINARY, {"--pdf", "new.pdf", "P.DAT"}, dir.path());
        QCOMPARE(early.status, 3);
        QVERIFY(!QFile::exists(dir.filePath("new.pdf")));
        QVERIFY(!QFile::exists(dir.filePath("new（中断）.pdf")));
    }

    void terminalRunWithoutPrinter() {
        if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("this host has a default printer");
        QTemporaryDir dir;
        QVERIFY(zef::testing::write_bytes(dir.filePath("P.DAT"), zef::testing::sample_project(2)));
        const Output r = run_program(ZEF_BINARY, {"--yes", "P.DAT"}, dir.path());
        QCOMPARE(r.status, 1);
        const QStringList lines = r.out.split('\n');
        const qsizetype cause = lines.indexOf(QRegularExpression("^エラー内容: .*"));
        QVERIFY2(cause >= 0, qPrintable(r.out));
        QVERIFY2(lines[cause].contains("--pdf"), qPrintable(lines[cause]));
        QVERIFY(!QFile::exists(dir.filePath("出力結果.txt")));
    }
};

QTEST_MAIN(PagePrinterTest)
#include "page_printer_test.moc"
