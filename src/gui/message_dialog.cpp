#include "gui/message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "context/progress_log.h"

namespace zef {

namespace {
// Design sizes of the buttons and their gap, in twips (15 to the pixel at 96 dpi).
constexpr int kButtonWidth = 867 / 15;
constexpr int kButtonHeight = 375 / 15;
constexpr int kButtonGap = (1920 - 720 - 867) / 15;
// Widest the details are shown before their lines wrap, pixels.
constexpr int kDetailWidth = 560;
}  // namespace

MessageDialog::MessageDialog(const QString& text, int16_t kind, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      answer_(kAnswerNo) {
    setObjectName("msgboxw");
    setModal(true);
    setWindowTitle(title);

    // Both labels show their texts as written: a message may quote a file's name or texts,
    // which Qt would otherwise take for rich text when they look like HTML.
    label_ = new QLabel(text, this);
    label_->setObjectName("Label");
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);

    detail_ = new QLabel(this);
    detail_->setObjectName("Detail");
    detail_->setTextFormat(Qt::PlainText);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_->hide();

    button1_ = new QPushButton(QStringLiteral("OK"), this);
    button1_->setObjectName("Button1");
    button2_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    button2_->setObjectName("Button2");
    for (QPushButton* b : {button1_, button2_}) b->setMinimumSize(kButtonWidth, kButtonHeight);
    button1_->setDefault(true);

    if (kind == kDialogYesNo) {
        button1_->setText(QStringLiteral("はい"));
        button2_->setText(QStringLiteral("いいえ"));
    } else if (kind == kDialogOkOnly) {
        button1_->setText(QStringLiteral("ＯＫ"));
        button2_->hide();
    }

    // The buttons sit centred under the text: ＯＫ alone, or はい and いいえ side by side.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button1_);
    if (!button2_->isHidden()) {
        buttons->addSpacing(kButtonGap);
        buttons->addWidget(button2_);
    }
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(detail_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(button1_, &QPushButton::clicked, this, [this] { answer_with(kAnswerFirstButton); });
    connect(button2_, &QPushButton::clicked, this, [this] { answer_with(kAnswerNo); });
}

void MessageDialog::set_detail(const QString& detail) {
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    // Long lines (a cause with a path) wrap at the widest width; shorter ones keep theirs.
    int widest = 0;
    for (const QString& line : detail.split('\n'))
        widest = std::max(widest, detail_->fontMetrics().horizontalAdvance(line));
    detail_->setWordWrap(widest > kDetailWidth);
    detail_->setFixedWidth(std::min(widest, kDetailWidth) + 2 * detail_->margin() + 2);
}

void MessageDialog::answer_with(int16_t answer) {
    answer_ = answer;
    done(answer);
}

}  // namespace zef
