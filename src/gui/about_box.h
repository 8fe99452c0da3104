// The About box `frmAbout`: the program's title, version and description, and the button
// that starts the system information tool where the host has one.
#pragma once

#include <QDialog>
#include <QIcon>

namespace zef {

// The application's title and version as the build sets them.
QString application_title();
QString application_version();

// The program icon, drawn from its SVG.
QIcon program_icon();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // The text shown when the system information tool cannot be started.
    static QString system_info_unavailable_text();

private slots:
    void start_system_info();
};

}  // namespace zef
