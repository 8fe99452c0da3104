// Shared helpers of the Qt tests: answering the modal dialogs that a command opens, and
// small files for runs.
#pragma once

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace zef::testing {

// Whether a label shows its text as rich text (markup drawn, images loaded): set so, or left to
// Qt's guess from a text that looks like HTML.
inline bool shows_rich_text(const QLabel& label) {
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// Handles every modal dialog as it opens: a message dialog `msgboxw` is recorded and
// answered with the next button of the script (Button1 once the script runs out); any
// other modal dialog goes to `other`, which must close it.
class DialogAnswerer {
public:
    struct Seen {
        QString title;
        QString text;
        QString button1;
        QString button2;  // empty when Button2 is hidden
        QString detail;   // the lines under the message; empty when there are none
        bool rich_text;   // a label of the dialog shows its text as rich text
    };

    std::vector<Seen> seen;
    std::deque<QString> script;  // "Button1" or "Button2" for the coming message dialogs
    std::function<void(QWidget*)> other;

    DialogAnswerer() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("zef_handled").toBool()) return;
        modal->setProperty("zef_handled", true);
        if (modal->objectName() != QLatin1String("msgboxw")) {
            if (other) other(modal);
            return;
        }
        auto* b1 = modal->findChild<QPushButton*>("Button1");
        auto* b2 = modal->findChild<QPushButton*>("Button2");
        auto* detail = modal->findChild<QLabel*>("Detail");
        bool rich = false;
        for (const QLabel* label : modal->findChildren<QLabel*>()) rich = rich || shows_rich_text(*label);
        seen.push_back({modal->windowTitle(), modal->findChild<QLabel*>("Label")->text(), b1->text(),
                        b2->isVisibleTo(modal) ? b2->text() : QString(),
                        detail->isVisibleTo(modal) ? detail->text() : QString(), rich});
        QString button = script.empty() ? QStringLiteral("Button1") : script.front();
        if (!script.empty()) script.pop_front();
        (button == QLatin1String("Button2") ? b2 : b1)->click();
    }

    QTimer timer_;
};

inline QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The sample project (or a project of the same control values, such as
// tests/data/markup_texts.dat), with its report target (結果, the last control value) set to
// `target` and its tables (印刷: 1 node and pipe tables, 2 the loop table, 3 all three) to `tables`.
inline QByteArray sample_project(int target, int tables = 1,
                                 const QString& path = QStringLiteral(ZEF_SOURCE_DIR "/examples/RAV.DAT")) {
    QByteArray text = read_bytes(path);
    const QByteArray controls = "   3,   10,    0,    0,   50,   75,    0,    1,    1,    1,    0,    1";
    if (!text.contains(controls) || tables < 0 || tables > 9) return {};
    const QByteArray changed = "   3,   10,    0,    0,   50,   75,    0,    " + QByteArray::number(tables) +
                               ",    1,    1,    0,    " + QByteArray::number(target);
    return text.replace(controls, changed);
}

}  // namespace zef::testing
