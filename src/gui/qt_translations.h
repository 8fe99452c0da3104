// Qt's own texts in Japanese: the buttons, labels and questions of the file dialogs and of
// the other dialogs that Qt draws itself.
#pragma once

class QCoreApplication;
class QTranslator;

namespace zef {

// Loads the Japanese translation of Qt's base module (qtbase_ja) from the folder where Qt
// keeps its translations and installs it in `app`, which owns it. Returns it, or nullptr when
// it is not installed on this system (Qt's texts then stay in English).
QTranslator* install_qt_translations(QCoreApplication& app);

}  // namespace zef
