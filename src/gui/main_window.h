// The main window `mesoutfrm`: the status label, the progress list and the menus that choose
// the data file, start the calculation, show the About box and exit. A run executes on the
// user-interface thread inside the handler of 計算開始.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <string>

class QAction;
class QLabel;
class QListWidget;

namespace zef {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Exit statuses of the program after a run, as the terminal program has them.
    static constexpr int kCompleted = 0;
    static constexpr int kFailed = 1;
    static constexpr int kDeclined = 3;

    // `pdf_path`, when not empty, receives a report meant for the printer.
    explicit MainWindow(std::string pdf_path = {}, QWidget* parent = nullptr);

    const std::string& data_file_path() const { return data_file_path_; }

    // Appends a line to the progress list (at most the newest 80 are kept) and repaints it
    // now and then, so that a long run shows its progress.
    void append_progress_line(const QString& text);
    // Scrolls to the newest line and processes the pending repaints, user input excluded.
    void show_progress();

signals:
    // A run has ended; the program terminates with `exit_status`.
    void runFinished(int exit_status);

public slots:
    void open_data_file();
    void start_calculation();
    void show_about();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* add_action(QMenu* menu, const QString& text, const char* name);
    QAction* add_separator(QMenu* menu, const char* name);

    std::string data_file_path_ = "RAV.DAT";
    QAction* profiles_action_;  // 動水勾配線図を出力: the run also draws the grade profiles
    std::string pdf_path_;
    bool running_ = false;
    QLabel* status_label_;
    QListWidget* progress_list_;
    QElapsedTimer since_repaint_;
};

}  // namespace zef
