#include "hydraulics/loop_pipe_support.h"

#include "state/calc_state.h"
#include "state/numeric.h"

namespace zef {

namespace {
// The name in a table of node names, or nothing when the table does not reach (j, i).
std::string name_at(const Table2<std::string>& t, int32_t j, int32_t i) {
    if (!t.created() || j < 0 || j > t.upper1() || i < 0 || i > t.upper2()) return {};
    return t(j, i);
}
}  // namespace

std::string loop_pipe_label(const CalcState& s, int32_t j, int32_t i) {
    std::string text = "管網 " + std::to_string(i) + " の管路 " + std::to_string(j);
    std::string from = name_at(s.loop_pipe_from, j, i);
    std::string to = name_at(s.loop_pipe_to, j, i);
    if (!from.empty() || !to.empty()) text += "（" + from + " → " + to + "）";
    return text;
}

void fail_single_at(double v, const CalcState& s, int32_t j, int32_t i, const char* what) {
    const std::string quantity = loop_pipe_label(s, j, i) + " の" + what;
    to_single(v, quantity);  // throws: single_at calls this only for values a Single cannot hold
    throw RunFailure(quantity + " が単精度の範囲を超えています");
}

}  // namespace zef
