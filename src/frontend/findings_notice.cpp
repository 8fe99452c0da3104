/*
 * Builds the message for a check: the title is the check's name, the text is one summary sentence,
 * and the list holds the findings one a line.
 */
#include "frontend/findings_notice.h"

namespace zef {

FindingsNotice findings_notice(const std::vector<Finding>& findings, FindingSource source) {
    constexpr size_t kShown = 40;
    FindingsNotice notice;
    notice.title = check_name(source);
    notice.text = notice.title + "で" + findings_summary(findings) + "が見つかりました。";
    for (size_t k = 0; k < findings.size() && k < kShown; ++k)
        notice.list += (k ? "\n" : "") + finding_text(findings[k]);
    // With 45 findings, the list shows 40 lines and ends with ほか 5 件.
    if (findings.size() > kShown) notice.list += "\nほか " + std::to_string(findings.size() - kShown) + " 件";
    return notice;
}

}  // namespace zef
