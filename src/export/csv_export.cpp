#include "export/csv_export.h"

#include <initializer_list>

#include "export/decimal_text.h"
#include "io/text_codec.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Whether the text is wholly a decimal number (a sign, digits with at most one point, an
// exponent), which a spreadsheet reads as that number.
bool plain_number(std::string_view text) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// Whether a spreadsheet would take the text for a formula (=, +, -, @ first), or drop its
// first character (a tab, a carriage return), unless it is a plain number.
bool formula_like(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r': return !plain_number(text);
        default: return false;
    }
}

// A field as a CSV file holds it, appended to `out`: after an apostrophe when it is
// formula-like, so that a spreadsheet opens it as text (a text from the data file, such as a
// pipe type named =HYPERLINK(...), is never evaluated); quoted (a quote doubled) when it holds
// a comma, a quote or a line end, or begins or ends with a blank.
void append_field(std::string& out, std::string_view text) {
    const std::string_view mark = formula_like(text) ? "'" : "";
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted) {
        out += mark;
        out += text;
        return;
    }
    out += '"';
    out += mark;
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

std::string node_results_csv(const CaseResults& results) {
    std::string out;
    add_row(out, {"節点名", "地盤高(m)", "動水頭(m)", "有効水頭(m)", "静水圧(m)"});
    for (const NodeResult& r : results.nodes) {
        if (!r.has_row) continue;
        const float effective = r.effective();
        add_row(out, {r.name, decimal_text(r.row_ground), decimal_text(r.grade), decimal_text(effective),
                      decimal_text(r.static_head())});
    }
    return out;
}

std::string pipe_results_csv(const CaseResults& results) {
    std::string out;
    add_row(out, {"管網", "位置", "始点", "終点", "区間", "管種", "口径(mm)", "流速係数(C)", "管路長(m)", "流量(L/s)",
                  "流速(m/s)", "動水勾配(‰)", "損失水頭(m)"});
    for (const LoopResult& loop : results.loops)
        for (const PipeResult& p : loop.pipes)
            add_row(out, {std::to_string(p.loop), std::to_string(p.position), p.from, p.to, decimal_text(p.link),
                          p.type_name, decimal_text(p.diameter, 3), decimal_text(p.c_value), decimal_text(p.length),
                          held_decimal_text(p.flow, 3), decimal_text(p.velocity), decimal_text(p.gradient, 3),
                          held_decimal_text(p.head_loss)});
    return out;
}

void CsvExport::case_done(const Run&, const CaseResults& results) {
    const int32_t period = results.period;
    const auto encode = [&](std::string text) {
        return encoding_ == CsvEncoding::Cp932 ? utf8_to_cp932(text) : "\xEF\xBB\xBF" + text;
    };
    write_file(folder_ / period_file_name(period, "nodes.csv"), encode(node_results_csv(results)));
    write_file(folder_ / period_file_name(period, "pipes.csv"), encode(pipe_results_csv(results)));
}

std::optional<OutputPlace> CsvExport::output_place() const {
    if (written().empty()) return std::nullopt;
    return OutputPlace{"CSV", folder_.string()};
}

}  // namespace zef
