/*
 * Exercises the DataFile reader on text that is either opened from a string or written to disk,
 * following the normal call order of skip_to_marker and then typed reads. The typed reads are
 * read_long, read_integer, read_single, read_text and read_untyped. The checks cover how a section
 * marker is found, how fields are split and rounded, how line ends are counted, and how a field is
 * classed as a number or text. Failures are expected as RunFailure, with the cause starting at the
 * file name and naming the line and the section. Files in UTF-8, UTF-8 with BOM and CP932 must all
 * read to the same UTF-8 text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "io/data_file.h"
#include "io/text_codec.h"
#include "state/run_failure.h"
#include "support/expect_failure.h"
#include "support/scratch_folder.h"

using namespace zef;

namespace {

// Every in-memory file is named RAV.DAT, and the failure test checks that this name opens the
// cause text.
DataFile open_text(const std::string& text) {
    DataFile f;
    f.open_text("RAV.DAT", text);
    return f;
}

TEST(DataFile, MarkerRules) {
    // Three comment fields on one line, the marker on the next.
    DataFile a = open_text("管種,口径,距離\n*\n5\n");
    // The three comment fields and any text before the marker line are skipped whole, so the first
    // read starts after the marker.
    a.skip_to_marker();
    EXPECT_EQ(a.read_long(), 5);

    // Blanks around the marker, or quotes, are accepted; "**" and "*x" are comment text.
    DataFile b = open_text("** comment\n*x\n   *   ,7\n");
    b.skip_to_marker();
    EXPECT_EQ(b.read_long(), 7);
    DataFile c = open_text("note\n\"*\"\n8\n");
    c.skip_to_marker();
    EXPECT_EQ(c.read_long(), 8);

    // A marker followed by data on its line.
    DataFile d = open_text("*,1,2\n");
    d.skip_to_marker();
    EXPECT_EQ(d.read_long(), 1);
    EXPECT_EQ(d.read_long(), 2);
}

// One line can be split in two ways: "1 2 3" gives three numbers to numeric slots, while a text
// slot takes the whole line as one field.
TEST(DataFile, FieldSyntax) {
    DataFile f = open_text(
        "*\n"
        "1 2 3\n"
        "1 2 3\n"
        "\"東京, 本線\"\n"
        "\"ab\"cd  ,4\n"
        "5,,6\n"
        "\n"
        "  name with spaces  ,\t9\n"
        "\"open quote, to the end\n"
        "1.5,2.5,3.5,abc,-2.5\n"
        "1e3\t-0.25E+1 1e-400\n");
    f.skip_to_marker();
    EXPECT_EQ(f.read_single(), 1.0f);
    EXPECT_EQ(f.read_single(), 2.0f);
    EXPECT_EQ(f.read_single(), 3.0f);
    EXPECT_EQ(f.read_text(), "1 2 3");  // the same line in a text slot is one field
    EXPECT_EQ(f.read_text(), "東京, 本線");
    EXPECT_EQ(f.read_text(), "ab");  // text after the closing quote is dropped
    EXPECT_EQ(f.read_long(), 4);
    EXPECT_EQ(f.read_long(), 5);
    EXPECT_EQ(f.read_long(), 0);  // two commas enclose an empty field
    EXPECT_EQ(f.read_long(), 6);
    EXPECT_EQ(f.read_text(), "");  // an empty line is an empty field
    EXPECT_EQ(f.read_text(), "name with spaces");
    EXPECT_EQ(f.read_integer(), 9);
    EXPECT_EQ(f.read_text(), "open quote, to the end");  // an unclosed quote ends at the line end
    // The fields 1.5, 2.5 and 3.5 round to 2, 2 and 4, so a half goes to the even neighbour in
    // both integer and long slots.
    EXPECT_EQ(f.read_integer(), 2);                      // halves to even
    EXPECT_EQ(f.read_long(), 2);
    EXPECT_EQ(f.read_long(), 4);
    EXPECT_EQ(f.read_long(), 0);  // letters read as 0
    EXPECT_EQ(f.read_long(), -2);
    // A tab separates numbers as a blank does, and exponents take either case and an explicit
    // sign.
    EXPECT_EQ(f.read_single(), 1000.0f);
    EXPECT_EQ(f.read_single(), -2.5f);
    EXPECT_EQ(f.read_single(), 0.0f);  // below every range: 0
}

// The input holds a CR, an LF and a CRLF, and each counts as one line end. The final "4" has no
// line end but is still read, so the line count is 6 (*, 1, 2, 3, the empty line, 4).
TEST(DataFile, LineEndsOfEveryKind) {
    DataFile f = open_text("*\r\n1\r2\n3\r\n\r\n4");
    f.skip_to_marker();
    EXPECT_EQ(f.read_long(), 1);
    EXPECT_EQ(f.read_long(), 2);
    EXPECT_EQ(f.read_long(), 3);
    EXPECT_EQ(f.read_text(), "");
    EXPECT_EQ(f.read_long(), 4);
    EXPECT_EQ(f.line(), 6);
}

TEST(DataFile, UntypedSlotReadsANumberOnlyWhenTheWholeFieldIsOne) {
    struct Case {
        const char* name;
        const char* line;  // the slot's field, then the 16-bit field 9 that follows it
        bool is_text;
        double number;
        const char* text;
    };
    const Case cases[] = {
        {"number", "12,9", false, 12, ""},
        {"signed number with exponent", "-1.5E2,9", false, -150, ""},
        {"number ended by a blank", "12 9", false, 12, ""},
        {"empty between commas", ",9", true, 0, ""},
        {"only blanks", "   ,9", true, 0, ""},
        {"empty line", "\n9", true, 0, ""},
        {"text", "abc,9", true, 0, "abc"},
        {"text with a blank", "a b ,9", true, 0, "a b"},
        {"number followed by letters", "12abc,9", true, 0, "12abc"},
        {"too large for a Double", "1E999,9", true, 0, "1E999"},
        {"quoted number", "\"7\",9", true, 0, "7"},
        {"quoted empty", "\"\",9", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a marker line, so the untyped read starts at the case's own line.
        DataFile f = open_text(std::string("*\n") + c.line + "\n");
        f.skip_to_marker();
        UntypedValue v = f.read_untyped();
        EXPECT_EQ(v.is_text, c.is_text);
        EXPECT_EQ(v.number, c.number);
        EXPECT_EQ(v.text, c.text);
        // Reading 9 next shows that the untyped read took exactly one field, including the
        // empty-line case, where the field is the line itself.
        EXPECT_EQ(f.read_integer(), 9);
    }
}

struct FailureCase {
    const char* name;
    const char* text;
    // The read runs after skip_to_marker inside the expected failure, so a case with no reads
    // fails in skip_to_marker itself.
    void (*read)(DataFile&);
    const char* cause_part;
};

TEST(DataFile, ReadingFaultsNameFileLineFieldAndSection) {
    const FailureCase cases[] = {
        {"end after marker", "comment\n*\n", [](DataFile& f) { f.read_long(); },
         "2行目（管種名）: ファイルの終わりに達しました"},
        {"end before marker", "comment\nmore\n", [](DataFile&) {}, "ファイルの終わりに達しました"},
        {"integer overflow", "*\n1\n40000\n",
         [](DataFile& f) {
             f.read_integer();
             f.read_integer();
         },
         "3行目（管種名）の欄「40000」: 数値が整数欄の範囲を超えています"},
        {"long overflow", "*\n3e10\n", [](DataFile& f) { f.read_long(); }, "2行目（管種名）の欄「3e10」"},
        {"single overflow", "*\n1e39\n", [](DataFile& f) { f.read_single(); }, "単精度欄の範囲"},
        {"beyond every range", "*\n-12.5e400\n", [](DataFile& f) { f.read_long(); }, "長整数欄の範囲"},
        {"marker as data", "*\n1,2\nnext section\n*\n",
         [](DataFile& f) {
             f.read_long();
             f.read_long();
             f.read_text();
             f.read_text();
         },
         "4行目（管種名）の欄「*」: データの位置にセクションの区切り"},
    };
    for (const auto& c : cases) {
        DataFile f = open_text(c.text);
        // The section is set before any read so that the cause can name it beside the line number.
        f.set_section(Section::PipeTypeNames);
        SCOPED_TRACE(c.name);
        const RunFailure e = zef::testing::expect_failure([&] {
            f.skip_to_marker();
            c.read(f);
        });
        const std::string cause = e.what();
        EXPECT_TRUE(e.has_position());
        // The place first: the file, the line and the section.
        EXPECT_EQ(cause.rfind("データファイル「RAV.DAT」", 0), 0u) << cause;
        EXPECT_NE(cause.find("行目（管種名）"), std::string::npos) << cause;
        EXPECT_NE(cause.find(c.cause_part), std::string::npos) << cause;
    }
}

TEST(DataFile, EncodingIsDetected) {
    namespace fs = std::filesystem;
    fs::path dir = zef::testing::scratch_path("zef_data_file_test");
    fs::create_directories(dir);
    // Inside the quotes the comma is full-width, so it does not split the field, and the
    // ideographic space stays in the first field.
    const std::string text = "事業名　テスト,\"東京，本線\"\r\n*\r\n土壌\r\n";

    struct Variant {
        const char* file;
        std::string bytes;
    } variants[] = {
        {"utf8.dat", text},
        {"bom.dat", "\xEF\xBB\xBF" + text},
        {"sjis.dat", utf8_to_cp932(text)},
    };
    for (const auto& v : variants) {
        fs::path p = dir / v.file;
        // Binary mode writes the CRLF and the encoded bytes unchanged.
        std::ofstream(p, std::ios::binary) << v.bytes;
        DataFile f;
        f.open(p.string());
        // The reads start before skip_to_marker, so the fields ahead of the marker are read as
        // data.
        EXPECT_EQ(f.read_text(), "事業名　テスト") << v.file;
        EXPECT_EQ(f.read_text(), "東京，本線") << v.file;
        f.skip_to_marker();
        EXPECT_EQ(f.read_text(), "土壌") << v.file;
    }
    DataFile missing;
    // Both a missing path and a folder must fail at open with a RunFailure.
    EXPECT_THROW(missing.open((dir / "none.dat").string()), RunFailure);
    DataFile folder;
    EXPECT_THROW(folder.open(dir.string()), RunFailure);
    fs::remove_all(dir);
}

}  // namespace
