// The modal message dialog `msgboxw` of a run: the question 処理を続行しますか。 with はい and
// いいえ, or a message with one centred ＯＫ. Under the message it may show details in smaller
// lines (the cause of a failure, where the report was written). Only its buttons close it.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace zef {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // kind 0 (kDialogOkOnly): one button ＯＫ; kind 4 (kDialogYesNo): はい and いいえ; any
    // other kind keeps the designed buttons "OK" and "ｷｬﾝｾﾙ".
    MessageDialog(const QString& text, int16_t kind, const QString& title, QWidget* parent = nullptr);

    // 6 for the first button (ＯＫ or はい), 7 for いいえ.
    int16_t answer() const { return answer_; }

    // Shows `detail` under the message (the label `Detail`, selectable so that it can be
    // copied); an empty text hides it.
    void set_detail(const QString& detail);

public slots:
    // Esc and the window system's close do not answer the dialog.
    void reject() override {}

private:
    void answer_with(int16_t answer);

    // A dialog closed without a button (the application quitting) declines.
    int16_t answer_;
    QLabel* label_;
    QLabel* detail_;
    QPushButton* button1_;
    QPushButton* button2_;
};

}  // namespace zef
