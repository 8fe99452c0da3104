/*
 * Turns findings into the text shown to the engineer: names for each check and level, one line per
 * finding with its line and section, and a summary count per level. Only warnings and errors count
 * as problems, never notices.
 */
#include "io/finding.h"

#include <algorithm>

namespace zef {

const char* check_name(FindingSource source) {
    switch (source) {
        case FindingSource::DataFile: return "データファイルの確認";
        case FindingSource::Results: return "計算結果の確認";
    }
    return "";
}

const char* level_name(Finding::Level level) {
    switch (level) {
        case Finding::Level::Notice: return "注意";
        case Finding::Level::Warning: return "警告";
        case Finding::Level::Error: return "エラー";
    }
    return "";
}

std::string finding_text(const Finding& f) {
    std::string out;
    if (f.line > 0) out += std::to_string(f.line) + "行目";
    if (!f.section.empty()) out += "（" + f.section + "）";
    if (!out.empty()) out += ": ";
    return out + level_name(f.level) + ": " + f.message;
}

size_t count_level(const std::vector<Finding>& findings, Finding::Level level) {
    return static_cast<size_t>(
        std::count_if(findings.begin(), findings.end(), [level](const Finding& f) { return f.level == level; }));
}

std::string findings_summary(const std::vector<Finding>& findings) {
    std::string out;
    // Levels are listed from most to least severe, skipping any with no findings. Two warnings and
    // one notice thus give those two counts, joined in that order.
    for (Finding::Level level : {Finding::Level::Error, Finding::Level::Warning, Finding::Level::Notice}) {
        const size_t n = count_level(findings, level);
        if (n == 0) continue;
        if (!out.empty()) out += "、";
        out += std::string(level_name(level)) + " " + std::to_string(n) + " 件";
    }
    return out.empty() ? "問題はありません" : out;
}

bool has_problems(const std::vector<Finding>& findings) {
    return count_level(findings, Finding::Level::Warning) + count_level(findings, Finding::Level::Error) > 0;
}

}  // namespace zef
