/*
 * Holds the range table for every number field and checks the field map of a data file against it.
 * make_table builds the rows through range and the modifiers with_zero, not_zero, means and
 * by_column. field_ranges keeps that table in a function-local static, and field_range_of hands
 * out the first row that covers a section and field. check_field_ranges walks the number fields
 * and skips those the reading already flagged. It gives an Error for an impossible value and a
 * Warning for an unusual one, and gathers the remaining values of column rows; check_column then
 * compares each column with its median, and check_pairs tests the paired fields.
 * field_range_table_markdown renders the same rows as Markdown.
 */
#include "check/field_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "io/number_format.h"

namespace zef {

namespace {

// An infinite bound stands for no bound. Every comparison against it holds on that side, and
// std::isfinite tells the text builders to leave that side out.
constexpr double kNone = std::numeric_limits<double>::infinity();

// Hint for a millimetre field whose value lies under its low bound. Every diameter row passes it
// as low_means.
const char* const kMm = "m で書いていませんか（mm で書きます。0.3 m なら 300）";
const char* const kMmPerDay = "m/日 で書いていませんか（mm/日 で書きます）";

// Builds a row from positional bounds: min and max give the possible range, and low and high the
// plausible one. The flags and hints keep their defaults until a modifier sets them.
FieldRange range(Section section, int first, int last, const char* name, const char* unit, double min, double max,
                 double low, double high) {
    FieldRange r;
    r.section = section;
    r.first_field = first;
    r.last_field = last;
    r.name = name;
    r.unit = unit;
    r.min = min;
    r.max = max;
    r.low = low;
    r.high = high;
    return r;
}

// Modifiers of a table row.
FieldRange with_zero(FieldRange r) {
    r.zero_plausible = true;
    return r;
}
FieldRange not_zero(FieldRange r) {
    r.zero_impossible = true;
    return r;
}
// Sets both hints at once. An empty string means no hint on that side, which is how make_table
// gives only one of them.
FieldRange means(FieldRange r, const char* low, const char* high) {
    r.low_means = low;
    r.high_means = high;
    return r;
}
// Only rows marked here are gathered into columns for the median test of check_column.
FieldRange by_column(FieldRange r) {
    r.column = true;
    return r;
}

// field_range_of tries the rows in this order and takes the first that covers a field. The
// Markdown table lists them in the same order.
std::vector<FieldRange> make_table() {
    using S = Section;
    std::vector<FieldRange> t;
    // 制御パラメータ
    t.push_back(range(S::Control, 1, 1, "管種の数", "", 0, 10, 0, 10));
    t.push_back(range(S::Control, 2, 2, "口径と単価の表の行数", "", 0, kNone, 1, 100));
    t.push_back(range(S::Control, 3, 3, "流量（0 = 面積から、1 = 節点の流量）", "", -kNone, kNone, 0, 2));
    // With every bound infinite, this field can never be impossible or unusual, and the Markdown
    // shows どれでも for it.
    t.push_back(range(S::Control, 4, 4, "管口（0 = 管径を設計）", "", -kNone, kNone, -kNone, kNone));
    t.push_back(means(with_zero(range(S::Control, 5, 5, "仮管径の下限（検討）", "mm", 0, kNone, 10, 3000)), kMm, ""));
    t.push_back(means(with_zero(range(S::Control, 6, 6, "最小管径", "mm", 0, kNone, 10, 3000)), kMm, ""));
    t.push_back(range(S::Control, 7, 10, "経過・印刷・調書・チエ", "", -kNone, kNone, 0, 9));
    t.push_back(range(S::Control, 12, 12, "結果（1 = ファイル）", "", -kNone, kNone, 0, 9));
    // 一般パラメータ
    t.push_back(means(not_zero(range(S::General, 1, 1, "計算精度", "m", 0, kNone, 1e-5, 0.1)), "",
                      "mm で書いていませんか（m で書きます。1 mm なら 0.001）"));
    // Field 2 is the high water level and field 3 the low. check_pairs reads them as row 1, fields
    // 2 and 3, and compares them.
    t.push_back(range(S::General, 2, 3, "水源の水位（高水・低水）", "m", -kNone, kNone, -100, 4000));
    t.push_back(range(S::General, 4, 4, "代かき日数", "日", 0, 19, 0, 19));
    t.push_back(range(S::General, 5, 5, "雑給水の種類数", "", 0, kNone, 0, 20));
    t.push_back(range(S::General, 6, 6, "加減圧節点の数", "", 0, kNone, 0, 100));
    // 需要パラメータ
    t.push_back(means(not_zero(range(S::Demand, 1, 1, "散水（用水効率）", "", 0, 1, 0.5, 1)), "",
                      "百分率で書いていませんか（85 % なら 0.85 と書きます）"));
    t.push_back(range(S::Demand, 2, 2, "管水（1 = 代かき前は管理用水を送らない）", "", -kNone, kNone, -kNone, kNone));
    t.push_back(range(S::Demand, 3, 4, "副水源の数・土壌の種類数", "", 0, kNone, 0, 20));
    // A last field of 0 covers every field from the first to the end of the row, so each depth in
    // the row is checked.
    t.push_back(means(range(S::PuddlingDepths, 1, 0, "代かき減水深", "mm/日", 0, kNone, 20, 500), kMmPerDay, ""));
    t.push_back(
        means(with_zero(range(S::ManagementDepths, 1, 0, "管理減水深", "mm/日", 0, kNone, 1, 200)), kMmPerDay, ""));
    t.push_back(means(range(S::NormalDepths, 1, 0, "普通期減水深", "mm/日", 0, kNone, 1, 100), kMmPerDay, ""));
    t.push_back(with_zero(range(S::SubSources, 2, 0, "副水源水量", "L/s", 0, kNone, 0.01, 10000)));
    // 管種
    t.push_back(not_zero(range(S::CValues, 1, 0, "Ｃ値（流速係数）", "", 0, kNone, 50, 160)));
    t.push_back(means(with_zero(range(S::TypeMinDiameters, 1, 0, "管種の最小口径（ＤMin）", "mm", 0, kNone, 10, 5000)),
                      kMm, ""));
    t.push_back(means(with_zero(range(S::TypeMaxDiameters, 1, 0, "管種の最大口径（ＤMax）", "mm", 0, kNone, 10, 10000)),
                      kMm, ""));
    // 口径と単価
    t.push_back(means(not_zero(range(S::DiameterPrices, 1, 1, "口径", "mm", 0, kNone, 10, 5000)), kMm, ""));
    t.push_back(with_zero(range(S::DiameterPrices, 2, 0, "単価", "円/m", 0, kNone, 100, 5e6)));
    // 設計の基準
    t.push_back(means(with_zero(range(S::BandMinDiameters, 1, 0, "丸め範囲の下限（Ｄmin）", "mm", 0, kNone, 10, 10000)),
                      kMm, ""));
    t.push_back(means(with_zero(range(S::BandMaxDiameters, 1, 0, "丸め範囲の上限（Ｄmax）", "mm", 0, kNone, 10, 10000)),
                      kMm, ""));
    t.push_back(means(not_zero(range(S::TentativeDiameters, 1, 0, "仮口径", "mm", 0, kNone, 10, 5000)), kMm, ""));
    t.push_back(means(with_zero(range(S::TentativeGradients, 1, 0, "仮動水勾配", "‰", 0, kNone, 0.1, 100)),
                      "m/m で書いていませんか（‰ で書きます。0.004 なら 4）", ""));
    // 管路の接続
    FieldRange diameter = means(with_zero(range(S::Topology, 5, 7, "口径", "mm", 0, kNone, 10, 5000)),
                                "m で書いていませんか（1 = 設計する管、10 以上 = 固定口径 mm）", "");
    // A diameter of 1 is accepted besides 0 and 10 to 5000 mm. A value such as 0.3 lies under low
    // and gets the hint about metres.
    diameter.one_plausible = true;
    t.push_back(diameter);
    // The three length fields form one column, so a length is compared with the other lengths of
    // every row.
    t.push_back(by_column(means(with_zero(range(S::Topology, 8, 10, "延長", "m", 0, kNone, 1, 20000)),
                                "km で書いていませんか（m で書きます。1 m 未満は概算工事費で 0 m になります）", "")));
    t.push_back(range(S::Topology, 11, 13, "管種番号", "", 0, kNone, 0, 10));
    t.push_back(range(S::Topology, 14, 15, "入・出の数", "", 0, 3, 0, 3));
    // 節点データ
    t.push_back(by_column(means(with_zero(range(S::NodeAreas, 2, 2, "面積", "m2", 0, kNone, 10, 1e7)),
                                "ha で書いていませんか（m2 で書きます。1 ha = 10000 m2）", "")));
    t.push_back(range(S::NodeAreas, 3, 3, "地盤高", "m", -kNone, kNone, -100, 4000));
    t.push_back(range(S::NodeAreas, 4, 5, "代かき日・土壌番号", "", 0, kNone, 0, 20));
    t.push_back(range(S::NodePeriodFlows, 2, 2, "地盤高", "m", -kNone, kNone, -100, 4000));
    // Node flows may be negative, so the possible range is open on both sides and only ±10000 is
    // unusual.
    t.push_back(range(S::NodePeriodFlows, 3, 0, "節点の流量", "L/s", -kNone, kNone, -10000, 10000));
    // 雑給水と加減圧
    t.push_back(range(S::MiscCategories, 2, 2, "雑給水の原単位", "L/日", 0, kNone, 0, 100000));
    t.push_back(range(S::MiscUnits, 2, 0, "雑給水の数", "", 0, kNone, 0, 10000));
    t.push_back(with_zero(range(S::PressureNodes, 2, 2, "加減圧", "m", -kNone, kNone, -500, 200)));
    return t;
}

// Matches a section number and a field within the row's span, where last_field 0 leaves the upper
// end open. Example: the Topology row for fields 8 to 10 covers field 9 but not field 11.
bool covers(const FieldRange& r, int section, int field) {
    return static_cast<int>(r.section) == section && field >= r.first_field &&
           (r.last_field == 0 || field <= r.last_field);
}

// Values are shown as the file gave them: a Single's digits, not its double's.
std::string bound_text(double v) {
    // Whole numbers below 1e9 print as integers, so 300 shows as 300. Other values are narrowed to
    // float before number_text, as the comment above says.
    if (v == std::floor(v) && std::fabs(v) < 1e9) return std::to_string(static_cast<long long>(v));
    return number_text(static_cast<float>(v));
}

std::string with_unit(double v, const char* unit) {
    // The unit follows after a space only when it is not empty.
    return bound_text(v) + (*unit ? std::string(" ") + unit : std::string());
}

// "0 より大きく 1 以下の値" and the like.
std::string possible_text(const FieldRange& r) {
    // Example: the water efficiency row (min 0, max 1, zero impossible) gives 0 より大きく 1 以下の値. A
    // row with min 0 and no max gives 0 以上の値.
    const bool low = std::isfinite(r.min), high = std::isfinite(r.max);
    const bool above = r.zero_impossible && r.min == 0;
    std::string text;
    if (low)
        text = bound_text(r.min) + (above ? (high ? " より大きく " : " より大きい") : (high ? " 以上 " : " 以上の"));
    if (high) text += bound_text(r.max) + " 以下の";
    return text + "値";
}

// Zero is impossible only through the flag, even though 0 lies inside [min, max] for those rows.
bool impossible(const FieldRange& r, double v) { return v < r.min || v > r.max || (r.zero_impossible && v == 0); }

// 0 and 1 are accepted before the [low, high] test, so they pass even where that span excludes
// them.
bool plausible(const FieldRange& r, double v) {
    if (v == 0 && r.zero_plausible) return true;
    if (v == 1 && r.one_plausible) return true;
    return v >= r.low && v <= r.high;
}

std::string taken(double v) { return "計算ではこのまま " + bound_text(v) + " として計算します"; }

// The fields of one column, collected for check_column, with the range row that made them a
// column.
struct Column {
    const FieldRange* range = nullptr;
    std::vector<const FieldRecord*> fields;
};

// A value at least ten times every other value of its column, or at most a tenth of them: the
// median of the others is the yardstick, so one slip does not move it.
void check_column(const Column& column, std::vector<Finding>& out) {
    // Only positive values take part. Zeros and negatives neither count toward the five nor are
    // compared.
    std::vector<double> values;
    for (const FieldRecord* f : column.fields)
        if (f->value > 0) values.push_back(f->value);
    // Fewer than five positive values give no yardstick, and nothing is reported.
    if (values.size() < 5) return;
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values. Example: 10, 12, 15, 200
    // and 14 sort to 10, 12, 14, 15, 200, so the median is 14, and 200 / 14 ≈ 14.3 gives a notice.
    const double median = values[values.size() / 2];
    for (const FieldRecord* f : column.fields) {
        if (!(f->value > 0) || !plausible(*column.range, f->value)) continue;
        const double ratio = f->value / median;
        // Only ratios strictly between 0.1 and 10 are passed over, so a ratio of exactly 10 or 0.1
        // is reported.
        if (ratio < 10 && ratio > 0.1) continue;
        const FieldRange& r = *column.range;
        out.push_back({Finding::Level::Notice, f->line, section_name(r.section),
                       std::string(r.name) + " " + with_unit(f->value, r.unit) + " は同じ欄のほかの値（中ほどの値 " +
                           with_unit(median, r.unit) + "）の" + (ratio >= 10 ? " 10 倍以上" : " 10 分の 1 以下") +
                           "です。桁の書き間違いではありませんか"});
    }
}

// The number fields by section, row and field.
using FieldIndex = std::map<std::tuple<int, int, int>, const FieldRecord*>;

// try_emplace keeps the first field of a key, so a later field with the same section, row and
// field is not indexed.
FieldIndex index_numbers(const std::vector<FieldRecord>& fields) {
    FieldIndex index;
    for (const FieldRecord& f : fields)
        if (f.is_number) index.try_emplace({f.section, f.row, f.field}, &f);
    return index;
}

const FieldRecord* field_at(const FieldIndex& index, Section section, int row, int field) {
    auto it = index.find({static_cast<int>(section), row, field});
    return it == index.end() ? nullptr : it->second;
}

// Pairs that cannot be: the low water level above the high, a band or a type range whose lower
// end is not below its upper end.
void check_pairs(const std::vector<FieldRecord>& fields, std::vector<Finding>& out) {
    // The water levels are row 1, fields 2 and 3 of the General section, the same fields the range
    // row for General fields 2 to 3 covers.
    const FieldIndex index = index_numbers(fields);
    const FieldRecord* high = field_at(index, Section::General, 1, 2);
    const FieldRecord* low = field_at(index, Section::General, 1, 3);
    if (high && low && high->value < low->value)
        out.push_back({Finding::Level::Error, low->line, section_name(Section::General),
                       "水源の低水位 " + bound_text(low->value) + " m が高水位 " + bound_text(high->value) +
                           " m より高くなっています。高水と低水が入れ替わっていませんか（計算では有効水頭が低水位から、"
                           "静水頭が高水位から決まるため、静水頭が有効水頭より小さくなります）"});
    const std::pair<Section, Section> ranges[] = {{Section::BandMinDiameters, Section::BandMaxDiameters},
                                                  {Section::TypeMinDiameters, Section::TypeMaxDiameters}};
    // Each number of a lower section is paired with the field of the same row and field in its
    // upper section. A missing upper or an upper of 0 is skipped, and a lower equal to its upper
    // is reported.
    for (const auto& [lower_section, upper_section] : ranges)
        for (const FieldRecord& lower : fields) {
            if (lower.section != static_cast<int>(lower_section) || !lower.is_number) continue;
            const FieldRecord* upper = field_at(index, upper_section, lower.row, lower.field);
            if (!upper || upper->value == 0 || lower.value < upper->value) continue;
            out.push_back({Finding::Level::Warning, upper->line, section_name(upper_section),
                           std::to_string(lower.field) + " 番目の上限 " + bound_text(upper->value) + " mm が下限 " +
                               bound_text(lower.value) + " mm（" + std::to_string(lower.line) +
                               " 行目）以下です。この範囲に入る口径はありません"});
        }
}

}  // namespace

const std::vector<FieldRange>& field_ranges() {
    // Built on first use and initialized once, even when several threads call it. The pointers
    // from field_range_of stay valid from then on.
    static const std::vector<FieldRange> table = make_table();
    return table;
}

// A linear search of the table that returns the first covering row, or nullptr when no row covers
// the field.
const FieldRange* field_range_of(int section, int field) {
    for (const FieldRange& r : field_ranges())
        if (covers(r, section, field)) return &r;
    return nullptr;
}

std::string field_range_table_markdown() {
    std::string out =
        "| 区分 | 欄 | 単位 | ありえない値（エラー） | 普通の値（外れると警告） | 外れたときに考えられること |\n"
        "|---|---|---|---|---|---|\n";
    for (const FieldRange& r : field_ranges()) {
        std::string impossible_text;
        // With zero impossible and min 0 this reads 0 以下. Otherwise a finite min gives 未満, a
        // finite max adds 超, and with neither the cell shows an em dash.
        if (r.zero_impossible && r.min == 0) impossible_text = "0 以下";
        else if (std::isfinite(r.min)) impossible_text = bound_text(r.min) + " 未満";
        if (std::isfinite(r.max)) impossible_text += (impossible_text.empty() ? "" : "、") + bound_text(r.max) + " 超";
        // The plausible span is printed when either bound is finite. Rows with neither show どれでも.
        std::string usual = std::isfinite(r.low) || std::isfinite(r.high)
                                ? bound_text(r.low) + " 〜 " + bound_text(r.high)
                                : std::string("どれでも");
        if (r.zero_plausible) usual += "、0";
        if (r.one_plausible) usual += "、1";
        // The low and high hints and the column note are joined with " / ", and empty parts are
        // left out.
        std::string hint = r.low_means;
        if (*r.high_means) hint += (hint.empty() ? "" : " / ") + std::string(r.high_means);
        if (r.column)
            hint += std::string(hint.empty() ? "" : " / ") + "同じ欄のほかの値の 10 倍以上・10 分の 1 以下は注意";
        out += std::string("| ") + section_name(r.section) + " | " + r.name + " | " + r.unit + " | " +
               (impossible_text.empty() ? "—" : impossible_text) + " | " + usual + " | " + hint + " |\n";
    }
    return out;
}

std::vector<Finding> check_field_ranges(const std::vector<FieldRecord>& fields) {
    std::vector<Finding> out;
    std::map<std::pair<int, int>, Column> columns;  // by section and field
    for (const FieldRecord& f : fields) {
        if (!f.is_number) continue;
        // A field that is not wholly a number has its finding from the reading already.
        bool whole = false;
        // whole is set when the half-width form of the text is a number throughout. A partly
        // numeric field is skipped, but an empty one goes on and is read as 0.
        parse_leading_number(half_width_number(f.text), &whole);
        if (!whole && !f.text.empty()) continue;
        const FieldRange* r = field_range_of(f.section, f.field);
        if (!r) continue;
        const double v = f.value;
        const char* section = section_name(r->section);
        const std::string value = std::string(r->name) + " " + with_unit(v, r->unit);
        // A quoted empty field does not count as empty here, so it gets no note about a blank
        // field.
        const bool empty = f.text.empty() && !f.quoted;
        // What the value probably is: another unit, for a value that is not empty, 0 or negative.
        const char* hint = empty || !(v > 0) ? "" : v > r->high ? r->high_means : r->low_means;
        const std::string why =
            (empty ? std::string("欄が空のため 0 と読みます（値が件数より少ないと、次の行の空欄も読みます）。")
                   : std::string()) +
            (*hint ? std::string(hint) + "。" : "") + taken(v);
        // Each field gets at most one finding: an Error first, else a Warning. Only a field with
        // neither goes on as a column value.
        if (impossible(*r, v)) {
            out.push_back({Finding::Level::Error, f.line, section,
                           value + " はありえない値です（" + possible_text(*r) + "です）。" + why});
            continue;
        }
        if (!plausible(*r, v)) {
            out.push_back({Finding::Level::Warning, f.line, section,
                           value + " は普通の値（" + bound_text(r->low) + " 〜 " + with_unit(r->high, r->unit) +
                               "）から外れています。" + why});
            continue;
        }
        if (r->column) {
            // Example: the Topology length fields 8, 9 and 10 all land under the key (Topology,
            // 8).
            Column& c = columns[{f.section, r->first_field}];  // the fields of one range are one column
            c.range = r;
            c.fields.push_back(&f);
        }
    }
    // Column notices come after all Errors and Warnings of single fields, and the findings of the
    // pairs come last.
    for (const auto& [key, column] : columns) check_column(column, out);
    check_pairs(fields, out);
    return out;
}

}  // namespace zef
