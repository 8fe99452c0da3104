// Takes the picture of the main window after a run of the sample project that the README
// shows: the run answers はい to every question, then the window is saved as PNG.
//   main_window_screenshot OUTPUT.png
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "gui/main_window.h"
#include "support/qt_test_support.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        err << "usage: main_window_screenshot OUTPUT.png\n";
        return 2;
    }
    const QString output = QFileInfo(args[1]).absoluteFilePath();

    // The run writes its report next to the data file, in a folder of its own.
    QTemporaryDir folder;
    if (!folder.isValid() || !QFile::copy(ZEF_SOURCE_DIR "/examples/RAV.DAT", folder.filePath("RAV.DAT")) ||
        !QDir::setCurrent(folder.path())) {
        err << "cannot prepare the sample in a temporary folder\n";
        return 1;
    }

    zef::MainWindow window;
    // A fixed size instead of the screen's, so that the picture does not depend on it.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1200, 760);
    window.show();
    int status = -1;
    QObject::connect(&window, &zef::MainWindow::runFinished, [&](int s) { status = s; });
    zef::testing::DialogAnswerer answerer;
    window.start_calculation();
    if (status != zef::MainWindow::kCompleted) {
        err << "the sample run did not complete (status " << status << ")\n";
        return 1;
    }
    if (!window.grab().save(output)) {
        err << "cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
