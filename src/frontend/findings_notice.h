// The message that tells the user what the check of the data file found before the run: the
// same in the window and the page.
#pragma once

#include <string>
#include <vector>

#include "io/finding.h"

namespace zef {

struct FindingsNotice {
    std::string title;  // "データファイルの確認"
    std::string text;   // "データファイルの確認で警告 1 件が見つかりました。"
    std::string list;   // the findings as `zef --check` prints them, one a line (at most 40, then "ほか n 件")
};

FindingsNotice findings_notice(const std::vector<Finding>& findings);

}  // namespace zef
