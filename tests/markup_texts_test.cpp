// Texts of a data file are data: tests/data/markup_texts.dat is the sample with its title, period
// names, pipe type names (but PVC, whose name gives large PVC pipes their C value), soil names, a
// category name and node names replaced by markup
// (<img onerror>, </text>), formulas, quotes and a very long title. It computes as the sample
// does: the report and the progress lines are the sample's with the names put back, and the CSV
// tables are the sample's number for number, with every text as it was written (and formulas
// marked so that a spreadsheet opens them as text).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_driver.h"
#include "export/csv_export.h"
#include "io/text_codec.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::read_file;
using zef::testing::TestRun;

namespace {

const fs::path kMarkupFile = fs::path(ZEF_SOURCE_DIR) / "tests" / "data" / "markup_texts.dat";

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

using Renamed = std::vector<std::pair<std::string, std::string>>;  // the markup file's text, the sample's

const Renamed& node_names() {
    static const Renamed names = {
        {"=1+1", "1"},      {"<b>3</b>", "3"},
        {"</text>", "6"},   {"-7+A1", "7"},
        {"節\"10\"", "10"}, {"<img src=x onerror=window.zefInjected=12>", "12"},
        {"@14", "14"},      {repeated("とても長い名前の分水工", 4) + "16", "16"},
        {"toString", "18"}, {"__proto__", "20"},
    };
    return names;
}

const Renamed& pipe_type_names() {
    static const Renamed names = {
        {"=HYPERLINK(\"http://example.invalid\")", "DCIP"},
        {"-2+3+<b onmouseover=window.zefInjected=4>SP</b>", "SP"},
    };
    return names;
}

// Every replaced text, longest first (so that one inside another goes back after it).
Renamed all_texts() {
    Renamed texts = {
        {"<img src=x onerror=window.zefInjected=1>南原地区用水管路</title></text>\"引用\" &amp; &lt;b&gt; " +
             repeated("とても長い事業名の説明", 18),
         "南原地区用水管路"},
        {"<img src=x onerror=\"window.zefInjected=2\">普通期", "普通期"},
        {"</text><script>window.zefInjected=3</script>代かき１日目", "代かき１日目"},
        {"=WEBSERVICE(\"http://example.invalid/２日目\")", "代かき２日目"},
        {"@SUM(1+1)*cmd|' /C calc'!A0", "代かき３日目"},
        {"<i>壌土</i>", "壌土"},
        {"@砂壌土", "砂壌土"},
        {"+埴壌土\"", "埴壌土"},
        {"<u>農家住宅</u>", "農家住宅"},
    };
    texts.insert(texts.end(), node_names().begin(), node_names().end());
    texts.insert(texts.end(), pipe_type_names().begin(), pipe_type_names().end());
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return texts;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The markup file's texts put back: the sample's names.
std::string with_plain_names(std::string text) {
    for (const auto& [markup, plain] : all_texts()) text = replaced(text, markup, plain);
    return text;
}

// Without blanks: a name of another length shifts the columns after it, and a name as wide as
// its column runs into the next one.
std::string unspaced(const std::string& text) { return std::regex_replace(text, std::regex("[ \u3000]+"), ""); }

// A CSV table's rows as cells; the plain tables' cells hold no comma, quote or line break.
std::vector<std::vector<std::string>> cells_of(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    size_t from = 0;
    for (size_t end = csv.find("\r\n"); end != std::string::npos; from = end + 2, end = csv.find("\r\n", from)) {
        std::vector<std::string> row;
        const std::string line = csv.substr(from, end - from);
        size_t a = 0;
        for (size_t b = line.find(',');; a = b + 1, b = line.find(',', a)) {
            row.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos) break;
        }
        rows.push_back(row);
    }
    return rows;
}

struct Outcome {
    RunOutcome outcome = RunOutcome::Failed;
    std::string report;
    std::vector<std::string> lines;
    std::map<int32_t, std::pair<std::string, std::string>> tables;  // nodes and pipes CSV by period
};

class TableRecorder : public ResultsObserver {
public:
    std::map<int32_t, std::pair<std::string, std::string>> tables;
    void case_done(const Run&, const CaseResults& results) override {
        tables[results.period] = {node_results_csv(results), pipe_results_csv(results)};
    }
};

class MarkupTexts : public zef::testing::ScratchFolderTest {
protected:
    MarkupTexts() : ScratchFolderTest("zef_markup_") {}

    // A run of `text` as the data file `data.dat` in the folder `name`.
    Outcome run(const std::string& name, const std::string& text) {
        fs::create_directories(dir_ / name);
        const fs::path data = dir_ / name / "data.dat";
        std::ofstream(data, std::ios::binary) << text;
        TestRun t;
        TableRecorder tables;
        t.st.data_file_path = data.string();
        t.run.report.path = (dir_ / name / "report.txt").string();
        RunSettings settings;
        settings.results = &tables;
        Outcome o;
        o.outcome = run_calculation(t.run, settings);
        o.report = cp932_to_utf8(read_file(t.run.report.path));
        o.lines = t.ui.lines;
        o.tables = tables.tables;
        return o;
    }
};

TEST_F(MarkupTexts, ComputesAsTheSampleWithItsTextsKept) {
    const std::string markup = read_file(kMarkupFile.string());
    ASSERT_FALSE(markup.empty());
    // The same project as the sample: with the names put back, the sections are the sample's
    // byte for byte (only the comment before the first marker says what the file is).
    const std::string plain = with_plain_names(markup);
    const std::string sample = read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");
    ASSERT_EQ(plain.substr(plain.find("\n*\n")), sample.substr(sample.find("\n*\n")));

    const Outcome m = run("markup", markup), p = run("plain", sample);
    ASSERT_EQ(m.outcome, RunOutcome::Completed) << (m.lines.empty() ? "" : m.lines.back());
    ASSERT_EQ(p.outcome, RunOutcome::Completed);

    // Every text went into the report as written (but the category name, which only the progress
    // lines show).
    for (const auto& [text, name] : all_texts()) {
        if (name == "農家住宅") continue;
        EXPECT_NE(m.report.find(text), std::string::npos) << text;
    }
    // The report and the progress lines are the sample's with the names put back.
    EXPECT_EQ(unspaced(with_plain_names(m.report)), unspaced(p.report));
    ASSERT_EQ(m.lines.size(), p.lines.size());
    for (size_t k = 0; k < m.lines.size(); ++k)
        EXPECT_EQ(unspaced(with_plain_names(m.lines[k])), unspaced(p.lines[k])) << k;

    // The CSV tables: the sample's numbers; the texts as written, after an apostrophe where a
    // spreadsheet would take them for a formula.
    std::map<std::string, std::string> node_texts, type_texts;  // by the sample's name
    for (const auto& [text, name] : node_names()) node_texts[name] = text;
    for (const auto& [text, name] : pipe_type_names()) type_texts[name] = text;
    ASSERT_EQ(m.tables.size(), 4u);
    ASSERT_EQ(p.tables.size(), 4u);
    int marked = 0;
    for (const auto& [period, plain_tables] : p.tables) {
        const auto expected = [&](const std::string& csv, std::initializer_list<size_t> node_columns,
                                  std::initializer_list<size_t> type_columns) {
            std::string out;
            bool heading = true;
            for (std::vector<std::string> row : cells_of(csv)) {
                if (!heading) {
                    for (size_t c : node_columns)
                        if (node_texts.contains(row[c])) row[c] = node_texts[row[c]];
                    for (size_t c : type_columns)
                        if (type_texts.contains(row[c])) row[c] = type_texts[row[c]];
                }
                heading = false;
                for (size_t c = 0; c < row.size(); ++c) {
                    const std::string cell = csv_field(row[c]);
                    marked += cell.starts_with("'") || cell.starts_with("\"'");
                    out += (c ? "," : "") + cell;
                }
                out += "\r\n";
            }
            return out;
        };
        EXPECT_EQ(m.tables.at(period).first, expected(plain_tables.first, {0}, {})) << "period " << period;
        EXPECT_EQ(m.tables.at(period).second, expected(plain_tables.second, {2, 3}, {5})) << "period " << period;
    }
    EXPECT_GT(marked, 0);
    EXPECT_NE(m.tables.at(1).second.find(",\"'=HYPERLINK(\"\"http://example.invalid\"\")\","), std::string::npos);
    EXPECT_NE(m.tables.at(1).first.find("\r\n'=1+1,"), std::string::npos);
}

}  // namespace
