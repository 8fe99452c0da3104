// zef-gui: the desktop front-end. It shows the main window; the program ends after one run
// or with 管路網終了.
#include <QApplication>
#include <QFileInfo>
#include <QTextStream>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "gui/about_box.h"
#include "gui/main_window.h"
#include "gui/qt_translations.h"

namespace {

constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: zef-gui [--pdf FILE]\n"
    "\n"
    "Opens the main window of the pipe network calculation.\n"
    "\n"
    "  --pdf FILE    print a report meant for the printer (結果 not 1) into the PDF file\n"
    "                FILE instead of the default printer; without a default printer the\n"
    "                window asks for the name of a PDF file\n"
    "  --help        show this help\n"
    "  --version     show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // Help and version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zef-gui %s\n", zef::application_version().toUtf8().constData());
            return 0;
        }
    }

    QApplication app(argc, argv);  // takes Qt's own options such as -platform
    // Numbers are read and written without the C locale; keep it neutral all the same.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(zef::application_title());
    QApplication::setApplicationVersion(zef::application_version());
    zef::install_qt_translations(app);

    QTextStream err(stderr);
    std::string pdf;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--pdf" && i + 1 < args.size() && !args[i + 1].isEmpty()) {
            // Absolute now: choosing a data file changes the current folder.
            pdf = QFileInfo(args[++i]).absoluteFilePath().toStdString();
        } else {
            err << "zef-gui: "
                << (arg == "--pdf" ? QStringLiteral("--pdf needs a file name") : "unknown argument: " + arg) << "\n"
                << QString::fromUtf8(kUsage);
            return kExitUsage;
        }
    }

    zef::MainWindow window(pdf);
    QObject::connect(&window, &zef::MainWindow::runFinished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    window.show();  // maximized
    return app.exec();
}
