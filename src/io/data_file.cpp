/*
 * Loads a data file into memory as UTF-8 text and reads it front to back as a stream of comma- or
 * line-end-separated fields. It converts each field to text, float, 32- or 16-bit integer, or an
 * untyped value. open decodes the bytes once, as UTF-8 or else CP932, and open_text resets all
 * reading state. set_section and then skip_to_marker must run before a section's fields are read.
 * Every data field passes through next_data_field, which can record the field with its byte range
 * in a field map and fails on a stray marker. Irregularities that do not stop the run are
 * collected as findings, while hard errors throw RunFailure naming the file position.
 */
#include "io/data_file.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fast_float/fast_float.h>

#include "io/system_reason.h"
#include "io/text_codec.h"
#include "state/numeric.h"
#include "state/run_failure.h"

namespace zef {

const char* section_name(Section section) {
    // The entries must stay in the enum's order, because the name of section k is entry k - 1.
    static constexpr const char* kNames[kSectionCount] = {
        "制御パラメータ", "一般パラメータ", "需要パラメータ", "土壌名",         "代かき減水深",
        "管理減水深",     "普通期減水深",   "副水源",         "事業名と期別名", "管種名",
        "Ｃ値",           "管種ＤMin",      "管種ＤMax",      "口径と単価",     "Ｄmin",
        "Ｄmax",          "仮口径",         "仮勾配",         "管路構成",       "管網構成",
        "節点面積",       "節点期別流量",   "雑給水種別",     "節点雑給水",     "加減圧節点",
    };
    const int k = static_cast<int>(section);
    // Section 0 (no section) or any out-of-range value gives an empty name, which position_text
    // and the findings show as no section at all.
    return k >= 1 && k <= kSectionCount ? kNames[k - 1] : "";
}

void DataFile::open(const std::string& path) {
    std::error_code ec;
    // A directory is refused by name with the reason EISDIR, before any stream is opened on it.
    if (std::filesystem::is_directory(path, ec))
        throw RunFailure("データファイル「" + path + "」を開けません: " + system_reason(EISDIR), true);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RunFailure("データファイル「" + path + "」を開けません: " + system_reason(errno), true);
    // A project at the data model's capacity takes some 60 KB; what goes far beyond that
    // (a device, a wrong file) is refused before it fills the memory.
    constexpr size_t kMaxBytes = size_t{64} << 20;
    std::string raw;
    char chunk[1 << 16];
    // The loop also runs once more when a short final read left bytes in gcount, so the last
    // partial chunk is appended. The size check runs after each chunk, so at most one chunk beyond
    // the limit is ever held.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        raw.append(chunk, static_cast<size_t>(in.gcount()));
        if (raw.size() > kMaxBytes)
            throw RunFailure("データファイル「" + path + "」が大きすぎます（" + std::to_string(kMaxBytes >> 20) +
                                 " MiB を超えています）",
                             true);
    }
    // bad() separates a read error from the normal end of file, which sets only eof and fail.
    if (in.bad()) throw RunFailure("データファイル「" + path + "」を読めません: " + system_reason(errno), true);
    if (const char* wide = wide_encoding(raw))
        throw RunFailure("データファイル「" + path + "」は " + wide +
                             " で保存されています。Shift_JIS か UTF-8 で保存し直してください",
                         true);
    // The raw bytes are copied before raw is moved into the text, because the field map's ranges
    // refer to the bytes as opened. Without the field map, no copy is kept.
    std::string source = keep_map_ ? raw : std::string();
    if (is_valid_utf8(raw)) {
        const bool bom = raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
        // open_text clears bom_, cp932_, anchors_ and source_, so these are assigned only after it
        // returns. Setting them before the call would lose them.
        open_text(path, bom ? raw.substr(3) : std::move(raw));
        bom_ = bom ? 3 : 0;
        source_ = std::move(source);
        return;
    }
    std::vector<OffsetAnchor> anchors;
    // The anchors that map decoded offsets back to CP932 byte offsets are built only when the
    // field map is kept.
    open_text(path, keep_map_ ? cp932_to_utf8(raw, anchors) : cp932_to_utf8(raw));
    cp932_ = true;
    anchors_ = std::move(anchors);
    source_ = std::move(source);
    // This runs after open_text, which clears findings_, so the warnings it adds survive.
    note_undecodable_lines();
}

// CP932 has no U+FFFD: every one in the decoded text stands for bytes of no character.
void DataFile::note_undecodable_lines() {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    constexpr int kNamed = 20;
    // last holds the line of the most recent warning, so a line with several undecodable
    // characters is warned about once. Lines beyond the first kNamed are only counted, for one
    // summary finding.
    int line = 1, named = 0, more = 0, last = 0;
    for (size_t k = 0; k < text_.size(); ++k) {
        const char c = text_[k];
        // A CR counts as a line end only when no LF follows it, so CRLF advances the line once, as
        // consume_line_end does.
        if (c == '\n' || (c == '\r' && (k + 1 == text_.size() || text_[k + 1] != '\n'))) ++line;
        // The single-byte test is a cheap filter before the full three-byte comparison.
        if (c != kReplacement[0] || text_.compare(k, kReplacement.size(), kReplacement) != 0 || line == last) continue;
        last = line;
        if (named == kNamed) {
            ++more;
            continue;
        }
        ++named;
        add_finding(Finding::Level::Warning, line,
                    "Shift_JIS の文字として読めないバイトがあります（「\xEF\xBF\xBD」として読みます）。"
                    "ファイルの文字コードを確かめてください");
    }
    if (more > 0)
        add_finding(Finding::Level::Warning, 0,
                    "ほかに " + std::to_string(more) + " 行に Shift_JIS の文字として読めないバイトがあります");
}

const char* wide_encoding(std::string_view raw) {
    // substr clamps at the end of raw, so a text shorter than the prefix simply compares unequal.
    auto starts = [&](std::string_view prefix) { return raw.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    // The UTF-32 little-endian mark begins with the UTF-16 little-endian one, so UTF-32 must be
    // tested first.
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return "UTF-32";
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return "UTF-16";
    // Without a byte-order mark: the zero bytes of the ASCII characters give the width away.
    if (raw.size() >= 4 && ((raw[0] != 0 && raw[1] == 0 && raw[2] == 0 && raw[3] == 0) ||
                            (raw[0] == 0 && raw[1] == 0 && raw[2] == 0 && raw[3] != 0)))
        return "UTF-32";
    // This is tested after UTF-32 because a UTF-32 start such as a letter followed by three zero
    // bytes also matches this two-byte pattern.
    if (raw.size() >= 2 && ((raw[0] != 0 && raw[1] == 0) || (raw[0] == 0 && raw[1] != 0))) return "UTF-16";
    return nullptr;
}

void DataFile::open_text(std::string display_name, std::string utf8_text) {
    name_ = std::move(display_name);
    text_ = std::move(utf8_text);
    // source_ starts as the decoded text. open replaces it afterwards with the raw bytes when it
    // holds them.
    source_ = keep_map_ ? text_ : std::string();
    pos_ = 0;
    line_ = 1;
    field_line_ = 0;
    open_ = true;
    // Per-file state is reset here, findings and field map included, so the same DataFile can be
    // opened again. row_ and next_field_ keep their values until the next set_section.
    findings_.clear();
    record_lines_ = {};
    at_line_start_ = true;
    in_record_ = false;
    shifted_.clear();
    cp932_ = false;
    bom_ = 0;
    anchors_.clear();
    section_number_ = 0;
    fields_.clear();
    sections_.clear();
}

void DataFile::set_section(Section section) {
    section_ = section_name(section);
    section_number_ = static_cast<int>(section);
    begin_row(1);
    // The section's begin is the read position before its marker is sought, so its range covers
    // any comment text after the previous section's last field. skip_to_marker fills in the marker
    // fields.
    if (keep_map_) sections_.push_back({section_number_, source_offset_of(pos_), 0, 0, 0});
}

size_t DataFile::source_offset_of(size_t text_offset) const {
    // A UTF-8 text offset maps to a byte offset directly, plus any skipped BOM. A CP932 offset
    // maps through the decoding anchors.
    return bom_ + (anchors_.empty() ? text_offset : source_offset(anchors_, text_offset));
}

void DataFile::record_field(const Field& f, FieldRecord::Slot slot) {
    FieldRecord r;
    r.section = section_number_;
    r.row = row_;
    // next_field_ advances with each recorded field, and read_untyped rolls it back when it
    // rereads a field.
    r.field = next_field_++;
    r.begin = source_offset_of(field_begin_);
    r.end = source_offset_of(field_end_);
    r.line = field_line_;
    r.quoted = f.quoted;
    r.slot = slot;
    r.text = f.text;
    fields_.push_back(std::move(r));
}

void DataFile::record_value(double v) {
    // This updates the record just pushed by record_field, so it must follow the matching
    // next_data_field with no other recorded field in between.
    if (!keep_map_ || fields_.empty()) return;
    fields_.back().is_number = true;
    fields_.back().value = v;
}

// The field map stays until the next open.
void DataFile::close() {
    // Only the text is released: the findings, record lines and source bytes stay for later
    // queries, like the field map.
    text_.clear();
    text_.shrink_to_fit();
    open_ = false;
}

// This is false at the end of the text, so callers test for the end separately.
bool DataFile::at_line_end() const { return pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n'); }

void DataFile::consume_line_end() {
    // CR, LF and CRLF each count as one line end.
    if (pos_ < text_.size() && text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
    }
    ++line_;
}

void DataFile::skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

namespace {

// A field's text as a cause shows it: at most 40 characters, so that a field as long as a
// whole file does not make the cause line as long.
std::string shown_field(const std::string& text) {
    constexpr size_t kShown = 40;
    size_t pos = 0;
    // Characters are counted by skipping UTF-8 continuation bytes, so a multi-byte character is
    // never cut. A text of exactly 40 characters is shown whole, with no ellipsis.
    for (size_t chars = 0; pos < text.size() && chars < kShown; ++chars) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos < text.size() ? text.substr(0, pos) + "…" : text;
}

}  // namespace

void DataFile::fail(const std::string& field_text, const std::string& what) const {
    // An empty field_text leaves the field out of both the cause and the data place, as in the
    // end-of-file failure.
    const std::string field = field_text.empty() ? std::string() : "欄「" + shown_field(field_text) + "」";
    const std::string cause = position_text() + (field.empty() ? "" : "の" + field) + ": " + what;
    throw RunFailure(cause, DataPlace{field_line_, section_, field.empty() ? what : field + ": " + what});
}

std::string DataFile::position_text() const {
    // This uses field_line_, the line where the last field began, not the read position's line,
    // which may already be past a line end.
    std::string out = "データファイル「" + name_ + "」" + std::to_string(field_line_) + "行目";
    if (!section_.empty()) out += "（" + section_ + "）";
    return out;
}

DataFile::Field DataFile::next_field(bool number_slot) {
    // Reading after close also fails here, since close clears open_.
    if (!open_) throw RunFailure("データファイルが開かれていません");
    skip_blanks();
    // field_line_ is taken after the blanks but before the field, so a failure names the line the
    // field starts on.
    field_line_ = line_;
    if (pos_ >= text_.size()) {
        // Name the file's last line, not the empty one after its final line end.
        if (line_ > 1 && !text_.empty() && (text_.back() == '\n' || text_.back() == '\r')) field_line_ = line_ - 1;
        fail("", "ファイルの終わりに達しました");
    }

    Field f;
    field_begin_ = pos_;
    if (text_[pos_] == '"') {
        // Quoted text: up to the closing quote, or to the line end when the quote is not closed.
        f.quoted = true;
        ++pos_;
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
        f.text = text_.substr(start, pos_ - start);
        field_end_ = pos_;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            field_end_ = ++pos_;
            // Whatever follows the closing quote up to the next comma or line end is dropped.
            while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) ++pos_;
        }
    } else {
        size_t start = pos_;
        // A number slot also ends at a blank, so "1 2" gives the field "1" and leaves "2" as the
        // next field. A text slot keeps inner blanks and runs to the comma or line end.
        if (number_slot) {
            while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ' ' && text_[pos_] != '\t' &&
                   !at_line_end())
                ++pos_;
        } else {
            while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) ++pos_;
        }
        size_t end = pos_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
        f.text = text_.substr(start, end - start);
        field_end_ = end;
    }
    // Separator: blanks, then one comma or one line end if it comes next.
    skip_blanks();
    // Reaching the end of the text counts as a line end for the record checks.
    bool line_end = pos_ >= text_.size();
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    else if (at_line_end()) {
        consume_line_end();
        line_end = true;
    }
    at_line_start_ = line_end;
    if (in_record_) {
        ++record_fields_;
        // The post-increment test catches only the record's first line end. For example, a 5-field
        // record whose line holds 3 fields sets the first-line count to 3.
        if (line_end && record_line_ends_++ == 0) record_fields_on_first_line_ = record_fields_;
    }
    return f;
}

int DataFile::begin_record() {
    skip_blanks();
    in_record_ = true;
    // This relies on at_line_start_ as left by the previous field's separator or set by
    // skip_to_marker.
    record_started_line_ = at_line_start_;
    record_start_line_ = line_;
    record_line_ends_ = 0;
    record_fields_ = 0;
    record_fields_on_first_line_ = 0;
    return line_;
}

void DataFile::end_record(int fields_per_record, const std::function<std::string(int)>& field_name) {
    in_record_ = false;
    // A well-formed record starts a line, and its only line end is the one after its last field.
    if (record_started_line_ && record_line_ends_ == 1 && at_line_start_) return;
    // Only the first irregular record of a section is reported, because every later record is read
    // shifted from it.
    if (shifted_from(section_) != 0) return;
    shifted_.emplace_back(section_, record_start_line_);
    const std::string per_record = "1 件は " + std::to_string(fields_per_record) + " 欄";
    std::string message;
    if (!record_started_line_)
        message = "レコードが行の途中から始まっています（" + per_record + "）。前の行の欄の数を確かめてください";
    else if (record_line_ends_ == 0) message = "この行の欄が 1 件の欄の数より多くなっています（" + per_record + "）";
    else {
        // For 5 fields per record with 3 on the first line, missing is 2 and fields 4 and 5 are
        // named.
        const int missing = fields_per_record - record_fields_on_first_line_;
        message = "この行には欄が " + std::to_string(record_fields_on_first_line_) + " あり、1 件の " +
                  std::to_string(fields_per_record) + " 欄に " + std::to_string(missing) + " 欄足りません";
        if (field_name) {
            // The missing fields by name, the first few of them.
            constexpr int kNamed = 4;
            std::string names;
            // At most kNamed names are listed, starting from the first missing field. The suffix
            // after them marks that more fields are missing.
            for (int k = record_fields_on_first_line_ + 1;
                 k <= fields_per_record && k <= record_fields_on_first_line_ + kNamed; ++k)
                names += (names.empty() ? "" : "、") + field_name(k);
            if (missing > kNamed) names += " など";
            message += "（足りない欄: " + names + "）";
        }
        message += "。足りない欄には次の行の初めの欄が読まれます";
    }
    add_finding(Finding::Level::Warning, record_start_line_, message + "。ここから後のレコードはずれて読まれます");
}

int DataFile::shifted_from(const std::string& section) const {
    for (const auto& [name, line] : shifted_)
        if (name == section) return line;
    return 0;
}

void DataFile::add_finding(Finding::Level level, int line, std::string message) {
    findings_.push_back({level, line, section_, std::move(message)});
}

void DataFile::skip_to_marker() {
    std::string text;
    while (text != "*") text = next_field(false).text;
    // A record may follow the marker on its line ("*, 1, 2, …"): it starts a line all the same.
    at_line_start_ = true;
    // A marker place is stored only when set_section pushed a record for this section, which
    // happens only with the field map kept.
    if (keep_map_ && !sections_.empty() && sections_.back().section == section_number_) {
        SectionRecord& s = sections_.back();
        s.marker_begin = source_offset_of(field_begin_);
        s.marker_end = source_offset_of(field_end_);
        s.marker_line = field_line_;
    }
}

DataFile::Field DataFile::next_data_field(bool number_slot, FieldRecord::Slot slot) {
    Field f = next_field(number_slot);
    if (keep_map_) record_field(f, slot);
    // A marker where data belongs means the counts and the sections do not match: reading on
    // would take the next section's fields for this one's.
    if (f.text == "*")
        fail(f.text, std::string("データの位置にセクションの区切り「*」があります（") +
                         (section_has_count() ? "件数とデータの数が合っていません" : "このセクションの欄が足りません") +
                         "）");
    return f;
}

std::string DataFile::read_text() { return next_data_field(false, FieldRecord::Slot::Text).text; }

double parse_leading_number(std::string_view s, bool* whole, bool* overflow) {
    size_t i = 0;
    const size_t n = s.size();
    std::string normal;
    // normal builds a plain form for fast_float: a '+' sign is dropped and a '-' sign kept.
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') normal += '-';
        ++i;
    }
    // digits counts integer and fraction digits together, so ".5" and "5." are numbers while "."
    // alone is not.
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        normal += s[i++];
        ++digits;
    }
    if (i < n && s[i] == '.') {
        normal += s[i++];
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            normal += s[i++];
            ++digits;
        }
    }
    // An exponent is taken only with at least one digit after the e and its sign. Otherwise the e
    // ends the number, so "2e" gives 2 with whole false.
    if (digits > 0 && i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < n && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        size_t exp_digits = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9') {
            exp += s[j++];
            ++exp_digits;
        }
        if (exp_digits > 0) {
            normal += exp;
            i = j;
        }
    }
    // whole requires the entire text to be consumed, so "12abc" gives 12 with whole false, and an
    // empty text is never whole.
    if (whole) *whole = digits > 0 && i == n;
    if (overflow) *overflow = false;
    if (digits == 0) return 0;
    // Beyond the double range a large magnitude is infinite and overflows every slot; a tiny
    // one is 0.
    double v = 0;
    fast_float::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (std::isinf(v)) {
        if (overflow) *overflow = true;
        return v;
    }
    // A nonzero mantissa that underflowed is returned as +0, dropping the sign of a negative
    // underflow. A written zero such as "-0" keeps its sign.
    if (v == 0 && normal.find_first_of("123456789") < normal.find('e')) return 0;
    return v;
}

std::string half_width_number(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size();) {
        // Full-width forms U+FF0B (＋), U+FF0D (－), U+FF0E (．) and U+FF10..U+FF19 (０..９):
        // EF BC 8B, EF BC 8D, EF BC 8E, EF BC 90..99.
        if (k + 2 < text.size() && text[k] == '\xEF' && text[k + 1] == '\xBC') {
            const auto c = static_cast<unsigned char>(text[k + 2]);
            // k + 2 < size guarantees three bytes are there before the third is examined.
            if (c >= 0x90 && c <= 0x99) {
                out += static_cast<char>('0' + (c - 0x90));
                k += 3;
                continue;
            }
            if (c == 0x8B || c == 0x8D || c == 0x8E) {
                out += c == 0x8B ? '+' : c == 0x8D ? '-' : '.';
                k += 3;
                continue;
            }
        }
        // Every other byte, including other EF BC sequences, is copied unchanged.
        out += text[k++];
    }
    return out;
}

double DataFile::number_of(const Field& f, const char* slot_name, bool& partial) {
    const std::string half = half_width_number(f.text);
    bool whole = false, overflow = false;
    const double v = parse_leading_number(half, &whole, &overflow);
    // An infinite value fails here, before the slot's own range check, with the slot's name in the
    // message.
    if (overflow) fail(f.text, std::string("数値が") + slot_name + "の範囲を超えています");
    // An empty field reads as 0 and is not partial, so it draws no warning.
    partial = !whole && !half.empty();
    // A full-width number is read as the number it shows; anything else is the warning of a
    // text that is not a number.
    if (half != f.text && whole)
        add_finding(Finding::Level::Notice, field_line_,
                    "全角の数字「" + shown_field(f.text) + "」を半角の " + shown_field(half) + " として読みました");
    return v;
}

void DataFile::note_partial_number(const Field& f, const std::string& taken) {
    add_finding(
        Finding::Level::Warning, field_line_,
        "数値の欄「" + shown_field(f.text) + "」は全体が数値ではありません。計算では " + taken + " として読みます");
}

float DataFile::read_single() {
    Field f = next_data_field(true, FieldRecord::Slot::Number);
    bool partial = false;
    const double v = number_of(f, "単精度欄", partial);
    if (!fits_single(v)) fail(f.text, "数値が単精度欄の範囲を超えています");
    // The value is recorded and reported after rounding to float, so the field map shows what is
    // stored.
    record_value(static_cast<float>(v));
    if (partial) note_partial_number(f, number_text(static_cast<float>(v)));
    return static_cast<float>(v);
}

int32_t DataFile::read_long() {
    Field f = next_data_field(true, FieldRecord::Slot::Number);
    bool partial = false;
    // The range is checked on the rounded value, and that same value is recorded and returned.
    double v = round_half_even(number_of(f, "長整数欄", partial));
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) fail(f.text, "数値が長整数欄の範囲を超えています");
    record_value(v);
    if (partial) note_partial_number(f, number_text(static_cast<int32_t>(v)));
    return static_cast<int32_t>(v);
}

int32_t DataFile::read_count(int32_t capacity) {
    const int32_t v = read_long();
    // The failure names the count as converted, not the field's original text.
    if (v < 0) fail(std::to_string(v), "件数が負の値です");
    if (v > capacity) fail(std::to_string(v), "件数が上限 " + std::to_string(capacity) + " を超えています");
    return v;
}

int16_t DataFile::read_integer() {
    Field f = next_data_field(true, FieldRecord::Slot::Number);
    bool partial = false;
    double v = round_half_even(number_of(f, "整数欄", partial));
    if (!(v >= -32768.0 && v <= 32767.0)) fail(f.text, "数値が整数欄の範囲を超えています");
    record_value(v);
    if (partial) note_partial_number(f, number_text(static_cast<int16_t>(v)));
    return static_cast<int16_t>(v);
}

UntypedValue DataFile::read_untyped() {
    UntypedValue out;
    skip_blanks();
    // A quoted field, or no field at all before the end, goes straight to the text read. In the
    // end case, next_field fails there.
    if (pos_ < text_.size() && text_[pos_] != '"') {
        // A field that reads wholly as a number is a number (it ends at a blank like any
        // number field); anything else, the empty field included, is read again as text.
        size_t save_pos = pos_;
        int save_line = line_;
        Field f = next_data_field(true, FieldRecord::Slot::Untyped);
        bool whole = false, overflow = false;
        double v = parse_leading_number(f.text, &whole, &overflow);
        if (whole && !overflow) {
            out.number = v;
            record_value(v);
            return out;
        }
        // Rewinding pos_ and line_ makes the text read start at the same place, where a blank no
        // longer ends the field, so "12 ab" becomes one text field.
        pos_ = save_pos;
        line_ = save_line;
        // The map entry of the discarded number read is removed, so the field is recorded once,
        // under the same field number.
        if (keep_map_) {
            fields_.pop_back();
            --next_field_;
        }
    }
    Field f = next_data_field(false, FieldRecord::Slot::Untyped);
    out.is_text = true;
    out.text = f.text;
    return out;
}

}  // namespace zef
