#include "hydraulics/loop_pipe_support.h"

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "state/calc_state.h"
#include "state/numeric.h"

namespace zef {

namespace {
// The name in a table of node names, or nothing when the table does not reach (j, i).
std::string name_at(const Table2<std::string>& t, int32_t j, int32_t i) {
    if (!t.created() || j < 0 || j > t.upper1() || i < 0 || i > t.upper2()) return {};
    return t(j, i);
}

[[noreturn]] void fail_pipe(Run& run, int32_t j, int32_t i, const std::string& what) {
    fail_run(run, loop_pipe_label(run.st, j, i) + " の" + what);
}
}  // namespace

std::string loop_pipe_label(const CalcState& s, int32_t j, int32_t i) {
    std::string text = "管網 " + std::to_string(i) + " の管路 " + std::to_string(j);
    std::string from = name_at(s.loop_pipe_from, j, i);
    std::string to = name_at(s.loop_pipe_to, j, i);
    if (!from.empty() || !to.empty()) text += "（" + from + " → " + to + "）";
    return text;
}

void check_loop_pipe_data(Run& run, int32_t j, int32_t i) {
    const CalcState& s = run.st;
    const float d = s.loop_pipe_diameter(j, i);
    const float c = s.loop_pipe_c_value(j, i);
    const float len = s.loop_pipe_length(j, i);
    // Diameters are metres inside the calculation; the engineer wrote and reads them in mm.
    if (!(d > 0))
        fail_pipe(
            run, j, i,
            "口径 " + number_text(static_cast<float>(static_cast<double>(d) * 1000)) + " mm が正の値ではありません");
    if (!(c > 0)) fail_pipe(run, j, i, "Ｃ値 " + number_text(c) + " が正の値ではありません");
    if (!(len >= 0)) fail_pipe(run, j, i, "延長 " + number_text(len) + " m が負の値です");
}

std::string balancing_progress_line(const CalcState& s, int32_t i, float closure) {
    return "修正回数  = " + number_text(s.correction_count) + "  管網番号 = " + number_text(s.loop_number(i)) +
           "  計算精度  (Σh) = ｜" + number_text(closure) + "｜";
}

}  // namespace zef
