// Exports of the results: the numbers they write, the results observer of the case loop, the
// grade profiles' values, the CSV tables, the EPANET input file and the terminal options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "export/csv_export.h"
#include "export/decimal_text.h"
#include "export/grade_profile.h"
#include "io/text_codec.h"
#include "network/loop_pipe_index.h"
#include "results/case_results.h"
#include "state/numeric.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::read_file;
using zef::testing::TestRun;

namespace {

const fs::path kGolden = fs::path(ZEF_SOURCE_DIR) / "tests" / "data" / "golden";
const fs::path kRecorded = fs::path(ZEF_SOURCE_DIR) / "tests" / "data" / "export";
const std::string kSample = std::string(ZEF_SOURCE_DIR) + "/examples/RAV.DAT";

TEST(DecimalText, ShortestPlainDecimalWithTheUnitShift) {
    struct Case {
        double value;
        bool single;
        int shift;
        const char* text;
    };
    const Case cases[] = {
        {0.15, true, 3, "150"},  // metres to millimetres
        {0.15, true, 0, "0.15"},
        {1e-12, true, 3, "0.000000001"},  // no exponent, however small
        {1e-5, true, 0, "0.00001"},
        {-0.0, true, 0, "0"},
        {-0.0047, false, 3, "-4.7"},
        {150.5, true, 0, "150.5"},
        {123456789.0, false, 0, "123456789"},
        {2.5e20, false, 0, "250000000000000000000"},
        {-8.827710209516226e-3, false, 3, "-8.827710209516226"},
        {0.0056700003f, true, 3, "5.6700003"},  // every digit the float needs
    };
    for (const Case& c : cases) {
        const std::string text =
            c.single ? decimal_text(static_cast<float>(c.value), c.shift) : decimal_text(c.value, c.shift);
        EXPECT_EQ(text, c.text) << c.value << " shift " << c.shift;
    }
}

TEST(DecimalText, ReadsBackAsTheStoredValue) {
    // The text with the shift undone by an exponent reads back as the very value.
    std::vector<double> values = {1.0 / 3, -2.0 / 7, 61.05466, 0.0123456789012345, 1e-9, 98765.4321};
    for (double v = 0.000123; v < 1e6; v *= 7.3) values.push_back(v);
    for (double v : values)
        for (int shift : {0, 3}) {
            const std::string d = decimal_text(v, shift) + "e-" + std::to_string(shift);
            const std::string f = decimal_text(static_cast<float>(v), shift) + "e-" + std::to_string(shift);
            double back_d = 0;
            float back_f = 0;
            std::from_chars(d.data(), d.data() + d.size(), back_d);
            std::from_chars(f.data(), f.data() + f.size(), back_f);
            EXPECT_EQ(back_d, v) << d;
            EXPECT_EQ(back_f, static_cast<float>(v)) << f;
            EXPECT_EQ(d.find_first_not_of("-.0123456789e"), std::string::npos) << d;
        }
}

TEST(DecimalText, HeldDoubleInThePrecisionOfItsValue) {
    struct Case {
        double value;
        int shift;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<double>(0.0698f), 3, "69.8"},  // a single-precision flow held in a double
        {-static_cast<double>(0.0178f), 3, "-17.8"},
        {static_cast<double>(24.519001f), 0, "24.519001"},
        {static_cast<double>(1.0f / 3), 0, "0.33333334"},
        {1.0 / 3, 0, "0.3333333333333333"},  // a double keeps its digits
        {0.0, 0, "0"},
        {std::ldexp(1.0, 130), 0, "1361129467683753853853498429727072845824"},  // beyond the range of a single
    };
    for (const Case& c : cases) EXPECT_EQ(held_decimal_text(c.value, c.shift), c.text) << c.value;
    // Read back in the precision the value is held in, the text gives the double again.
    const std::pair<double, bool> held[] = {{static_cast<double>(61.05466f), true},
                                            {61.05466, false},
                                            {static_cast<double>(1e-7f), true},
                                            {98765.4321, false}};
    for (const auto& [v, single_precision] : held) {
        const std::string text = held_decimal_text(v, 3) + "e-3";
        float single = 0;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), single);
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (single_precision) EXPECT_EQ(static_cast<double>(single), v) << text;
        else EXPECT_EQ(back, v) << text;
    }
}

TEST(CsvField, QuotedOnlyWhereNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"節点12", "節点12"},
        {"", ""},
        {"A,B", "\"A,B\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {" padded", "\" padded\""},
        {"-1.5", "-1.5"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

// A text that a spreadsheet would evaluate as a formula opens as text: an apostrophe before it
// (inside the quotes where it needs them); a plain number stays a number.
TEST(CsvField, FormulasOpenAsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"=HYPERLINK(\"http://example.invalid\")", "\"'=HYPERLINK(\"\"http://example.invalid\"\")\""},
        {"=1+1", "'=1+1"},
        {"+A1", "'+A1"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=A1,B1", "\"'=A1,B1\""},
        {"-", "'-"},
        {"+", "'+"},
        {"-.", "'-."},
        {"-1e", "'-1e"},
        {"1=1", "1=1"},
        {"節点=1", "節点=1"},
        {"'=1", "'=1"},
        {"-12", "-12"},
        {"+0.5", "+0.5"},
        {"-.5", "-.5"},
        {"-1.5e-3", "-1.5e-3"},
        {"1E+9", "1E+9"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

// What an observer saw of one case.
struct SeenCase {
    int32_t period;
    bool final_pass;
    bool tables_alive;
    std::vector<GradeProfile> profiles;
    std::string nodes_csv;
};

class Recorder : public ResultsObserver {
public:
    std::vector<SeenCase> cases;
    void case_done(const Run& run, const CaseResults& results) override {
        cases.push_back({results.period, results.final_pass,
                         run.st.pipe_end_grade.created() && run.st.loop_pipe_velocity.created(),
                         grade_profiles(run, results), node_results_csv(results)});
    }
};

class ObservedRun : public zef::testing::ScratchFolderTest {
protected:
    ObservedRun() : ScratchFolderTest("zef_export_") {}

    RunOutcome run(TestRun& t, const fs::path& data, ResultsObserver& observer) {
        t.st.data_file_path = data.string();
        t.run.report.path = (dir_ / "report.txt").string();
        RunSettings settings;
        settings.results = &observer;
        return run_calculation(t.run, settings);
    }
};

TEST_F(ObservedRun, EveryFinalPassCaseOnceWithItsTables) {
    // Diameters designed: a design pass over periods 3, 2, 1, then the final pass.
    TestRun t;
    Recorder seen;
    ASSERT_EQ(run(t, kGolden / "tree_devices.dat", seen), RunOutcome::Completed) << t.ui.lines.back();
    ASSERT_EQ(t.st.period_count, 3);
    ASSERT_EQ(seen.cases.size(), 3u);
    for (size_t k = 0; k < seen.cases.size(); ++k) {
        EXPECT_EQ(seen.cases[k].period, 3 - static_cast<int32_t>(k));
        EXPECT_TRUE(seen.cases[k].final_pass);
        EXPECT_TRUE(seen.cases[k].tables_alive);
    }
    // The per-case tables are gone after the run, as before.
    EXPECT_FALSE(t.st.pipe_end_grade.created());
}

TEST_F(ObservedRun, ProfilesFollowTheLoopTable) {
    for (const char* project : {"tree_devices.dat", "loops_design.dat"}) {
        SCOPED_TRACE(project);
        TestRun t;
        Recorder seen;
        ASSERT_EQ(run(t, kGolden / project, seen), RunOutcome::Completed);
        // The last case seen is period 1, whose grades the report's last loop table shows;
        // its node values are those of the node table.
        const SeenCase& last = seen.cases.back();
        ASSERT_EQ(last.period, 1);
        std::map<std::string, std::pair<float, float>> node_table;  // ground and grade, from the node CSV
        std::istringstream rows(last.nodes_csv);
        std::string row;
        std::getline(rows, row);
        while (std::getline(rows, row)) {
            const size_t a = row.find(','), b = row.find(',', a + 1), c = row.find(',', b + 1);
            node_table[row.substr(0, a)] = {std::stof(row.substr(a + 1, b - a - 1)),
                                            std::stof(row.substr(b + 1, c - b - 1))};
        }
        const auto& s = t.st;
        ASSERT_EQ(last.profiles.size(), static_cast<size_t>(s.loop_count));
        int same_pipe = 0;
        const LoopPipeIndex index(s);
        for (const GradeProfile& p : last.profiles) {
            SCOPED_TRACE("loop " + std::to_string(p.loop));
            const int32_t i = p.loop;
            const int32_t n = count_of(s.loop_pipe_count(i));
            ASSERT_EQ(p.points.size(), static_cast<size_t>(n) + 1);
            EXPECT_EQ(p.period_name, "普通期");
            EXPECT_EQ(p.open, s.loop_open(i) != 0);
            EXPECT_EQ(p.points[0].name, s.loop_pipe_from(1, i));
            double distance = 0;
            for (int32_t j = 1; j <= n; ++j) {
                distance += s.loop_pipe_length(j, i);
                const ProfilePoint& pt = p.points[static_cast<size_t>(j)];
                EXPECT_EQ(pt.name, s.loop_pipe_to(j, i));
                EXPECT_DOUBLE_EQ(pt.distance, distance);
                // Where the node table takes the node from this very pipe, both show the same.
                const LoopPipeRef first = index.first_pipe_ending_at(pt.name);
                if (first.pipe != j || first.loop != i || (!p.open && j == n)) continue;
                ++same_pipe;
                EXPECT_EQ(node_table.at(pt.name), std::make_pair(pt.ground, pt.grade)) << pt.name;
            }
            // A closed loop ends on the grade with which it began.
            if (!p.open) {
                EXPECT_EQ(p.points.back().grade, p.points.front().grade);
            }
        }
        EXPECT_GE(same_pipe, 5);
        // The first point of loop 1 is the source row.
        const ProfilePoint& source = last.profiles.front().points.front();
        EXPECT_EQ(node_table.at(source.name), std::make_pair(source.ground, source.grade));
    }
}

TEST_F(ObservedRun, DevicesStandAtTheirNodesWithTheirHeadChanges) {
    // A pump at node 4 and valves at 6 and 8 (node 9's pressure change is 0: no device).
    TestRun t;
    Recorder seen;
    ASSERT_EQ(run(t, kGolden / "tree_devices.dat", seen), RunOutcome::Completed);
    std::map<std::string, std::pair<bool, float>> devices;
    for (const SeenCase& c : seen.cases)
        for (const GradeProfile& p : c.profiles)
            for (const ProfileDevice& d : p.devices)
                if (c.period == 1) devices[p.points[d.point].name] = {d.pump, d.head_change};
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_TRUE(devices["4"].first);
    EXPECT_GT(devices["4"].second, 0);
    for (const char* valve : {"6", "8"}) {
        EXPECT_FALSE(devices[valve].first) << valve;
        EXPECT_LT(devices[valve].second, 0) << valve;
    }
    // The head change of the valve at node 8 is the drop of the grade across its pipe.
    for (const GradeProfile& p : seen.cases.back().profiles)
        for (const ProfileDevice& d : p.devices)
            if (p.points[d.point].name == "8") {
                EXPECT_NEAR(d.head_change, p.points[d.point].grade - p.points[d.point - 1].grade, 0.0015);
            }
}

// An open path of two pipes, 100 m each; the second ends at a pressure-control node: at its
// end node, or at its start node when the path walks the pipe against its link.
TEST(GradeProfile, ChangesOfDevicesAreStepsAtTheirNodes) {
    struct Case {
        const char* name;
        bool reversed;
        float control_value;  // the node's pressure change: positive a pump, negative a valve
        float end_grade, end_static;
        double loss;  // head loss of the second pipe in the walking direction
        std::vector<LinePoint> grade, static_level;
    };
    // clang-format off
    const Case cases[] = {
        {"valve at the end node", false, -40, 40, 40, 0.5,
         {{0, 60}, {100, 59}, {200, 58.5}, {200, 40}},
         {{0, 64}, {100, 64}, {200, 64}, {200, 40}}},
        {"pump at the end node", false, 70, 70, 64, 0.5,
         {{0, 60}, {100, 59}, {200, 58.5}, {200, 70}},
         {{0, 64}, {100, 64}, {200, 64}}},
        // Walked from the valve's node upstream: the grade rises through the valve, then
        // over the pipe against its flow.
        {"valve at the start node", true, -40, 78, 70, -0.5,
         {{0, 60}, {100, 59}, {100, 77.5}, {200, 78}},
         {{0, 64}, {100, 64}, {100, 70}, {200, 70}}},
        // A pressure-control node without a device sets the static level only.
        {"node without a device", false, 0, 58.5, 0, 0.5,
         {{0, 60}, {100, 59}, {200, 58.5}},
         {{0, 64}, {100, 64}, {200, 64}, {200, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        t.st.pressure_node_count = 1;
        CaseResults r;
        r.period = 1;
        LoopResult& loop = r.loops.emplace_back();
        loop.number = 1;
        loop.open = true;
        const char* names[] = {"", "A", "B", "C"};
        for (int32_t j = 1; j <= 2; ++j) {
            PipeResult& p = loop.pipes.emplace_back();
            p.loop = 1;
            p.position = j;
            p.from = names[j];
            p.to = names[j + 1];
            p.length = 100;
            p.start.static_level = p.end.static_level = 64;
        }
        PipeResult& first = loop.pipes[0];
        first.start.grade = 60;
        first.end.grade = first.grade_after = 59;
        first.head_loss = 1;
        PipeResult& second = loop.pipes[1];
        second.start.grade = 59;
        second.end.grade = second.grade_after = c.end_grade;
        second.head_loss = c.loss;
        second.end.static_level = c.end_static;
        second.control_mark = true;
        second.reversed = c.reversed;
        second.device = c.control_value > 0   ? DeviceKind::Pump
                        : c.control_value < 0 ? DeviceKind::Valve
                                              : DeviceKind::None;
        second.head_change = std::fabs(c.end_grade - 59) * (c.control_value < 0 ? -1 : 1);

        const std::vector<GradeProfile> profiles = grade_profiles(t.run, r);
        ASSERT_EQ(profiles.size(), 1u);
        const GradeProfile& p = profiles[0];
        const auto corners = [](const std::vector<LinePoint>& line) {
            std::vector<std::pair<double, double>> out;
            for (const LinePoint& c : line) out.emplace_back(c.distance, c.level);
            return out;
        };
        EXPECT_EQ(corners(p.grade_line), corners(c.grade));
        EXPECT_EQ(corners(p.static_line), corners(c.static_level));
        ASSERT_EQ(p.devices.size(), c.control_value != 0 ? 1u : 0u);
        if (c.control_value != 0) {
            EXPECT_EQ(p.points[p.devices[0].point].name, c.reversed ? "B" : "C");
            EXPECT_EQ(p.devices[0].pump, c.control_value > 0);
        }
    }
}

// Whole runs: over every pipe the grade line falls by the pipe's own head loss, and it steps
// only at the nodes of devices, two corners at one distance (the sample's valve at node 14 of
// loop 6 among them).
TEST_F(ObservedRun, GradeLineFallsOverEveryPipeByItsOwnLoss) {
    struct Checker : ResultsObserver {
        int steps = 0;
        std::set<std::string> valve_steps;  // "period/loop/node"
        void case_done(const zef::Run& run, const CaseResults& results) override {
            const CalcState& s = run.st;
            for (const GradeProfile& p : grade_profiles(run, results)) {
                const int32_t i = p.loop;
                const auto& line = p.grade_line;
                SCOPED_TRACE("period " + std::to_string(p.period) + " loop " + std::to_string(i));
                std::set<size_t> device_points;
                for (const ProfileDevice& d : p.devices) device_points.insert(d.point);
                size_t c = 0;  // the corner at the start of the pipe, after any step there
                for (size_t k = 0; k < p.points.size(); ++k) {
                    // The corners at the node's distance: one, or two where a device changes
                    // the grade.
                    const size_t first = c;
                    while (c + 1 < line.size() && line[c + 1].distance == p.points[k].distance) ++c;
                    ASSERT_EQ(line[first].distance, p.points[k].distance);
                    EXPECT_LE(c - first, device_points.count(k)) << p.points[k].name;
                    if (c > first) {
                        ++steps;
                        for (const ProfileDevice& d : p.devices)
                            if (d.point == k && !d.pump)
                                valve_steps.insert(std::to_string(p.period) + "/" + std::to_string(i) + "/" +
                                                   p.points[k].name);
                    }
                    if (k + 1 == p.points.size()) break;
                    // Over pipe k + 1: the pipe's own loss (a closed loop's last pipe also takes
                    // the balancing's residual, as it ends on the grade it began with).
                    const int32_t j = static_cast<int32_t>(k) + 1;
                    ASSERT_LT(c + 1, line.size());
                    const double fall = line[c].level - line[c + 1].level;
                    const bool closes = !p.open && j == count_of(s.loop_pipe_count(i));
                    EXPECT_NEAR(fall, s.loop_pipe_head_loss(j, i), closes ? 0.01 : 0.002)
                        << s.loop_pipe_from(j, i) << "-" << s.loop_pipe_to(j, i);
                    ++c;
                }
                EXPECT_EQ(c + 1, line.size());
                EXPECT_EQ(line.back().level, p.points.back().grade);
            }
        }
    };
    Checker devices, sample;
    TestRun t1, t2;
    ASSERT_EQ(run(t1, kGolden / "tree_devices.dat", devices), RunOutcome::Completed);
    ASSERT_EQ(run(t2, kSample, sample), RunOutcome::Completed);
    EXPECT_GE(devices.steps, 3);
    EXPECT_EQ(sample.valve_steps.count("4/6/14"), 1u);
}

// Runs of the terminal program.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportOptions : public ObservedRun {
protected:
    Result zef(const std::string& args, const std::string& env = "") {
        const std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" ZEF_BINARY "' " + args +
                                " < /dev/null > stdout.txt 2> stderr.txt";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file((dir_ / "stdout.txt").string()),
                read_file((dir_ / "stderr.txt").string())};
    }
    std::string in_dir(const std::string& name) const { return read_file((dir_ / name).string()); }
};

TEST_F(ExportOptions, CsvAsRecorded) {
    // A decimal-comma locale changes nothing.
    const std::string data = (kGolden / "tree_devices.dat").string();
    const Result r = zef("--yes --output report --csv csv '" + data + "'", "LC_ALL=de_DE.UTF-8");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* table : {"nodes", "pipes"}) {
        const std::string file = std::string("period1-") + table + ".csv";
        const std::string written = in_dir("csv/" + file);
        EXPECT_EQ(written, read_file((kRecorded / ("tree_devices-" + file)).string()))
            << file << " differs; record it anew with scripts/regen-golden.sh and check it\n"
            << written;
        ASSERT_EQ(written.rfind("\xEF\xBB\xBF", 0), 0u);
        for (int period = 2; period <= 3; ++period)
            EXPECT_TRUE(fs::exists(dir_ / "csv" / ("period" + std::to_string(period) + "-" + table + ".csv")));
    }

    // CP932: the same text without the byte-order mark.
    ASSERT_EQ(zef("--yes --output report --csv cp --csv-encoding cp932 '" + data + "'").status, 0);
    const std::string utf8 = in_dir("csv/period1-nodes.csv").substr(3);
    EXPECT_EQ(in_dir("cp/period1-nodes.csv"), utf8_to_cp932(utf8));
    EXPECT_NE(utf8.find("水源"), std::string::npos);
}

// The sections of an input file: name, then the rows as fields, comments left out.
std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> read_sections(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        if (fields.empty()) continue;
        if (fields[0].front() == '[') sections.push_back({fields[0], {}});
        else if (!sections.empty()) sections.back().second.push_back(fields);
    }
    return sections;
}

TEST_F(ExportOptions, InputFileReadsBack) {
    const Result r = zef("--yes --output report --inp net/tree.inp '" + (kGolden / "tree_devices.dat").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sections = read_sections(in_dir("net/tree.inp"));
    std::vector<std::string> names;
    for (const auto& s : sections) names.push_back(s.first);
    EXPECT_EQ(names,
              (std::vector<std::string>{"[TITLE]", "[JUNCTIONS]", "[RESERVOIRS]", "[PIPES]", "[OPTIONS]", "[END]"}));
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(sections[0].second[0][0], "北山地区畑地かんがい");
    EXPECT_EQ(sections[0].second[1][0], "普通期");  // period 1 by default

    // Nodes 2 to 9 as junctions; the source 水源 a reservoir at the low water level, 60 m.
    const auto& junctions = sections[1].second;
    ASSERT_EQ(junctions.size(), 8u);
    std::map<std::string, std::pair<double, double>> junction;  // elevation, demand
    double demand_sum = 0;
    for (const auto& f : junctions) {
        ASSERT_EQ(f.size(), 3u);
        junction[f[0]] = {std::stod(f[1]), std::stod(f[2])};
        demand_sum += std::stod(f[2]);
    }
    EXPECT_EQ(junction["9"], std::make_pair(43.0, -4.0));  // a secondary source feeds 4 L/s in
    EXPECT_EQ(junction["4"], std::make_pair(47.5, 5.45));
    EXPECT_EQ(sections[2].second, (std::vector<std::vector<std::string>>{{"水源", "60"}}));

    // Every link once, oriented as the pipe table walks it, in mm and m with its C value.
    const auto& pipes = sections[3].second;
    ASSERT_EQ(pipes.size(), 8u);
    for (const auto& f : pipes) ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(pipes[0], (std::vector<std::string>{"1", "水源", "2", "420", "300", "130", "0", "Open"}));
    EXPECT_EQ(pipes[7], (std::vector<std::string>{"8", "8", "9", "150", "150", "110", "0", "Open"}));
    // The demands add up to what leaves the reservoir (a tree: the flow of its only pipe).
    EXPECT_NEAR(demand_sum, 17.8, 1e-6);

    EXPECT_EQ(sections[4].second, (std::vector<std::vector<std::string>>{{"Units", "LPS"}, {"Headloss", "H-W"}}));
    // The pressure-control nodes do not map one to one: a warning names those with a device.
    EXPECT_NE(r.err.find("zef: 警告: "), std::string::npos);
    for (const char* device : {"4（ブースターポンプ 70 m）", "6（減圧弁 -40 m）", "8（減圧弁 -50 m）"})
        EXPECT_NE(r.err.find(device), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("9（"), std::string::npos) << r.err;
}

TEST_F(ExportOptions, InputFileOfAnotherPeriodAndANodeOffTheLoops) {
    const std::string data = (kGolden / "loops_design.dat").string();
    const Result r = zef("--yes --output report --inp day1.inp --period 2 '" + data + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sections = read_sections(in_dir("day1.inp"));
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0].second[1][0], "代かき１日目");
    // Node 8 hangs on a link of no loop: the file cannot hold its demand, and says so.
    EXPECT_NE(r.err.find("節点 8 はどの管網の管路にもないため"), std::string::npos) << r.err;
    for (const auto& f : sections[1].second) EXPECT_NE(f[0], "8");

    // A period the project does not have: the run completes, the file is not written.
    const Result beyond = zef("--yes --output report --inp none.inp --period 3 '" + data + "'");
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("none.inp は書きませんでした: このデータに期別 3 はありません（期別は 2 まで）"),
              std::string::npos)
        << beyond.err;
    EXPECT_FALSE(fs::exists(dir_ / "none.inp"));
}

TEST_F(ExportOptions, ExportsChangeNothingOfTheRun) {
    // The sample designs its diameters and has a valve: the report and the transcript are the
    // same with every export on.
    std::string all = "--csv csv --inp net.inp --period 4";
#if ZEF_WITH_QT
    all += " --profiles profiles";
#endif
    const Result plain = zef("--yes --output plain.txt '" + kSample + "'");
    const Result exported = zef("--yes --output exported.txt " + all + " '" + kSample + "'");
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(in_dir("plain.txt"), in_dir("exported.txt"));
    const std::regex time_of_day("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
    EXPECT_EQ(std::regex_replace(plain.out, time_of_day, "T"), std::regex_replace(exported.out, time_of_day, "T"));
    EXPECT_TRUE(fs::exists(dir_ / "csv" / "period4-pipes.csv"));
    EXPECT_TRUE(fs::exists(dir_ / "net.inp"));
#if ZEF_WITH_QT
    EXPECT_TRUE(fs::exists(dir_ / "profiles" / "period1-loop8.pdf"));
#endif
}

TEST_F(ExportOptions, RefusedBeforeTheRun) {
    std::ofstream(dir_ / "plain-file") << "a file where a folder should be";
    const std::pair<std::string, std::string> cases[] = {
        {"--csv plain-file/csv",
         "出力先のフォルダを作れません: plain-file/csv: パスの途中にフォルダでないものがあります"},
        {"--inp plain-file/net/a.inp", "出力先のフォルダを作れません: plain-file/net: "},
        {"--output plain-file/report.txt", "--output の出力先のフォルダを作れません: plain-file: "},
#if ZEF_WITH_QT
        {"--profiles plain-file/p", "出力先のフォルダを作れません: plain-file/p: "},
#else
        {"--profiles p", "印刷機能なしで作られている"},
#endif
        {"--period 2", "--period は --inp と一緒に指定してください"},
        {"--inp a.inp --period 0", "--period には 1 以上の期別の番号を指定してください（「0」）"},
        {"--inp a.inp --period two", "--period には 1 以上の期別の番号を指定してください（「two」）"},
        {"--csv-encoding cp932", "--csv-encoding は --csv と一緒に指定してください"},
        {"--csv c --csv-encoding latin1", "--csv-encoding の値「latin1」は使えません（utf-8 か cp932）"},
        {"--csv", "--csv の後に値を指定してください"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = zef("--yes '" + kSample + "' " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.out, "") << args;  // no run started
    }
}

}  // namespace
