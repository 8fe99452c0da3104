// The desktop front-end under the offscreen platform: the main window with its menus, the
// message dialog, the file-open dialog, the About box, and whole runs through the window.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "gui/about_box.h"
#include "gui/main_window.h"
#include "gui/message_dialog.h"
#include "gui/qt_translations.h"
#include "io/text_codec.h"
#include "support/qt_test_support.h"

using zef::testing::DialogAnswerer;

namespace {

QAction* action(QWidget& window, const char* name) { return window.findChild<QAction*>(name); }

QStringList item_texts(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    return texts;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Every test starts in its own folder; choosing a data file changes the current one.
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        QVERIFY(QDir::setCurrent(folder_->path()));
    }

    void windowLabelAndList() {
        zef::MainWindow w;
        w.show();
        QCOMPARE(w.objectName(), QString("mesoutfrm"));
        QCOMPARE(w.windowTitle(), QString("管路網水理計算プログラム"));
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.data_file_path(), std::string("RAV.DAT"));

        auto* label = w.findChild<QLabel*>("Label1");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("実行状況"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSizeF(), 11.25);
        const QString label_family = QFontInfo(label->font()).family();
        QVERIFY2(label_family == "ＭＳ Ｐゴシック" || label_family == "IPAGothic", qPrintable(label_family));

        auto* list = w.findChild<QListWidget*>("linelst");
        QVERIFY(list);
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->palette().color(QPalette::Base), QColor(0x44, 0x44, 0x44));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0xE0, 0xE0, 0xC0));
        QCOMPARE(list->font().pointSizeF(), 14.25);
        QVERIFY(label->geometry().bottom() < list->geometry().top());
    }

    // The echo lines line up only when a full-width character takes exactly two half-width
    // columns in the font the list really uses.
    void listFontKeepsColumns() {
        zef::MainWindow w;
        const QFont font = w.findChild<QListWidget*>("linelst")->font();
        const QFontInfo info(font);
        QVERIFY2(info.family() == "ＭＳ 明朝" || info.family() == "IPAMincho", qPrintable(info.family()));
        // Fontconfig calls a font with full- and half-width glyphs "dual", not fixed pitch:
        // the advances below are what counts.
        const QFontMetricsF m(font);
        const qreal column = m.horizontalAdvance(QChar('0'));
        QVERIFY(column > 0);
        for (QString half : {"a", "W", " ", ".", "ｼ", "ﾞ"}) QCOMPARE(m.horizontalAdvance(half), column);
        for (QString full : {"管", "　", "＝", "Ａ", "ｈ", "。", "ー"}) QCOMPARE(m.horizontalAdvance(full), 2 * column);
        // A line as the control parameters echo it: the values end under their labels.
        QCOMPARE(m.horizontalAdvance("    管    パ    流"), m.horizontalAdvance("　　 3    10     0"));
    }

    // Lines that arrive while the run computes (no event loop running) still show: the list
    // repaints now and then, keeps the newest 80 and scrolls to the newest.
    void progressShowsWhileLinesArrive() {
        zef::MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = w.findChild<QListWidget*>("linelst");
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        list->viewport()->installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 200; ++i) {
            w.append_progress_line(QString("line %1").arg(i));
            while (clock.elapsed() < i * 2) {}  // computing between lines, 0.4 s in all
        }
        QVERIFY2(counter.paints >= 5, qPrintable(QString::number(counter.paints)));
        QCOMPARE(list->count(), 80);
        QCOMPARE(list->item(0)->text(), QString("line 121"));
        w.show_progress();
        QCOMPARE(list->item(79)->text(), QString("line 200"));
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(79))));
    }

    void menusAndTheirStates() {
        zef::MainWindow w;
        const QList<QAction*> menus = w.menuBar()->actions();
        QCOMPARE(menus.size(), 3);
        struct Item {
            const char* name;
            QString text;  // empty for a separator
            bool visible;
            bool enabled;  // once shown: Qt reports a hidden action as disabled
        };
        const std::vector<std::pair<QString, std::vector<Item>>> expected = {
            {"ファイル",
             {{"fmenu_open", "ファイルを開く", true, true},
              {"fmenu_l1", "", true, true},
              {"fmenu_prset", "プリンタ設定", false, false},
              {"fmenu_l2", "", false, true},
              {"fmenu_exit", "管路網終了", true, true}}},
            {"実行", {{"emenu_start", "計算開始", true, true}, {"emenu_profiles", "動水勾配線図を出力", true, true}}},
            {"ヘルプ", {{"hmenu_l1", "", true, true}, {"hmenu_ver", "バージョン情報", true, true}}},
        };
        const char* menu_names[] = {"fmenu", "emenu", "hmenu"};
        for (size_t m = 0; m < expected.size(); ++m) {
            QCOMPARE(menus[m]->text(), expected[m].first);
            QCOMPARE(menus[m]->menu()->objectName(), QString(menu_names[m]));
            const QList<QAction*> items = menus[m]->menu()->actions();
            QCOMPARE(items.size(), static_cast<qsizetype>(expected[m].second.size()));
            for (qsizetype i = 0; i < items.size(); ++i) {
                const Item& e = expected[m].second[static_cast<size_t>(i)];
                QCOMPARE(items[i]->objectName(), QString(e.name));
                QCOMPARE(items[i]->isSeparator(), e.text.isEmpty());
                if (!e.text.isEmpty()) QCOMPARE(items[i]->text(), e.text);
                QCOMPARE(items[i]->isVisible(), e.visible);
                QVERIFY(!items[i]->isChecked());
                items[i]->setVisible(true);
                QVERIFY2(items[i]->isEnabled() == e.enabled, e.name);
            }
        }
    }

    void messageDialog_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button1");
        QTest::addColumn<QString>("button2");  // empty: hidden
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << 0 << "ＯＫ"
                            << ""
                            << "Button1" << 6;
        QTest::newRow("yes") << 4 << "はい"
                             << "いいえ"
                             << "Button1" << 6;
        QTest::newRow("no") << 4 << "はい"
                            << "いいえ"
                            << "Button2" << 7;
        QTest::newRow("other kind keeps the design") << 1 << "OK"
                                                     << "ｷｬﾝｾﾙ"
                                                     << "Button2" << 7;
    }

    void messageDialog() {
        QFETCH(int, kind);
        QFETCH(QString, button1);
        QFETCH(QString, button2);
        QFETCH(QString, click);
        QFETCH(int, answer);
        zef::MessageDialog dialog("処理を続行しますか。", static_cast<int16_t>(kind), "水理計算");
        QCOMPARE(dialog.objectName(), QString("msgboxw"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        auto* label = dialog.findChild<QLabel*>("Label");
        auto* b1 = dialog.findChild<QPushButton*>("Button1");
        auto* b2 = dialog.findChild<QPushButton*>("Button2");
        QVERIFY(label && b1 && b2);

        // What the open dialog shows is taken down first; the dialog is answered in any case.
        bool modal = false;
        bool b2_visible = false;
        bool open_after_escape = false;
        int buttons_left = 0, buttons_right = 0;
        QTimer::singleShot(0, [&] {
            modal = dialog.isModal() && QApplication::activeModalWidget() == &dialog;
            b2_visible = b2->isVisible();
            buttons_left = b1->geometry().left();
            buttons_right = b2_visible ? b2->geometry().right() : b1->geometry().right();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            open_after_escape = dialog.isVisible();
            (click == "Button1" ? b1 : b2)->click();
        });
        dialog.exec();
        QVERIFY(modal);
        QVERIFY(open_after_escape);  // Esc does not answer it
        QCOMPARE(dialog.answer(), answer);
        QCOMPARE(dialog.windowTitle(), QString("水理計算"));
        QCOMPARE(label->text(), QString("処理を続行しますか。"));
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QCOMPARE(b1->text(), button1);
        QCOMPARE(b2_visible, !button2.isEmpty());
        if (!button2.isEmpty()) QCOMPARE(b2->text(), button2);
        // The buttons stand centred under the text, alone or as a pair.
        QVERIFY2(std::abs((buttons_left + buttons_right) / 2 - dialog.rect().center().x()) <= 2,
                 qPrintable(QString("%1..%2 in %3").arg(buttons_left).arg(buttons_right).arg(dialog.width())));
    }

    void fileDialogCancelAndChoose() {
        zef::MainWindow w;
        w.show();
        auto* label = w.findChild<QLabel*>("Label1");
        QDir().mkdir("data");
        QVERIFY(zef::testing::write_bytes("data/RAV.DAT", zef::testing::sample_project(1)));
        const QString start = QDir::currentPath();
        const QString data_folder = QDir(start).absoluteFilePath("data");

        DialogAnswerer answerer;
        QString name;
        QStringList filters;
        QString selected_filter;
        answerer.other = [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            name = modal->objectName();
            if (dialog) {
                filters = dialog->nameFilters();
                selected_filter = dialog->selectedNameFilter();
            }
            static_cast<QDialog*>(modal)->reject();
        };
        action(w, "fmenu_open")->trigger();
        QCOMPARE(name, QString("CommonDialog1"));
        QCOMPARE(filters,
                 QStringList({"データ ファイル (*.dat)", "すべてのファイル (*.*)", "テキスト ファイル (*.txt)"}));
        QCOMPARE(selected_filter, QString("データ ファイル (*.dat)"));
        QCOMPARE(w.data_file_path(), std::string("RAV.DAT"));  // cancel changes nothing
        QCOMPARE(label->text(), QString("実行状況"));
        QCOMPARE(QDir::currentPath(), start);

        QString listed;
        answerer.other = [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            dialog->setDirectory(data_folder);
            // Under the data filter the folder shows the sample's upper-case RAV.DAT.
            auto* view = dialog->findChild<QAbstractItemView*>("listView");
            if (view && QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }))
                listed = view->model()->index(0, 0, view->rootIndex()).data().toString();
            // As the user types the name (selectFile leaves a focused name field alone).
            if (auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit")) name_field->setText("RAV.DAT");
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
            if (dialog->isVisible()) dialog->reject();
        };
        action(w, "fmenu_open")->trigger();
        QCOMPARE(listed, QString("RAV.DAT"));
        const QString chosen = data_folder + "/RAV.DAT";
        QCOMPARE(QString::fromStdString(w.data_file_path()), chosen);
        QCOMPARE(label->text(), "実行状況        " + chosen);
        QCOMPARE(QDir::currentPath(), data_folder);
    }

    // Whole runs through the window: 計算開始 with the dialogs answered as they open.
    void wholeRun_data() {
        QTest::addColumn<int>("target");           // 結果; 0: no data file at all
        QTest::addColumn<QStringList>("answers");  // buttons for the questions
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("last_dialog");
        QTest::addColumn<QString>("report");  // the file the report goes to, if any
        QTest::addColumn<QString>("detail");  // under the last dialog's message; %1 the folder
        QTest::newRow("completed") << 1 << QStringList() << 0 << "水理計算を終了します。"
                                   << "出力結果.txt"
                                   << "出力結果: %1/出力結果.txt";
        QTest::newRow("printer target into a PDF") << 2 << QStringList() << 0 << "水理計算を終了します。"
                                                   << "report.pdf"
                                                   << "印刷先: %1/report.pdf";
        QTest::newRow("declined") << 1 << QStringList({"Button2"}) << 3 << "処理を続行しますか。"
                                  << ""
                                  << "";
        // The cause, the list's last line, also under the failure message.
        QTest::newRow("missing data file") << 0 << QStringList() << 1 << "エラーが起こったため水理計算を終了します。"
                                           << ""
                                           << "エラー内容: ";
    }

    void wholeRun() {
        QFETCH(int, target);
        QFETCH(QStringList, answers);
        QFETCH(int, status);
        QFETCH(QString, last_dialog);
        QFETCH(QString, report);
        QFETCH(QString, detail);
        if (target) QVERIFY(zef::testing::write_bytes("RAV.DAT", zef::testing::sample_project(target)));
        const QString pdf = QDir::current().absoluteFilePath("report.pdf");
        zef::MainWindow w(pdf.toStdString());
        w.show();
        QSignalSpy finished(&w, &zef::MainWindow::runFinished);
        DialogAnswerer answerer;
        answerer.script.assign(answers.begin(), answers.end());
        action(w, "emenu_start")->trigger();

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), status);
        QVERIFY(!answerer.seen.empty());
        if (target) {
            QCOMPARE(answerer.seen.front().text, QString("処理を続行しますか。"));
            QCOMPARE(answerer.seen.front().button1, QString("はい"));
            QCOMPARE(answerer.seen.front().button2, QString("いいえ"));
        }
        QCOMPARE(answerer.seen.back().text, last_dialog);
        if (status == 1)
            QVERIFY2(answerer.seen.back().detail.startsWith(detail), qPrintable(answerer.seen.back().detail));
        else QCOMPARE(answerer.seen.back().detail, detail.contains("%1") ? detail.arg(QDir::currentPath()) : detail);
        for (const auto& d : answerer.seen) QCOMPARE(d.title, QString("水理計算"));

        auto* list = w.findChild<QListWidget*>("linelst");
        const QStringList lines = item_texts(*list);
        if (status == 0) {
            // The sample writes more than 80 lines: the oldest are gone, the end times remain.
            QCOMPARE(list->count(), 80);
            QVERIFY(!lines.contains("                          ゼフプログラム  "));
            QVERIFY(lines[80 - 17].startsWith("         計算終了時間   =  "));
            QCOMPARE(answerer.seen.back().button2, QString());
        } else {
            QVERIFY(lines.contains("                          ゼフプログラム  "));
            if (status == 1) QCOMPARE(lines.last(), answerer.seen.back().detail);
        }
        // The newest line is in view (scrolled down to it; a long cause line may run past the
        // right edge).
        const QRect newest = list->visualItemRect(list->item(list->count() - 1));
        QVERIFY(newest.top() >= 0 && newest.bottom() <= list->viewport()->rect().bottom());

        for (QString name : {"出力結果.txt", "report.pdf"}) QCOMPARE(QFile::exists(name), name == report);
        if (report == "出力結果.txt") {
            // The report is Shift_JIS text with CR LF line ends, whatever it holds so far.
            const QByteArray bytes = zef::testing::read_bytes(report);
            QVERIFY(!bytes.contains('\n') || bytes.contains("\r\n"));
        } else if (report == "report.pdf") {
            QVERIFY(zef::testing::read_bytes(report).startsWith("%PDF-"));
        }
    }

    // What the check of the data file finds is one ＯＫ dialog after the reading, its list
    // under the message; the run goes on and its progress lines do not hold it.
    void findingsInOneDialog() {
        zef::MainWindow w;
        DialogAnswerer answerer;
        run_edited_sample(w, "   4200,", "   42OO,");
        if (QTest::currentTestFailed()) return;
        int shown = 0;
        for (const auto& d : answerer.seen) {
            if (d.title != QString("データファイルの確認")) continue;
            ++shown;
            QCOMPARE(d.text, QString("データファイルの確認で警告 1 件が見つかりました。"));
            QVERIFY2(d.detail.startsWith("72行目（口径と単価）: 警告: 数値の欄「42OO」"), qPrintable(d.detail));
            QCOMPARE(d.button2, QString());
        }
        QCOMPARE(shown, 1);
        QCOMPARE(answerer.seen.front().text, QString("処理を続行しますか。"));
        for (const QString& line : item_texts(*w.findChild<QListWidget*>("linelst"))) QVERIFY(!line.contains("42OO"));
    }

    // What the check of the results finds is one ＯＫ dialog after the last case, under its own
    // heading: the reducing valve's minus sign forgotten makes a pump that raises node 14's
    // grade above the source's.
    void resultFindingsUnderTheirOwnHeading() {
        zef::MainWindow w;
        DialogAnswerer answerer;
        run_edited_sample(w, "14, -45.0", "14,  45.0");
        if (QTest::currentTestFailed()) return;
        int shown = 0;
        for (const auto& d : answerer.seen) {
            QVERIFY(d.title != QString("データファイルの確認"));
            if (d.title != QString("計算結果の確認")) continue;
            ++shown;
            QCOMPARE(d.text, QString("計算結果の確認で警告 4 件が見つかりました。"));
            QVERIFY2(d.detail.startsWith("117行目（管路構成）: 警告: 計算結果（"), qPrintable(d.detail));
        }
        QCOMPARE(shown, 1);
    }

    // 動水勾配線図を出力 checked: the run also writes the profiles into 動水勾配線図 next to the
    // report, and its progress lines and dialogs are those of a run without them.
    void wholeRunWithProfiles() {
        QVERIFY(zef::testing::write_bytes("RAV.DAT", zef::testing::sample_project(1)));
        QStringList runs[2];
        QStringList dialogs[2];
        for (int with = 0; with <= 1; ++with) {
            zef::MainWindow w;
            w.show();
            QAction* profiles = action(w, "emenu_profiles");
            QVERIFY(profiles->isCheckable());
            profiles->setChecked(with == 1);
            QSignalSpy finished(&w, &zef::MainWindow::runFinished);
            DialogAnswerer answerer;
            action(w, "emenu_start")->trigger();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), 0);
            runs[with] = item_texts(*w.findChild<QListWidget*>("linelst"));
            for (const auto& d : answerer.seen) dialogs[with] << d.text;
            QCOMPARE(QDir("動水勾配線図").exists(), with == 1);
            // The end message says where the report and the drawings are.
            QStringList where = {"出力結果: " + QDir::current().absoluteFilePath("出力結果.txt")};
            if (with) where << "動水勾配線図: " + QDir::current().absoluteFilePath("動水勾配線図");
            QCOMPARE(answerer.seen.back().detail, where.join('\n'));
        }
        // The end times may differ by a second.
        const QRegularExpression time_of_day("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
        for (QStringList& lines : runs) lines.replaceInStrings(time_of_day, "T");
        QCOMPARE(runs[1], runs[0]);
        QCOMPARE(dialogs[1], dialogs[0]);
        const QStringList files = QDir("動水勾配線図").entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 4 * 8 * 2);  // 4 periods, 8 loops, SVG and PDF
        QVERIFY(files.contains("period1-loop6.pdf"));
        QVERIFY(files.contains("period4-loop1.svg"));
    }

    // Without --pdf and without a default printer, a report for the printer asks for the name
    // of a PDF file; without one the run fails, and its cause says why.
    void printerTargetWithoutPrinter_data() {
        QTest::addColumn<QString>("chosen");  // the name typed into the save dialog; empty: cancel
        QTest::newRow("PDF file chosen") << "printed.pdf";
        QTest::newRow("cancelled") << "";
    }

    void printerTargetWithoutPrinter() {
        if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("this host has a default printer");
        QFETCH(QString, chosen);
        QVERIFY(zef::testing::write_bytes("RAV.DAT", zef::testing::sample_project(2)));
        zef::MainWindow w;
        w.show();
        QSignalSpy finished(&w, &zef::MainWindow::runFinished);
        DialogAnswerer answerer;
        QString asked, suggested;
        answerer.other = [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return static_cast<QDialog*>(modal)->reject();
            asked = dialog->objectName();
            QVERIFY(dialog->acceptMode() == QFileDialog::AcceptSave);
            auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (name_field) suggested = name_field->text();
            if (chosen.isEmpty() || !name_field) return dialog->reject();
            name_field->setText(chosen);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
            if (dialog->isVisible()) dialog->reject();
        };
        action(w, "emenu_start")->trigger();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(asked, QString("PdfDialog"));
        QCOMPARE(suggested, QString("出力結果.pdf"));
        const auto& end = answerer.seen.back();
        if (!chosen.isEmpty()) {
            QCOMPARE(finished.at(0).at(0).toInt(), int(zef::MainWindow::kCompleted));
            QVERIFY(zef::testing::read_bytes(chosen).startsWith("%PDF-"));
            QCOMPARE(end.text, QString("水理計算を終了します。"));
            QCOMPARE(end.detail, "印刷先: " + QDir::current().absoluteFilePath(chosen));
        } else {
            QCOMPARE(finished.at(0).at(0).toInt(), int(zef::MainWindow::kFailed));
            QCOMPARE(end.text, QString("エラーが起こったため水理計算を終了します。"));
            QVERIFY2(end.detail.startsWith("エラー内容: ") && end.detail.contains("PDF ファイルの名前"),
                     qPrintable(end.detail));
            QVERIFY(!end.detail.contains("--pdf"));
        }
        QVERIFY(!QFile::exists("出力結果.txt"));
    }

    // A long detail wraps under the message at a bounded width, whole and selectable; the
    // message keeps its one text and the button stays centred.
    void messageDialogDetail() {
        const QString cause = "エラー内容: 出力結果ファイル「" + QString("/長い/フォルダの/名前").repeated(12) +
                              "/出力結果.txt」に書き込めません: No space left on device";
        zef::MessageDialog dialog("エラーが起こったため水理計算を終了します。", 0, "水理計算");
        dialog.set_detail(cause);
        auto* label = dialog.findChild<QLabel*>("Label");
        auto* detail = dialog.findChild<QLabel*>("Detail");
        QVERIFY(detail);
        QRect shown;
        int button_centre = 0;
        QTimer::singleShot(0, [&] {
            shown = detail->geometry();
            button_centre = dialog.findChild<QPushButton*>("Button1")->geometry().center().x();
            dialog.findChild<QPushButton*>("Button1")->click();
        });
        dialog.exec();
        QCOMPARE(label->text(), QString("エラーが起こったため水理計算を終了します。"));
        QCOMPARE(detail->text(), cause);
        QVERIFY(detail->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY2(shown.width() <= 600 && shown.height() > 2 * detail->fontMetrics().height(),
                 qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
        QVERIFY(label->geometry().bottom() <= shown.top());
        QVERIFY(std::abs(button_centre - dialog.rect().center().x()) <= 2);
        // Without a detail there is no second label.
        zef::MessageDialog plain("水理計算を終了します。", 0, "水理計算");
        QVERIFY(!plain.findChild<QLabel*>("Detail")->isVisibleTo(&plain));
    }

    // Texts of the data file, its name and folder and the causes are shown as they are written:
    // no label of the window or its dialogs takes them for rich text (where a name like
    // <img src=...> would load an image).
    void dataTextsShownAsText() {
        const QString folder = QDir::current().absoluteFilePath("<i>zef");
        const QString name = "<img src=x onerror=x>markup.dat";
        QVERIFY(QDir().mkdir(folder));
        QByteArray text = zef::testing::read_bytes(ZEF_SOURCE_DIR "/tests/data/markup_texts.dat");
        QVERIFY(text.contains("   4200,"));
        text.replace("   4200,", "<b>4200</b>,");  // a warning that quotes the field
        QVERIFY(zef::testing::write_bytes(folder + "/" + name, text));
        const auto choose = [&](zef::MainWindow& w, DialogAnswerer& answerer) {
            answerer.other = [&](QWidget* modal) {
                auto* dialog = static_cast<QFileDialog*>(modal);
                dialog->setDirectory(folder);
                if (auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit")) name_field->setText(name);
                static_cast<QDialog*>(dialog)->accept();
                if (dialog->isVisible()) dialog->reject();
            };
            action(w, "fmenu_open")->trigger();
            auto* label = w.findChild<QLabel*>("Label1");
            QCOMPARE(label->text(), "実行状況        " + folder + "/" + name);
            QVERIFY(!zef::testing::shows_rich_text(*label));
        };

        // A whole run: the findings, the end message with the report's place.
        {
            zef::MainWindow w;
            w.show();
            DialogAnswerer answerer;
            choose(w, answerer);
            QSignalSpy finished(&w, &zef::MainWindow::runFinished);
            action(w, "emenu_start")->trigger();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), int(zef::MainWindow::kCompleted));
            QStringList details;
            for (const auto& d : answerer.seen) {
                QVERIFY2(!d.rich_text, qPrintable(d.text + "\n" + d.detail));
                details << d.detail;
            }
            QVERIFY2(details.join("\n").contains("数値の欄「<b>4200</b>」"), qPrintable(details.join("\n")));
            QVERIFY(details.contains("出力結果: " + folder + "/出力結果.txt"));
            QVERIFY(item_texts(*w.findChild<QListWidget*>("linelst"))
                        .join("\n")
                        .contains("南原地区用水管路</title></text>\"引用\""));
        }
        // A failure whose cause names the file.
        {
            zef::MainWindow w;
            w.show();
            DialogAnswerer answerer;
            choose(w, answerer);
            QVERIFY(QFile::remove(folder + "/" + name));
            action(w, "emenu_start")->trigger();
            QVERIFY(!answerer.seen.empty());
            const auto& failed = answerer.seen.back();
            QCOMPARE(failed.text, QString("エラーが起こったため水理計算を終了します。"));
            QVERIFY2(failed.detail.startsWith("エラー内容: ") && failed.detail.contains(name),
                     qPrintable(failed.detail));
            QVERIFY(!failed.rich_text);
        }
        // A message of the program's own with such a text in it.
        zef::MessageDialog dialog("<img src=x>動水勾配線図を書けませんでした。", 0, "水理計算");
        QVERIFY(!zef::testing::shows_rich_text(*dialog.findChild<QLabel*>("Label")));
    }

    // Qt's own dialogs (the file dialog) speak Japanese once its translations are installed.
    void qtDialogsInJapanese() {
        QTranslator* translator = zef::install_qt_translations(*qApp);
        QVERIFY2(translator, "qtbase_ja is not installed (package qt6-translations-l10n)");
        zef::MainWindow w;
        w.show();
        DialogAnswerer answerer;
        QStringList texts;
        answerer.other = [&](QWidget* modal) {
            for (auto* button : modal->findChildren<QPushButton*>()) texts << button->text();
            for (auto* label : modal->findChildren<QLabel*>()) texts << label->text();
            static_cast<QDialog*>(modal)->reject();
        };
        action(w, "fmenu_open")->trigger();
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QVERIFY2(texts.contains("キャンセル") && texts.contains("開く(&O)"), qPrintable(texts.join(" | ")));
    }

    // The report never overwrites the data file: not the 出力結果.txt next to a data file of
    // that name, chosen in the file dialog, nor a PDF named like the data file.
    void dataFileIsNeverTheReport_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("data_file");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("cause");
        QTest::newRow("report file") << 1 << "出力結果.txt"
                                     << ""
                                     << "はデータファイル「";
        QTest::newRow("PDF") << 2 << "RAV.DAT"
                             << "RAV.DAT"
                             << "印刷先のファイル「";
    }

    void dataFileIsNeverTheReport() {
        QFETCH(int, target);
        QFETCH(QString, data_file);
        QFETCH(QString, pdf);
        QFETCH(QString, cause);
        const QByteArray project = zef::testing::sample_project(target);
        QVERIFY(zef::testing::write_bytes(data_file, project));
        zef::MainWindow w(pdf.isEmpty() ? std::string() : QDir::current().absoluteFilePath(pdf).toStdString());
        w.show();
        DialogAnswerer answerer;
        answerer.other = [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            if (auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit")) name_field->setText(data_file);
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible()) dialog->reject();
        };
        if (data_file != "RAV.DAT") {
            action(w, "fmenu_open")->trigger();
            QCOMPARE(QFileInfo(QString::fromStdString(w.data_file_path())).fileName(), data_file);
        }
        QSignalSpy finished(&w, &zef::MainWindow::runFinished);
        action(w, "emenu_start")->trigger();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(zef::MainWindow::kFailed));
        QCOMPARE(answerer.seen.back().text, QString("エラーが起こったため水理計算を終了します。"));
        const QStringList lines = item_texts(*w.findChild<QListWidget*>("linelst"));
        QVERIFY2(lines.last().startsWith("エラー内容: ") && lines.last().contains(cause), qPrintable(lines.last()));
        QCOMPARE(zef::testing::read_bytes(data_file), project);
    }

    void aboutBox() {
        zef::MainWindow w;
        w.show();
        action(w, "hmenu_ver")->trigger();
        auto* box = w.findChild<QDialog*>("frmAbout");
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowTitle(), zef::application_title() + "のﾊﾞｰｼﾞｮﾝ情報");
        QCOMPARE(box->findChild<QLabel*>("lblTitle")->text(), zef::application_title());
        QCOMPARE(box->findChild<QLabel*>("lblVersion")->text(), QString("ﾊﾞｰｼﾞｮﾝ " ZEF_VERSION));
        QCOMPARE(
            box->findChild<QLabel*>("lblDescription")->text(),
            QString("新規計画設計から、人口の増減による流量及び管口径の変更まで一人で短時間に資料作成ができます。"));
        QCOMPARE(box->findChild<QLabel*>("lblDisclaimer")->text(), QString("警告: ..."));
        const QImage icon = box->findChild<QLabel*>("picIcon")->pixmap().toImage();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha() > 0);  // drawn, not blank
        auto* ok = box->findChild<QPushButton*>("cmdOK");
        QCOMPARE(ok->text(), QString("OK"));
        QVERIFY(ok->isDefault());
        auto* sys_info = box->findChild<QPushButton*>("cmdSysInfo");
        QCOMPARE(sys_info->text(), QString("ｼｽﾃﾑ情報(&S)..."));

        // No registry on this host: the button shows its message.
        DialogAnswerer answerer;
        QString message;
        answerer.other = [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text();
            static_cast<QDialog*>(modal)->accept();
        };
        sys_info->click();
        QCOMPARE(message, QString("現時点ではｼｽﾃﾑ情報を使用できません"));

        // Esc closes the box as OK does.
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!box->isVisible());
        action(w, "hmenu_ver")->trigger();
        box = w.findChildren<QDialog*>("frmAbout").last();
        QVERIFY(box->isVisible());
        box->findChild<QPushButton*>("cmdOK")->click();
        QVERIFY(!box->isVisible());
    }

private:
    // 計算開始 in the window on the sample with one piece of text replaced; the run completes.
    static void run_edited_sample(zef::MainWindow& w, const char* from, const char* to) {
        QByteArray text = zef::testing::sample_project(1);
        QVERIFY(text.contains(from));
        text.replace(from, to);
        QVERIFY(zef::testing::write_bytes("RAV.DAT", text));
        w.show();
        QSignalSpy finished(&w, &zef::MainWindow::runFinished);
        action(w, "emenu_start")->trigger();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), zef::MainWindow::kCompleted);
    }

    std::unique_ptr<QTemporaryDir> folder_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
