#include "print/report_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace zef {

QString installed_family(const QString& wanted, const QString& fallback) {
    // families() lists installed fonts only; a fontconfig alias for `wanted` does not count.
    return QFontDatabase::families().contains(wanted) ? wanted : fallback;
}

QFont column_font(const QString& family, double points) {
    QFont font(installed_family(family, kFallbackMincho));
    font.setPointSizeF(points);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Hinting would round the half-width advance to whole pixels but not the full-width one.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace zef
