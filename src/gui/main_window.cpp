#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QVBoxLayout>
#include <filesystem>

#include "context/progress_log.h"
#include "driver/run_driver.h"
#include "export/profile_export.h"
#include "frontend/findings_notice.h"
#include "frontend/output_places.h"
#include "gui/about_box.h"
#include "gui/message_dialog.h"
#include "print/page_printer.h"
#include "print/profile_drawing.h"
#include "print/report_fonts.h"

namespace zef {

namespace {

// Longest time the list goes without a repaint while lines arrive, ms.
constexpr qint64 kRepaintIntervalMs = 30;

// Lines the progress list keeps, the newest.
constexpr int kProgressLines = 80;

const QString kStatusCaption = QStringLiteral("実行状況");

// What a run sees of the window: the progress list, the message dialog, the printer.
class WindowUserInterface : public UserInterface {
public:
    WindowUserInterface(MainWindow& window, std::string pdf_path) : window_(window), pdf_path_(std::move(pdf_path)) {}

    void append_progress_line(const std::string& text) override {
        window_.append_progress_line(QString::fromStdString(text));
    }

    bool ask_continue(const Question& question) override {
        return show(question.text, kDialogYesNo, question.title, QString()) == kAnswerFirstButton;
    }

    // The end message says under it where the run wrote what it made.
    void run_completed(const CompletionNotice& notice) override {
        show(notice.text, kDialogOkOnly, notice.title, QString::fromStdString(output_place_lines(notice.outputs)));
    }

    // The failure message keeps its one text; the cause stands under it, for the list goes
    // with the window once ＯＫ ends the run.
    void run_failed(const FailureNotice& notice) override {
        show(notice.text, kDialogOkOnly, notice.title, QString::fromStdString(notice.cause_line));
    }

    void process_pending_events() override { QCoreApplication::processEvents(); }

    // What a check found: one ＯＫ dialog under the check's name (after the reading, after the
    // last case), its list under the message; the progress list does not change.
    void show_findings(const std::vector<Finding>& findings, FindingSource source) override {
        const FindingsNotice notice = findings_notice(findings, source);
        window_.show_progress();
        MessageDialog dialog(QString::fromStdString(notice.text), kDialogOkOnly, QString::fromStdString(notice.title),
                             &window_);
        dialog.set_detail(QString::fromStdString(notice.list));
        dialog.exec();
    }

    // Without --pdf and without a default printer, the report for the printer goes into a
    // PDF file whose name the user chooses.
    std::shared_ptr<Printer> default_printer(std::string& why) override {
        std::string pdf = pdf_path_;
        if (pdf.empty() && QPrinterInfo::defaultPrinter().isNull()) {
            pdf = ask_pdf_name();
            if (pdf.empty()) {
                why = "既定のプリンタがなく、印刷する PDF ファイルの名前も選ばれませんでした";
                return nullptr;
            }
        }
        return open_report_printer(pdf, why);
    }

private:
    int16_t show(const std::string& text, int16_t kind, const std::string& title, const QString& detail) {
        window_.show_progress();
        MessageDialog dialog(QString::fromStdString(text), kind, QString::fromStdString(title), &window_);
        dialog.set_detail(detail);
        dialog.exec();
        return dialog.answer();
    }

    std::string ask_pdf_name() {
        window_.show_progress();
        QFileDialog dialog(&window_, QStringLiteral("印刷する PDF ファイル"), QDir::currentPath());
        dialog.setObjectName("PdfDialog");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("PDF ファイル (*.pdf)"));
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.selectFile(QStringLiteral("出力結果.pdf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath().toStdString();
    }

    MainWindow& window_;
    std::string pdf_path_;
};

int exit_status(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Completed: return MainWindow::kCompleted;
        case RunOutcome::Declined: return MainWindow::kDeclined;
        case RunOutcome::Failed: return MainWindow::kFailed;
    }
    return MainWindow::kFailed;
}

}  // namespace

MainWindow::MainWindow(std::string pdf_path, QWidget* parent)
    // A fixed frame without control menu: no close, minimize or maximize button.
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), pdf_path_(std::move(pdf_path)) {
    setObjectName("mesoutfrm");
    setWindowTitle(QStringLiteral("管路網水理計算プログラム"));
    setWindowIcon(program_icon());
    // Design size 15270 × 14340 twips; the window opens maximized.
    resize(15270 / 15, 14340 / 15);
    setWindowState(Qt::WindowMaximized);

    auto* central = new QWidget(this);
    status_label_ = new QLabel(kStatusCaption, central);
    status_label_->setObjectName("Label1");
    status_label_->setTextFormat(Qt::PlainText);  // it shows the data file's path as it is
    status_label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont label_font(installed_family(kDesignGothic, kFallbackGothic));
    label_font.setPointSizeF(11.25);
    label_font.setBold(true);
    status_label_->setFont(label_font);

    progress_list_ = new QListWidget(central);
    progress_list_->setObjectName("linelst");
    progress_list_->setFont(column_font(kDesignMincho, 14.25));
    progress_list_->setUniformItemSizes(true);
    progress_list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette colours = progress_list_->palette();
    colours.setColor(QPalette::Base, QColor(0x44, 0x44, 0x44));
    colours.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xC0));
    progress_list_->setPalette(colours);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(status_label_);
    layout->addWidget(progress_list_, 1);
    setCentralWidget(central);

    QMenu* file_menu = menuBar()->addMenu(QStringLiteral("ファイル"));
    file_menu->setObjectName("fmenu");
    connect(add_action(file_menu, QStringLiteral("ファイルを開く"), "fmenu_open"), &QAction::triggered, this,
            &MainWindow::open_data_file);
    add_separator(file_menu, "fmenu_l1");
    QAction* printer_setup = add_action(file_menu, QStringLiteral("プリンタ設定"), "fmenu_prset");
    printer_setup->setVisible(false);
    printer_setup->setEnabled(false);
    add_separator(file_menu, "fmenu_l2")->setVisible(false);
    connect(add_action(file_menu, QStringLiteral("管路網終了"), "fmenu_exit"), &QAction::triggered, qApp,
            &QCoreApplication::quit);

    QMenu* run_menu = menuBar()->addMenu(QStringLiteral("実行"));
    run_menu->setObjectName("emenu");
    connect(add_action(run_menu, QStringLiteral("計算開始"), "emenu_start"), &QAction::triggered, this,
            &MainWindow::start_calculation);
    // Off by default; when checked, the run also writes the grade profile of every loop and
    // period into the folder 動水勾配線図 next to the report.
    profiles_action_ = add_action(run_menu, QStringLiteral("動水勾配線図を出力"), "emenu_profiles");
    profiles_action_->setCheckable(true);

    QMenu* help_menu = menuBar()->addMenu(QStringLiteral("ヘルプ"));
    help_menu->setObjectName("hmenu");
    add_separator(help_menu, "hmenu_l1");
    connect(add_action(help_menu, QStringLiteral("バージョン情報"), "hmenu_ver"), &QAction::triggered, this,
            &MainWindow::show_about);
}

QAction* MainWindow::add_action(QMenu* menu, const QString& text, const char* name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

QAction* MainWindow::add_separator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

void MainWindow::append_progress_line(const QString& text) {
    if (progress_list_->count() >= kProgressLines) delete progress_list_->takeItem(0);
    progress_list_->addItem(text);
    if (!since_repaint_.isValid() || since_repaint_.elapsed() >= kRepaintIntervalMs) show_progress();
}

void MainWindow::show_progress() {
    progress_list_->scrollToBottom();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    since_repaint_.start();
}

void MainWindow::open_data_file() {
    QFileDialog dialog(this, QString(), QDir::currentPath());
    dialog.setObjectName("CommonDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("データ ファイル (*.dat)"), QStringLiteral("すべてのファイル (*.*)"),
                           QStringLiteral("テキスト ファイル (*.txt)")});
    dialog.selectNameFilter(QStringLiteral("データ ファイル (*.dat)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // The chosen file's folder becomes the current one: the report is written there.
    if (!QDir::setCurrent(chosen.absolutePath())) return;
    data_file_path_ = chosen.absoluteFilePath().toStdString();
    status_label_->setText(kStatusCaption + QStringLiteral("        ") +
                           QDir::toNativeSeparators(chosen.absoluteFilePath()));
}

void MainWindow::start_calculation() {
    if (running_) return;
    running_ = true;
    // Input that arrives during the run waits in the queue until a dialog or the yield
    // processes it; nothing in the menus may start a second run or quit in the middle.
    menuBar()->setEnabled(false);
    WindowUserInterface ui(*this, pdf_path_);
    RunOutcome outcome;
    std::vector<std::string> export_errors;
    {
        Run run(ui);
        run.st.data_file_path = data_file_path_;
        RunSettings settings;
        std::unique_ptr<ProfileExport> profiles;
        if (profiles_action_->isChecked()) {
            profiles = std::make_unique<ProfileExport>(profile_folder_next_to(run.report.path), render_profile);
            settings.exports.push_back(profiles.get());
        }
        outcome = run_calculation(run, settings);
        if (profiles) export_errors = profiles->errors();
    }
    show_progress();
    if (!export_errors.empty()) {
        // After the run's own dialogs: the report is complete, the drawings are not.
        MessageDialog dialog(
            QStringLiteral("動水勾配線図を書けませんでした。\n") + QString::fromStdString(export_errors.front()),
            kDialogOkOnly, QStringLiteral("動水勾配線図"), this);
        dialog.exec();
        if (outcome == RunOutcome::Completed) outcome = RunOutcome::Failed;
    }
    menuBar()->setEnabled(true);
    running_ = false;
    emit runFinished(exit_status(outcome));
}

void MainWindow::show_about() {
    auto* box = new AboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // During a run only its own dialogs end it.
    if (running_) event->ignore();
    else event->accept();
}

}  // namespace zef
