/*
 * Builds the failure messages of Table1 and Table2 and throws them as RunFailure, so the inline
 * checks in the header stay small; each function is reached only after a check has already failed,
 * and none returns.
 */
#include "state/table.h"

namespace zef::table_detail {

void fail_not_created(const char* name) {
    throw RunFailure(std::string("表 ") + name + " が作られていないのに使われました");
}

void fail_bad_bound(const char* name, int64_t upper) {
    throw RunFailure(std::string("表 ") + name + " を上限 " + std::to_string(upper) + " で作れません");
}

void fail_too_large(const char* name, int64_t upper1, int64_t upper2) {
    std::string bounds = std::to_string(upper1);
    // Table1 passes -1 as the second bound, so upper 5 is shown as 5; Table2 with bounds (5, 7) is
    // shown as (5, 7).
    if (upper2 >= 0) bounds = "(" + bounds + ", " + std::to_string(upper2) + ")";
    throw RunFailure(std::string("表 ") + name + " を上限 " + bounds + " で作れません: 件数が大きすぎます");
}

void fail_index1(const char* name, int64_t i, int32_t upper) {
    throw RunFailure(std::string("表 ") + name + " の添字 " + std::to_string(i) + " が範囲 0.." +
                     std::to_string(upper) + " を超えています");
}

void fail_index2(const char* name, int64_t i, int64_t j, int32_t upper1, int32_t upper2) {
    throw RunFailure(std::string("表 ") + name + " の添字 (" + std::to_string(i) + ", " + std::to_string(j) +
                     ") が範囲 (0.." + std::to_string(upper1) + ", 0.." + std::to_string(upper2) + ") を超えています");
}

}  // namespace zef::table_detail
