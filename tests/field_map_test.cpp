// The field map of the data file, which the page's editor edits by: every data field with its
// section, row and field as the readers count them and its bytes in the file as it was opened
// (CP932 or UTF-8, with or without a byte-order mark).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"
#include "web/page_check.h"

namespace {

namespace fs = std::filesystem;
using zef::FieldRecord;

const std::string kEverySection = zef::testing::read_file(ZEF_SOURCE_DIR "/tests/data/every_section.dat");

class FieldMap : public zef::testing::InScratchFolderTest {
protected:
    FieldMap() : InScratchFolderTest("zef_field_map_") {}
};

using Key = std::tuple<int, int, int>;  // section, row, field

std::map<Key, FieldRecord> by_place(const zef::PageCheckResult& r) {
    std::map<Key, FieldRecord> out;
    for (const FieldRecord& f : r.fields) {
        const bool fresh = out.emplace(Key{f.section, f.row, f.field}, f).second;
        EXPECT_TRUE(fresh) << "twice: " << f.section << "/" << f.row << "/" << f.field;
    }
    return out;
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every field's bytes are the field as read, in UTF-8, UTF-8 with a byte-order mark and
// CP932, with LF and CR LF line ends; every section is found with its marker, in file order.
TEST_F(FieldMap, EveryFieldIsItsOwnBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
    };
    const Case cases[] = {
        {"utf-8", kEverySection, "utf-8"},
        {"utf-8 bom", "\xEF\xBB\xBF" + kEverySection, "utf-8"},
        {"cp932", zef::utf8_to_cp932(kEverySection), "cp932"},
        {"cp932 crlf", zef::utf8_to_cp932(with_crlf(kEverySection)), "cp932"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zef::PageCheckResult r = zef::check_for_page("every_section.dat", c.bytes);
        // The project's one finding, a diameter outside the price table.
        ASSERT_EQ(r.findings.size(), 1u);
        EXPECT_EQ(r.findings[0].line, 86);
        EXPECT_EQ(r.encoding, c.encoding);
        const bool cp932 = r.encoding == "cp932";
        auto decoded = [&](size_t begin, size_t end) {
            const std::string raw = c.bytes.substr(begin, end - begin);
            return cp932 ? zef::cp932_to_utf8(raw) : raw;
        };

        ASSERT_EQ(r.sections.size(), 25u);
        for (size_t k = 0; k < r.sections.size(); ++k) {
            const zef::SectionRecord& s = r.sections[k];
            EXPECT_EQ(s.section, static_cast<int>(k) + 1);
            EXPECT_EQ(decoded(s.marker_begin, s.marker_end), "*");
            if (k > 0) {
                EXPECT_GT(s.begin, r.sections[k - 1].marker_end);
            }
        }
        size_t previous_end = 0;
        for (const FieldRecord& f : r.fields) {
            const std::string want = f.quoted ? "\"" + f.text + "\"" : f.text;
            EXPECT_EQ(decoded(f.begin, f.end), want) << f.section << "/" << f.row << "/" << f.field;
            EXPECT_GE(f.begin, previous_end);
            previous_end = f.end;
        }
        // The topology: 15 fields to a record, the end record "E" its last row.
        const auto place = by_place(r);
        EXPECT_EQ(place.at({19, 1, 1}).text, "S");
        EXPECT_EQ(place.at({19, 2, 3}).text, "C");
        EXPECT_EQ(place.at({19, 2, 6}).value, 1.0);
        EXPECT_EQ(place.at({19, 7, 1}).text, "E");
        EXPECT_EQ(place.at({19, 7, 15}).line, place.at({19, 7, 1}).line);
        EXPECT_FALSE(place.contains({19, 7, 16}));
        EXPECT_FALSE(place.contains({19, 8, 1}));
        // Full-width names and the lines of rows in the later sections.
        EXPECT_EQ(place.at({10, 1, 2}).text, "DCIP");
        EXPECT_EQ(place.at({23, 1, 1}).text, "農家住宅");
        EXPECT_EQ(place.at({25, 1, 2}).value, -8.0);
        EXPECT_EQ(place.at({25, 1, 2}).line, 136);
    }
}

// Rows and fields as the readers count them: one row of the single-record sections, the
// records of the tables, the untyped field read once, the loops with the entry that ends each.
TEST_F(FieldMap, RowsAndFieldsAsTheReadersCountThem) {
    std::string text = kEverySection;
    // The untyped field as text, quoted; a period name quoted with a comma.
    text.replace(text.find("    0,    1\n"), 11, "\"a,b\",    1");
    const std::string period = "普通期\n代かき１日目";
    text.replace(text.find(period), period.size(), "普通期\n\"代かき, 1日目\"");
    const zef::PageCheckResult r = zef::check_for_page("RAV.DAT", text);
    ASSERT_EQ(r.findings.size(), 1u);
    const auto place = by_place(r);

    struct Expect {
        Key key;
        const char* text;
        bool is_number;
        double value;
        FieldRecord::Slot slot;
    };
    using S = FieldRecord::Slot;
    const Expect expects[] = {
        {{1, 1, 1}, "2", true, 2, S::Number},
        {{1, 1, 11}, "a,b", false, 0, S::Untyped},
        {{1, 1, 12}, "1", true, 1, S::Number},
        {{2, 1, 1}, "0.001", true, 0.001f, S::Number},
        {{4, 1, 2}, "砂壌土", false, 0, S::Text},
        {{8, 1, 1}, "D", false, 0, S::Text},
        {{8, 1, 3}, "1.0", true, 1, S::Number},
        {{9, 1, 1}, "全セクション地区", false, 0, S::Text},
        {{9, 1, 3}, "代かき, 1日目", false, 0, S::Text},
        {{14, 3, 1}, "150", true, 150, S::Number},
        {{14, 3, 4}, "15300", true, 15300, S::Number},
        {{18, 1, 2}, "5.0", true, 5, S::Number},
        // Loop 1: S, A and the empty entry that ends it; loop 3: D, F and the end of the list.
        {{20, 1, 2}, "A", false, 0, S::Text},
        {{20, 1, 3}, "", false, 0, S::Text},
        {{20, 2, 5}, "A", false, 0, S::Text},
        {{20, 3, 3}, "E", false, 0, S::Text},
        {{22, 6, 4}, "3.1", true, 3.1f, S::Number},
        {{24, 6, 2}, "3", true, 3, S::Number},
    };
    for (const Expect& e : expects) {
        const auto& [section, row, field] = e.key;
        SCOPED_TRACE(std::to_string(section) + "/" + std::to_string(row) + "/" + std::to_string(field));
        ASSERT_TRUE(place.contains(e.key));
        const FieldRecord& f = place.at(e.key);
        EXPECT_EQ(f.text, e.text);
        EXPECT_EQ(f.is_number, e.is_number);
        if (e.is_number) {
            EXPECT_EQ(f.value, e.value);
        }
        EXPECT_EQ(f.slot, e.slot);
    }
    EXPECT_TRUE(place.at({1, 1, 11}).quoted);
    EXPECT_FALSE(place.contains({1, 1, 13}));
    EXPECT_FALSE(place.contains({20, 4, 1}));
    // An empty entry is an empty range where its text would begin: the empty line.
    const FieldRecord& end_of_loop = place.at({20, 1, 3});
    EXPECT_EQ(end_of_loop.begin, end_of_loop.end);
    EXPECT_EQ(text.substr(end_of_loop.begin - 1, 2), "\n\n");
}

// A reading that fails keeps the map of what it read, the failure last among the findings; the
// absent optional sections have no record.
TEST_F(FieldMap, FailedReadingKeepsWhatItRead) {
    const std::string sample = zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");
    const zef::PageCheckResult whole = zef::check_for_page("RAV.DAT", sample);
    std::set<int> present;
    for (const zef::SectionRecord& s : whole.sections) present.insert(s.section);
    EXPECT_EQ(present,
              (std::set<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25}));

    const std::string cut = sample.substr(0, sample.find("２０．節点データ"));
    const zef::PageCheckResult r = zef::check_for_page("RAV.DAT", cut);
    ASSERT_FALSE(r.findings.empty());
    EXPECT_EQ(r.findings.back().level, zef::Finding::Level::Error);
    EXPECT_EQ(r.sections.back().section, 21);
    EXPECT_EQ(r.fields.back().section, 20);
    EXPECT_EQ(r.fields.back().text, "E");
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
