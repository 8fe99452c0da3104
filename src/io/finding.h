// A finding of the data file check: something in the file that the calculation reads without
// failing but that is probably not what the engineer meant, or the failure that stopped the
// reading. It names the data file line (0 when the finding concerns no single line) and the
// section being read.
#pragma once

#include <string>
#include <vector>

namespace zef {

struct Finding {
    enum class Level {
        Notice,   // read as meant, but not as written (full-width digits)
        Warning,  // read by the rules, but the result is probably not what was meant
        Error,    // the file cannot be read on from here, or a value that cannot be meant
    };
    // What mends it at one stroke, for a front-end that offers it: the loop list made anew from
    // the topology (`zef --loops`; the page's 管網構成を作る).
    enum class Remedy { None, LoopList };
    Level level = Level::Warning;
    int line = 0;
    std::string section;
    std::string message;
    Remedy remedy = Remedy::None;
};

// Which check found them: the check of the data file, before the calculation, or the check
// of the calculation's results, after it.
enum class FindingSource { DataFile, Results };

// "データファイルの確認" or "計算結果の確認": how the findings of a check are headed.
const char* check_name(FindingSource source);

// "注意", "警告" or "エラー".
const char* level_name(Finding::Level level);

// One line of the list the engineer reads: "12行目（管路構成）: 警告: ...".
std::string finding_text(const Finding& f);

// How many findings of the level the list holds.
size_t count_level(const std::vector<Finding>& findings, Finding::Level level);

// "エラー 1 件、警告 2 件、注意 1 件" (the levels that occur), or "問題はありません".
std::string findings_summary(const std::vector<Finding>& findings);

// Whether the findings hold a warning or an error: what makes `zef --check` end with status 1
// and a strict run fail. Notices alone do not.
bool has_problems(const std::vector<Finding>& findings);

}  // namespace zef
