#include "export/csv_export.h"

#include <initializer_list>

#include "context/run.h"
#include "export/decimal_text.h"
#include "io/text_codec.h"
#include "reports/hydraulic_report.h"
#include "state/numeric.h"

namespace zef {

namespace {

// A field as a CSV file holds it, appended to `out`: quoted (a quote doubled) when it holds a
// comma, a quote or a line end, or begins or ends with a blank.
void append_field(std::string& out, std::string_view text) {
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void add_row(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) out += ',';
        append_field(out, field);
        first = false;
    }
    out += "\r\n";
}

}  // namespace

std::string csv_field(std::string_view text) {
    std::string out;
    append_field(out, text);
    return out;
}

std::string node_results_csv(const Run& run) {
    std::string out;
    add_row(out, {"節点名", "地盤高(m)", "動水頭(m)", "有効水頭(m)", "静水圧(m)"});
    const int32_t nodes = count_of(run.st.node_count);
    for (int32_t k = 1; k <= nodes; ++k) {
        NodeResult r;
        if (!node_result(run, k, r)) continue;
        add_row(out, {*r.name, decimal_text(r.ground), decimal_text(r.grade), decimal_text(r.effective),
                      decimal_text(r.static_head)});
    }
    return out;
}

std::string pipe_results_csv(const Run& run) {
    const CalcState& s = run.st;
    std::string out;
    add_row(out, {"管網", "位置", "始点", "終点", "区間", "管種", "口径(mm)", "流速係数(C)", "管路長(m)", "流量(L/s)",
                  "流速(m/s)", "動水勾配(‰)", "損失水頭(m)"});
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            add_row(out,
                    {std::to_string(i), std::to_string(j), s.loop_pipe_from(j, i), s.loop_pipe_to(j, i),
                     decimal_text(s.loop_pipe_link(j, i)), s.loop_pipe_type_name(j, i),
                     decimal_text(s.loop_pipe_diameter(j, i), 3), decimal_text(s.loop_pipe_c_value(j, i)),
                     decimal_text(s.loop_pipe_length(j, i)), held_decimal_text(s.loop_pipe_flow(j, i), 3),
                     decimal_text(s.loop_pipe_velocity(j, i)), decimal_text(s.loop_pipe_hydraulic_gradient(j, i), 3),
                     held_decimal_text(s.loop_pipe_head_loss(j, i))});
        }
    }
    return out;
}

void CsvExport::case_done(const Run& run) {
    const int32_t period = run.st.current_case;
    const auto encode = [&](std::string text) {
        return encoding_ == CsvEncoding::Cp932 ? utf8_to_cp932(text) : "\xEF\xBB\xBF" + text;
    };
    write_file(folder_ / period_file_name(period, "nodes.csv"), encode(node_results_csv(run)));
    write_file(folder_ / period_file_name(period, "pipes.csv"), encode(pipe_results_csv(run)));
}

}  // namespace zef
