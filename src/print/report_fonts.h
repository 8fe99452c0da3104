// The fonts of the report and of the windows: the Japanese fonts the program is designed
// for when they are installed, otherwise the IPA fonts that Debian ships.
#pragma once

#include <QFont>
#include <QString>

namespace zef {

// The Mincho of the report and the progress list: fixed pitch, a full-width character as
// wide as two half-width ones.
inline constexpr char kDesignMincho[] = "ＭＳ 明朝";
inline constexpr char kFallbackMincho[] = "IPAMincho";
// The Gothic of the status label.
inline constexpr char kDesignGothic[] = "ＭＳ Ｐゴシック";
inline constexpr char kFallbackGothic[] = "IPAGothic";

// `wanted` when a font of that family is installed, otherwise `fallback`.
QString installed_family(const QString& wanted, const QString& fallback);

// A font for fixed-width lines: `family` (the fallback Mincho when it is not installed) at
// `points`, laid out without kerning or horizontal hinting so that the columns of a line
// stay exact multiples of the half-width advance.
QFont column_font(const QString& family, double points);

}  // namespace zef
