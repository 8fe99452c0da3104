// The message that tells the user what a check found (the data file's before the run, the
// results' after it): the same in the window and the page.
#pragma once

#include <string>
#include <vector>

#include "io/finding.h"

namespace zef {

struct FindingsNotice {
    std::string title;  // the check's name: "データファイルの確認" or "計算結果の確認"
    std::string text;   // "データファイルの確認で警告 1 件が見つかりました。"
    std::string list;   // the findings as `zef --check` prints them, one a line (at most 40, then "ほか n 件")
};

FindingsNotice findings_notice(const std::vector<Finding>& findings, FindingSource source);

}  // namespace zef
