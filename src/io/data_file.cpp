#include "io/data_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fast_float/fast_float.h>

#include "io/text_codec.h"
#include "state/numeric.h"
#include "state/run_failure.h"

namespace zef {

namespace {

std::string open_error_text(int err) {
    switch (err) {
        case ENOENT: return "ファイルがありません";
        case EACCES: return "読み取りの権限がありません";
        case EISDIR: return "フォルダです";
        default: return std::strerror(err);
    }
}

}  // namespace

void DataFile::open(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw RunFailure("データファイル「" + path + "」を開けません: " + open_error_text(EISDIR), true);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RunFailure("データファイル「" + path + "」を開けません: " + open_error_text(errno), true);
    // A project at the data model's capacity takes some 60 KB; what goes far beyond that
    // (a device, a wrong file) is refused before it fills the memory.
    constexpr size_t kMaxBytes = size_t{64} << 20;
    std::string raw;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        raw.append(chunk, static_cast<size_t>(in.gcount()));
        if (raw.size() > kMaxBytes)
            throw RunFailure("データファイル「" + path + "」が大きすぎます（" + std::to_string(kMaxBytes >> 20) +
                                 " MiB を超えています）",
                             true);
    }
    if (in.bad()) throw RunFailure("データファイル「" + path + "」を読めません: " + open_error_text(errno), true);
    std::string text;
    if (is_valid_utf8(raw)) {
        text = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : std::move(raw);
    } else {
        text = cp932_to_utf8(raw);
    }
    open_text(path, std::move(text));
}

void DataFile::open_text(std::string display_name, std::string utf8_text) {
    name_ = std::move(display_name);
    text_ = std::move(utf8_text);
    pos_ = 0;
    line_ = 1;
    field_line_ = 0;
    open_ = true;
}

void DataFile::close() {
    text_.clear();
    text_.shrink_to_fit();
    open_ = false;
}

bool DataFile::at_line_end() const { return pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n'); }

void DataFile::consume_line_end() {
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
    for (size_t chars = 0; pos < text.size() && chars < kShown; ++chars) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos < text.size() ? text.substr(0, pos) + "…" : text;
}

}  // namespace

void DataFile::fail(const std::string& field_text, const std::string& what) const {
    std::string cause = "データファイル「" + name_ + "」" + std::to_string(field_line_) + "行目";
    if (!field_text.empty()) cause += "の欄「" + shown_field(field_text) + "」";
    cause += ": " + what;
    if (!section_.empty()) cause += "（" + section_ + "の読み込み中）";
    throw RunFailure(cause, true);
}

std::string DataFile::position_text() const {
    std::string out = "データファイル「" + name_ + "」" + std::to_string(field_line_) + "行目";
    if (!section_.empty()) out += "、" + section_ + "の読み込み中";
    return out;
}

DataFile::Field DataFile::next_field(bool number_slot) {
    if (!open_) throw RunFailure("データファイルが開かれていません");
    skip_blanks();
    field_line_ = line_;
    if (pos_ >= text_.size()) {
        // Name the file's last line, not the empty one after its final line end.
        if (line_ > 1 && !text_.empty() && (text_.back() == '\n' || text_.back() == '\r')) field_line_ = line_ - 1;
        fail("", "ファイルの終わりに達しました");
    }

    Field f;
    if (text_[pos_] == '"') {
        // Quoted text: up to the closing quote, or to the line end when the quote is not closed.
        f.quoted = true;
        ++pos_;
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
        f.text = text_.substr(start, pos_ - start);
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            // Whatever follows the closing quote up to the next comma or line end is dropped.
            while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) ++pos_;
        }
    } else {
        size_t start = pos_;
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
    }
    // Separator: blanks, then one comma or one line end if it comes next.
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    else if (at_line_end()) consume_line_end();
    return f;
}

void DataFile::skip_to_marker() {
    std::string text;
    while (text != "*") text = next_field(false).text;
}

DataFile::Field DataFile::next_data_field(bool number_slot) {
    Field f = next_field(number_slot);
    // A marker where data belongs means the counts and the sections do not match: reading on
    // would take the next section's fields for this one's.
    if (f.text == "*")
        fail(f.text, "データの位置にセクションの区切り「*」があります（件数とデータの数が合っていません）");
    return f;
}

std::string DataFile::read_text() { return next_data_field(false).text; }

double parse_leading_number(std::string_view s, bool* whole, bool* overflow) {
    size_t i = 0;
    const size_t n = s.size();
    std::string normal;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') normal += '-';
        ++i;
    }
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
    if (v == 0 && normal.find_first_of("123456789") < normal.find('e')) return 0;
    return v;
}

double DataFile::number_of(const Field& f, const char* slot_name) {
    bool overflow = false;
    double v = parse_leading_number(f.text, nullptr, &overflow);
    if (overflow) fail(f.text, std::string("数値が") + slot_name + "の範囲を超えています");
    return v;
}

float DataFile::read_single() {
    Field f = next_data_field(true);
    const double v = number_of(f, "単精度欄");
    if (!fits_single(v)) fail(f.text, "数値が単精度欄の範囲を超えています");
    return static_cast<float>(v);
}

int32_t DataFile::read_long() {
    Field f = next_data_field(true);
    double v = round_half_even(number_of(f, "長整数欄"));
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) fail(f.text, "数値が長整数欄の範囲を超えています");
    return static_cast<int32_t>(v);
}

int32_t DataFile::read_count(int32_t capacity) {
    const int32_t v = read_long();
    if (v < 0) fail(std::to_string(v), "件数が負の値です");
    if (v > capacity) fail(std::to_string(v), "件数が上限 " + std::to_string(capacity) + " を超えています");
    return v;
}

int16_t DataFile::read_integer() {
    Field f = next_data_field(true);
    double v = round_half_even(number_of(f, "整数欄"));
    if (!(v >= -32768.0 && v <= 32767.0)) fail(f.text, "数値が整数欄の範囲を超えています");
    return static_cast<int16_t>(v);
}

UntypedValue DataFile::read_untyped() {
    UntypedValue out;
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] != '"') {
        // A field that reads wholly as a number is a number (it ends at a blank like any
        // number field); anything else, the empty field included, is read again as text.
        size_t save_pos = pos_;
        int save_line = line_;
        Field f = next_data_field(true);
        bool whole = false, overflow = false;
        double v = parse_leading_number(f.text, &whole, &overflow);
        if (whole && !overflow) {
            out.number = v;
            return out;
        }
        pos_ = save_pos;
        line_ = save_line;
    }
    Field f = next_data_field(false);
    out.is_text = true;
    out.text = f.text;
    return out;
}

}  // namespace zef
