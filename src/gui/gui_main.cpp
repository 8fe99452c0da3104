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
    "使い方: zef-gui [--pdf FILE]\n"
    "\n"
    "管路網水理計算のメインウィンドウを開きます。\n"
    "\n"
    "  --pdf FILE    プリンタあての出力結果（結果が 1 以外）を、既定のプリンタ\n"
    "                ではなく PDF ファイル FILE に印刷します（既定のプリンタが\n"
    "                ないときは、ウィンドウが PDF ファイルの名前をたずねます）\n"
    "  --help        この説明を表示します\n"
    "  --version     版数を表示します\n";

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
                << (arg == "--pdf" ? QStringLiteral("--pdf の後に PDF ファイルの名前を指定してください")
                                   : QStringLiteral("知らない引数です: ") + arg)
                << "\n"
                << QString::fromUtf8(kUsage);
            return kExitUsage;
        }
    }

    zef::MainWindow window(pdf);
    QObject::connect(&window, &zef::MainWindow::runFinished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    window.show();  // maximized
    return app.exec();
}
