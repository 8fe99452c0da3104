/*
 * Builds the About dialog in code. It holds an icon drawn from the program's SVG, the title and
 * version the build sets, a description, and a disclaimer beside the OK and system information
 * buttons. Its fixed size is the layout's hint or the design size, whichever is larger. The system
 * information button only shows a message.
 */
#include "gui/about_box.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "driver/version.h"

namespace zef {

// QStringLiteral needs a literal, so ZEF_APP_TITLE must expand to a string literal.
QString application_title() { return QStringLiteral(ZEF_APP_TITLE); }

QString application_version() { return QString::fromUtf8(program_version()); }

QIcon program_icon() {
    QSvgRenderer svg(QStringLiteral(":/zef/zef.svg"));
    QIcon icon;
    // The SVG is drawn afresh at each size, so every icon entry is sharp rather than one scaled
    // image.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new QPixmap's content is undefined, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString AboutBox::system_info_unavailable_text() { return QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"); }

// The flags leave a title bar with only a close button and, on Windows, a frame that cannot be
// resized.
AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmAbout");
    setWindowTitle(application_title() + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));

    auto* icon = new QLabel(this);
    icon->setObjectName("picIcon");
    icon->setPixmap(program_icon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(application_title(), this);
    title->setObjectName("lblTitle");
    QFont title_font = title->font();
    // The title is 1.5 times the default point size, and bold.
    title_font.setPointSizeF(title_font.pointSizeF() * 1.5);
    title_font.setBold(true);
    title->setFont(title_font);

    auto* version = new QLabel(QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + application_version(), this);
    version->setObjectName("lblVersion");

    auto* description = new QLabel(
        QStringLiteral("新規計画設計から、人口の増減による流量及び管口径の変更まで一人で短時間に資料作成ができます。"),
        this);
    description->setObjectName("lblDescription");
    description->setWordWrap(true);
    // Design twips become pixels at 15 twips a pixel, as in the fixed size below, so 4000 twips
    // give a minimum width of 266 pixels.
    description->setMinimumWidth(4000 / 15);

    auto* disclaimer = new QLabel(QStringLiteral("警告: ..."), this);
    disclaimer->setObjectName("lblDisclaimer");
    disclaimer->setWordWrap(true);

    // The etched rule between the texts and the buttons (a dark and a light line).
    auto* rule = new QFrame(this);
    rule->setObjectName("Line1");
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);  // Enter presses it; Esc closes the box as it does
    auto* sys_info = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    sys_info->setObjectName("cmdSysInfo");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sys_info, &QPushButton::clicked, this, &AboutBox::start_system_info);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(version);
    texts->addWidget(description);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);

    auto* buttons = new QGridLayout;
    // The disclaimer spans both rows of column 0, which takes all spare width, so the two buttons
    // stack at the right.
    buttons->addWidget(disclaimer, 0, 0, 2, 1);
    buttons->addWidget(ok, 0, 1);
    buttons->addWidget(sys_info, 1, 1);
    buttons->setColumnStretch(0, 1);

    // Giving it this makes the layout the dialog's own; the inner layouts become its children
    // through addLayout.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rule);
    layout->addLayout(buttons);
    // A fixed box, at least as large as the design's 5730 × 3555 twips.
    setFixedSize(sizeHint().expandedTo(QSize(5730 / 15, 3555 / 15)));
}

void AboutBox::start_system_info() {
    // The tool is found through the registry; this host has none, so only the message
    // remains.
    QMessageBox box(QMessageBox::NoIcon, application_title(), system_info_unavailable_text(), QMessageBox::Ok, this);
    // The message is modal, so this returns only when the user closes it.
    box.exec();
}

}  // namespace zef
