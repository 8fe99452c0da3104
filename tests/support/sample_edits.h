// Helpers of the tests that break one line of a data file the way people do by hand and look
// for the finding that names it.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/finding.h"

namespace zef::testing {

// The findings one a line, as the checker prints them, for a failing test's message.
inline std::string finding_listing(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += "  " + finding_text(f) + "\n";
    return out.empty() ? "  (none)\n" : out;
}

// `text` with the first `from` on line `line` (from 1) replaced by `to`, its lines ended by LF;
// empty when that line does not hold `from`.
inline std::string with_replacement(const std::string& text, int line, std::string_view from, std::string_view to) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (line < 1 || line > static_cast<int>(lines.size())) return "";
    std::string& edited = lines[static_cast<size_t>(line - 1)];
    const size_t at = edited.find(from);
    if (at == std::string::npos) return "";
    edited.replace(at, from.size(), to);
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// How many of the findings name line `line` at `level` with `says` in their message.
inline int count_named(const std::vector<Finding>& findings, int line, Finding::Level level, std::string_view says) {
    int named = 0;
    for (const Finding& f : findings)
        named += f.line == line && f.level == level && f.message.find(says) != std::string::npos;
    return named;
}

}  // namespace zef::testing
