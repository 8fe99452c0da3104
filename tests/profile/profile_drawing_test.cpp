// The grade profiles as drawn: the lines, points and markers of the SVG against the values of
// the run, the PDF read back with the poppler tools, and the files of a whole run.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <map>

#include "driver/run_driver.h"
#include "export/profile_export.h"
#include "print/profile_drawing.h"
#include "results/case_results.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"

namespace {

const QString kProject = QStringLiteral(ZEF_SOURCE_DIR "/tests/data/golden/tree_devices.dat");

// The profiles of every case a run hands over, with the files of the export beside them.
class Recorder : public zef::ResultsObserver {
public:
    explicit Recorder(zef::ResultsObserver* also = nullptr) : also_(also) {}
    std::map<int32_t, std::vector<zef::GradeProfile>> by_period;
    void case_done(const zef::Run& run, const zef::CaseResults& results) override {
        by_period[results.period] = zef::grade_profiles(run, results);
        if (also_) also_->case_done(run, results);
    }

private:
    zef::ResultsObserver* also_;
};

struct Polyline {
    QString stroke;
    std::vector<QPointF> points;
};

struct SvgContent {
    std::vector<Polyline> polylines;
    int filled_shapes = 0;  // closed shapes with a fill: the device markers
    QStringList texts;
    QString title;
};

// The polylines with the stroke of their group, the filled shapes and the texts.
SvgContent read_svg(const QByteArray& svg) {
    SvgContent c;
    QXmlStreamReader xml(svg);
    QStringList strokes{"none"}, fills{"none"};
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) {
            strokes.removeLast();
            fills.removeLast();
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("g")) {
            strokes << (a.hasAttribute("stroke") ? a.value("stroke").toString() : strokes.last());
            fills << (a.hasAttribute("fill") ? a.value("fill").toString() : fills.last());
        } else if (xml.name() == QLatin1String("polyline")) {
            Polyline line{strokes.last(), {}};
            for (const QString& pair : a.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
                const QStringList xy = pair.split(',');
                line.points.emplace_back(xy[0].toDouble(), xy[1].toDouble());
            }
            c.polylines.push_back(line);
        } else if (xml.name() == QLatin1String("polygon") || xml.name() == QLatin1String("path")) {
            const QString fill = a.hasAttribute("fill") ? a.value("fill").toString() : fills.last();
            if (fill != QLatin1String("none")) ++c.filled_shapes;
        } else if (xml.name() == QLatin1String("text")) {
            c.texts << xml.readElementText();
        } else if (xml.name() == QLatin1String("title")) {
            c.title = xml.readElementText();
        }
    }
    return c;
}

QString pdf_text(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression("\\s"));
}

}  // namespace

class ProfileDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QTemporaryDir* dir = new QTemporaryDir;
        dir_.reset(dir);
        QVERIFY(dir->isValid());
        // A small project with a pump, two valves and three open paths; diameters designed.
        zef::testing::TestRun t;
        zef::ProfileExport files(dir->filePath("profiles").toStdString(), zef::render_profile);
        Recorder recorder(&files);
        t.st.data_file_path = kProject.toStdString();
        t.run.report.path = dir->filePath("report.txt").toStdString();
        zef::RunSettings settings;
        settings.results = &recorder;
        QCOMPARE(zef::run_calculation(t.run, settings), zef::RunOutcome::Completed);
        QVERIFY(files.errors().empty());
        profiles_ = recorder.by_period;
        written_ = files.written().size();
    }

    // One SVG and one PDF per loop and period, named by both.
    void filesOfTheRun() {
        QCOMPARE(profiles_.size(), size_t{3});
        QCOMPARE(written_, size_t{3 * 3 * 2});
        for (int period = 1; period <= 3; ++period)
            for (int loop = 1; loop <= 3; ++loop)
                for (const char* ext : {"svg", "pdf"}) {
                    const QString name = QString("profiles/period%1-loop%2.%3").arg(period).arg(loop).arg(ext);
                    QVERIFY2(QFileInfo(dir_->filePath(name)).size() > 1000, qPrintable(name));
                }
    }

    // One line per quantity: the ground through the nodes, the grade and the static level
    // through the corners of their lines (with their steps), at the distances and levels of
    // the profile; a marker per device; the names under the points.
    void svgLinesPointsAndMarkers() {
        for (const zef::GradeProfile& profile : profiles_.at(1)) {
            const QString name = QString("profiles/period1-loop%1.svg").arg(profile.loop);
            const SvgContent svg = read_svg(zef::testing::read_bytes(dir_->filePath(name)));
            QCOMPARE(svg.title, zef::profile_title(profile));

            std::vector<zef::LinePoint> ground;
            for (const zef::ProfilePoint& p : profile.points) ground.push_back({p.distance, p.ground});
            const std::pair<QColor, const std::vector<zef::LinePoint>*> quantities[] = {
                {zef::kGradeColour, &profile.grade_line},
                {zef::kGroundColour, &ground},
                {zef::kStaticColour, &profile.static_line}};
            std::vector<std::pair<double, double>> level_and_y, distance_and_x;
            for (const auto& [colour, corners] : quantities) {
                std::vector<const Polyline*> lines;
                for (const Polyline& l : svg.polylines)
                    if (l.stroke == colour.name()) lines.push_back(&l);
                QCOMPARE(lines.size(), size_t{1});
                QCOMPARE(lines[0]->points.size(), corners->size());
                for (size_t k = 0; k < corners->size(); ++k) {
                    level_and_y.emplace_back((*corners)[k].level, lines[0]->points[k].y());
                    distance_and_x.emplace_back((*corners)[k].distance, lines[0]->points[k].x());
                }
            }
            // One linear scale across for the distance and one up for all three lines.
            for (auto* pairs : {&distance_and_x, &level_and_y}) {
                const auto [lo, hi] = std::minmax_element(pairs->begin(), pairs->end());
                const double scale = (hi->second - lo->second) / (hi->first - lo->first);
                QVERIFY(pairs == &distance_and_x ? scale > 0 : scale < 0);  // higher levels further up
                for (const auto& [value, at] : *pairs)
                    QVERIFY2(std::fabs(lo->second + (value - lo->first) * scale - at) < 0.01,
                             qPrintable(QString("%1 at %2").arg(value).arg(at)));
            }

            QCOMPARE(svg.filled_shapes, static_cast<int>(profile.devices.size()));
            for (const zef::ProfilePoint& p : profile.points)
                QVERIFY2(svg.texts.contains(QString::fromStdString(p.name)), p.name.c_str());
        }
        // Loop 1 carries the pump, loops 2 and 3 a valve each.
        for (const zef::GradeProfile& profile : profiles_.at(1)) QCOMPARE(profile.devices.size(), size_t{1});
    }

    // No device label lies on a line, a marker or another label, and each stays on the canvas:
    // the profiles of the project above and of the sample (its valve at node 14 on a step).
    void deviceLabelsClearOfTheLines() {
        std::map<int32_t, std::vector<zef::GradeProfile>> sample;
        run_profiles(ZEF_SOURCE_DIR "/examples/RAV.DAT", sample);
        if (QTest::currentTestFailed()) return;
        int labels = 0;
        for (const auto* by_period : {&profiles_, &sample})
            for (const auto& [period, profiles] : *by_period)
                for (const zef::GradeProfile& profile : profiles) {
                    const zef::ProfileLayout layout = zef::layout_profile(profile);
                    QCOMPARE(layout.device_labels.size(), profile.devices.size());
                    const QString where = QString("period %1 loop %2").arg(period).arg(profile.loop);
                    for (size_t k = 0; k < layout.device_labels.size(); ++k, ++labels) {
                        const QRectF box = layout.device_labels[k];
                        QVERIFY2(QRectF(QPointF(0, 0), zef::kProfileCanvas).contains(box), qPrintable(where));
                        // Every line, followed in steps of a quarter unit, keeps a unit away.
                        for (const QPolygonF* line : {&layout.grade, &layout.static_level, &layout.ground})
                            for (qsizetype n = 1; n < line->size(); ++n) {
                                const QPointF a = (*line)[n - 1], b = (*line)[n];
                                const int steps = static_cast<int>(QLineF(a, b).length() * 4) + 1;
                                for (int m = 0; m <= steps; ++m)
                                    QVERIFY2(!box.adjusted(-1, -1, 1, 1).contains(a + (b - a) * m / steps),
                                             qPrintable(where + ": " + layout.device_texts[k]));
                            }
                        for (size_t other = 0; other < layout.device_labels.size(); ++other) {
                            QVERIFY(!box.contains(layout.device_marks[other]));
                            if (other != k) QVERIFY(!box.intersects(layout.device_labels[other]));
                        }
                    }
                }
        QVERIFY(labels >= 3 * 3 + 4);  // three devices in three periods, one in four
    }

    // The PDF: one A4 landscape page whose text holds the title, the names and the devices.
    void pdfReadsBack() {
        const QString pdf = dir_->filePath("profiles/period2-loop1.pdf");
        QProcess info;
        info.start("pdfinfo", {pdf});
        info.waitForFinished(30000);
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(out.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(out));
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts \\(A4\\)").match(out);
        QVERIFY2(size.hasMatch() && size.captured(1).toDouble() > size.captured(2).toDouble(), qPrintable(out));
        const QString text = pdf_text(pdf);
        for (const QString& part : {QString("動水勾配線図"), QString("北山地区畑地かんがい"), QString("代かき１日目"),
                                    QString("管網NO1"), QString("水源"), QString("ポンプ+")})
            QVERIFY2(text.contains(part), qPrintable(part + " not in " + text));
    }

    // Texts of the data file stay text: markup and quotes in the project, period and node names
    // are written into the SVG as text (a well-formed document whose title is the whole title),
    // a control character as its picture; a long project name is cut in the middle so that the
    // line still names the period and the loop, a long node name likewise, and every word of the
    // PDF is on its page.
    void dataTextsStayText() {
        std::map<int32_t, std::vector<zef::GradeProfile>> by_period;
        run_profiles(ZEF_SOURCE_DIR "/tests/data/markup_texts.dat", by_period);
        if (QTest::currentTestFailed()) return;
        std::vector<zef::GradeProfile> profiles = by_period.at(1);
        QCOMPARE(profiles.size(), size_t{8});
        zef::GradeProfile with_control = profiles[0];
        with_control.project = "南原\x01地区\x7f";
        profiles.push_back(with_control);
        int elided_names = 0;
        for (const zef::GradeProfile& profile : profiles) {
            const QString where = QString("loop %1").arg(profile.loop);
            const QByteArray document = zef::profile_svg(profile);
            QXmlStreamReader check(document);
            while (!check.atEnd()) check.readNext();
            QVERIFY2(!check.hasError(), qPrintable(where + ": " + check.errorString()));
            const SvgContent svg = read_svg(document);
            QCOMPARE(svg.title, zef::profile_title(profile));
            const QString texts = svg.texts.join("");
            if (&profile == &profiles.back()) {
                QCOMPARE(svg.title, QString("動水勾配線図　南原␁地区␡　") +
                                        QString::fromStdString(profile.period_name) + "　管網 NO1");
                QVERIFY2(texts.contains("事業名 : 南原␁地区␡　　"), qPrintable(texts));
                continue;
            }
            QVERIFY(
                svg.title.contains("<img src=x onerror=window.zefInjected=1>南原地区用水管路</title></text>\"引用\""));
            QVERIFY2(texts.contains("事業名 : <img src=x onerror="), qPrintable(texts));
            QVERIFY2(texts.contains("…") &&
                         texts.contains("　　<img src=x onerror=\"window.zefInjected=2\">普通期　　管網 NO" +
                                        QString::number(profile.loop)),
                     qPrintable(texts));
            for (const zef::ProfilePoint& p : profile.points) {
                const QString name = QString::fromStdString(p.name);
                if (texts.contains(name)) continue;
                // Cut in the middle: its start and its end are there.
                const bool cut = std::any_of(svg.texts.begin(), svg.texts.end(), [&](const QString& t) {
                    const QStringList ends = t.split("…");
                    return ends.size() == 2 && !ends[0].isEmpty() && !ends[1].isEmpty() && name.startsWith(ends[0]) &&
                           name.endsWith(ends[1]);
                });
                QVERIFY2(cut, qPrintable(where + ": " + name));
                ++elided_names;
            }

            const QString pdf = dir_->filePath(QString("markup-loop%1.pdf").arg(profile.loop));
            QVERIFY(zef::testing::write_bytes(pdf, zef::profile_pdf(profile)));
            QProcess boxes;
            boxes.start("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"});
            boxes.waitForFinished(30000);
            const QString out = QString::fromUtf8(boxes.readAllStandardOutput());
            const QRegularExpressionMatch page = QRegularExpression("<page width=\"([0-9.]+)\"").match(out);
            QVERIFY(page.hasMatch());
            int words = 0;
            for (auto m =
                     QRegularExpression("<word xMin=\"([-0-9.]+)\" yMin=\"[-0-9.]+\" xMax=\"([-0-9.]+)\"[^>]*>([^<]*)")
                         .globalMatch(out);
                 m.hasNext(); ++words) {
                const QRegularExpressionMatch w = m.next();
                QVERIFY2(w.captured(1).toDouble() >= 0 && w.captured(2).toDouble() <= page.captured(1).toDouble(),
                         qPrintable(where + ": " + w.captured(0)));
            }
            QVERIFY(words > 20);
        }
        QVERIFY(elided_names > 0);  // the long name, and the one of <img ...>, upright in loop 4
    }

    // A folder that cannot be made: every case says so once, and nothing is drawn.
    void folderThatCannotBeMade() {
        QVERIFY(zef::testing::write_bytes(dir_->filePath("plain-file"), "x"));
        zef::testing::TestRun t;
        zef::ProfileExport files(dir_->filePath("plain-file/profiles").toStdString(), zef::render_profile);
        t.st.data_file_path = kProject.toStdString();
        t.run.report.path = dir_->filePath("report2.txt").toStdString();
        zef::RunSettings settings;
        settings.exports.push_back(&files);
        QCOMPARE(zef::run_calculation(t.run, settings), zef::RunOutcome::Completed);
        QCOMPARE(files.errors().size(), size_t{1});
        QVERIFY2(files.errors()[0].starts_with("出力先のフォルダを作れません: "), files.errors()[0].c_str());
        QVERIFY(files.written().empty());
    }

private:
    // The profiles of a run of `data` (its report in the test's folder), by period.
    void run_profiles(const char* data, std::map<int32_t, std::vector<zef::GradeProfile>>& by_period) {
        zef::testing::TestRun t;
        Recorder recorder;
        t.st.data_file_path = data;
        t.run.report.path = dir_->filePath("other-report.txt").toStdString();
        zef::RunSettings settings;
        settings.results = &recorder;
        QCOMPARE(zef::run_calculation(t.run, settings), zef::RunOutcome::Completed);
        by_period = recorder.by_period;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::map<int32_t, std::vector<zef::GradeProfile>> profiles_;
    size_t written_ = 0;
};

QTEST_MAIN(ProfileDrawingTest)
#include "profile_drawing_test.moc"
