// The readers of the option and parameter sections: what they store, the exact echo lines,
// where the continue questions fall, and the failures at the fixed capacities.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "input/input_sections.h"
#include "state/run_failure.h"
#include "support/expect_failure.h"
#include "support/test_support.h"

namespace zef {
namespace {

using testing::expect_failure;
using testing::TestRun;
using Lines = std::vector<std::string>;

// The continue question as the transcript records it. Every design-criteria case here with a
// nonzero echo mode ends with it, and the echo 0 case never shows it.
const std::string kQuestion = "[dialog] 処理を続行しますか。";

// A reader run on a prepared state; `check` inspects what it stored.
struct EchoCase {
    // Passed to SCOPED_TRACE, so a failed expectation names its case.
    const char* name;
    void (*reader)(Run&);
    // Runs before create_fixed_tables and before the data is loaded, so the reader sees these
    // counts and modes. Null keeps the fresh TestRun's defaults.
    std::function<void(CalcState&)> setup;
    // Some cases point this at a temporary std::string. That temporary lives until the end of the
    // run_cases call statement, which is as long as the pointer is read.
    const char* data;
    // Compared as a whole and in order, question lines included. An empty list means the reader
    // wrote nothing.
    Lines transcript;
    // Optional: null skips the inspection of stored values.
    std::function<void(const CalcState&)> check;
};

// Each case gets its own TestRun, so nothing stored by one case reaches the next.
void run_cases(const std::vector<EchoCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        if (c.setup) c.setup(t.st);
        // Tables are created after setup and before loading; the capacity loops below keep the
        // same order by hand.
        create_fixed_tables(t.run);
        t.load(c.data);
        // ASSERT returns from run_cases itself, so a throwing reader also skips every later case
        // in the list.
        ASSERT_NO_THROW(c.reader(t.run));
        EXPECT_EQ(t.ui.transcript, c.transcript);
        if (c.check) c.check(t.st);
    }
}

// "v,v,...,v" with n values.
std::string repeat(const std::string& v, int n) {
    std::string out;
    // The comma goes before each value but the first: "100" with n = 3 gives "100,100,100", and n
    // = 0 gives "".
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + v;
    return out;
}

// Runs the reader, expecting a failure whose cause holds `cause`; returns the section it failed in.
std::string reader_failure(TestRun& t, void (*reader)(Run&), const std::string& cause) {
    // The failure's message is kept as a string, so its text can be searched.
    const std::string failure = expect_failure([&] { reader(t.run); }).what();
    // A substring match, so the cause may sit anywhere in the message. The whole message is
    // printed when it is missing.
    EXPECT_NE(failure.find(cause), std::string::npos) << failure;
    // Read after the failure, so it names the section the data was in when the reader stopped.
    return t.run.data.section();
}

// With echo on, the control reader prints these two header rows, then an empty line, the value row
// and another empty line.
const Lines kControlHeader = {
    "    管    パ    流    管    検    最    経    印    調    チ    配　　結　　",
    "    種    イ    量    口    討    小    過    刷    書    エ    管　　果　　",
};

TEST(InputSections, ControlGeneralAndTitleEcho) {
    // echo(m) builds a setup that changes only echo_mode.
    auto echo = [](int32_t mode) { return [mode](CalcState& s) { s.echo_mode = mode; }; };
    run_cases({
        {"control, echo 1, designed diameters",
         read_control_parameters,
         nullptr,
         "options, one, two\n * \n3,12,0,0,150.4,100,0,1,1,1,2,1\n",
         {kControlHeader[0], kControlHeader[1], "",
          "　　 3    12     0     0   150   100　　 0　　 1　　 1　   1　   2　   1", ""},
         [](const CalcState& s) {
             EXPECT_EQ(s.design_diameters, 1);
             // The echo shows 150, but the stored value keeps 150.4.
             EXPECT_EQ(s.tentative_min_diameter, 150.4f);
             EXPECT_EQ(s.min_diameter, 100.0f);
             EXPECT_EQ(s.pipe_type_count, 3);
             EXPECT_EQ(s.diameter_count, 12);
             EXPECT_EQ(s.report_form, 1);
             EXPECT_EQ(s.output_target, 1);
         }},
        {"control, echo 2, text in the piping slot",
         read_control_parameters,
         nullptr,
         "\"*\"\n3 12 1 1 150 0 1 2 0 2,ABC,0\n",
         {kControlHeader[0], kControlHeader[1], "",
          "　　 3    12     1     1   150     0　　 1　　 2　　 0　   2　 ABC　   0", ""},
         [](const CalcState& s) {
             EXPECT_EQ(s.design_diameters, 0);
             // The setup is null, so this 2 comes from the tenth value in the data. In the echo 0
             // case the tenth value is 0 and nothing is printed.
             EXPECT_EQ(s.echo_mode, 2);
             // "ABC" is echoed as written in the piping column, while the last value, 0, is what
             // is stored here.
             EXPECT_EQ(s.output_target, 0);
         }},
        {"control, empty piping slot",
         read_control_parameters,
         nullptr,
         "*\n3,12,0,0,150,100,0,1,1,1,,1\n",
         {kControlHeader[0], kControlHeader[1], "",
          "　　 3    12     0     0   150   100　　 0　　 1　　 1　   1　    　   1", ""},
         [](const CalcState& s) { EXPECT_EQ(s.output_target, 1); }},
        {"control, echo 0",
         read_control_parameters,
         nullptr,
         "*\n1,2,1,-1,0,0,0,0,0,0,0,1\n",
         {},
         [](const CalcState& s) {
             EXPECT_EQ(s.design_diameters, 0);
             // A negative value is stored as given.
             EXPECT_EQ(s.diameter_input_kind, -1);
         }},
        {"general, echo 1",
         read_general_parameters,
         echo(1),
         "general\n*\n0.001,12.6,3.4,3,0,2\n",
         {"    計    高    低    資    雑    減  ", "    算    水    水    料    給    圧  ", "",
          " 0.001　  13　   3　   3　   0　   2", ""},
         [](const CalcState& s) {
             EXPECT_EQ(s.period_count, 3);  // the normal period is added later
             // Stored as read, though the echo rounds it to 13.
             EXPECT_EQ(s.high_water_level, 12.6f);
             EXPECT_EQ(s.pressure_node_count, 2);
         }},
        {"general, echo 0", read_general_parameters, echo(0), "*\n0.01,1,1,0,0,0\n", {}, nullptr},
        {"title, shown whatever the echo mode",
         read_title_and_period_names,
         [](CalcState& s) { s.period_count = 3; },
         "title\n*\n\"北部地区, 第2期\",普通期,1日目,2日目\n",
         {"", "                   北部地区, 第2期 水理計算書", ""},
         [](const CalcState& s) {
             // The quoted name keeps its comma and loses its quotes. The three names after it fill
             // periods 1 to 3, matching the period_count of 3 set in setup.
             EXPECT_EQ(s.project_name, "北部地区, 第2期");
             EXPECT_EQ(s.period_name(1), "普通期");
             EXPECT_EQ(s.period_name(3), "2日目");
         }},
    });
}

// Four sections of two soils each: names, then puddling, management and normal depths. A name may
// be quoted.
const char* kSoilSections =
    "names\n*\nSAND,\"ねん土\"\npuddling\n*\n120,80.6\nmanagement\n*\n20 15\nnormal\n*\n25,18\n";
const Lines kDemandHeader = {"      散   管   副   土  ", "      水   水   水   壌  ", ""};

TEST(InputSections, DemandParametersSoilsAndSources) {
    // Both diameters are set in millimetres; the first case checks that the reader scales them.
    auto prepare = [](int32_t echo, int32_t flow_kind) {
        return [echo, flow_kind](CalcState& s) {
            s.echo_mode = echo;
            s.flow_input_kind = flow_kind;
            s.period_count = 3;
            s.tentative_min_diameter = 150.4f;
            s.min_diameter = 100;
        };
    };
    // The parameter row, the soil table, then the source table. The source table has one column
    // per period, four once the normal period is added.
    Lines soils_and_source = {
        kDemandHeader[0],
        kDemandHeader[1],
        kDemandHeader[2],
        "    1.50    1　  1　  2",
        "",
        "",
        "   土壌名　　　       SAND   ねん土    ",
        "   代かき減水深      120     81",
        "   管理　減水深       20     15",
        "   普通期減水深       25     18",
        "",
        "    節点            副水源水量",
        "            普通期     1日     2日     3日",
        "",
        "    N1        1.50    2.00    3.25    0.00",
    };
    run_cases({
        {"soils and one source, echo 1", read_demand_parameters, prepare(1, 0),
         (std::string("demand\n*\n1.5,1,1,2\n") + kSoilSections + "sources\n*\nN1,1.5,2,3.25,0\n").c_str(),
         soils_and_source,
         [](const CalcState& s) {
             // The reader adds the normal period, so 3 becomes 4, matching the four flows on N1's
             // line.
             EXPECT_EQ(s.period_count, 4);
             // Divided by 1000: 150.4 becomes 0.1504 and 100 becomes 0.1.
             EXPECT_FLOAT_EQ(s.tentative_min_diameter, 0.1504f);
             EXPECT_FLOAT_EQ(s.min_diameter, 0.1f);
             EXPECT_EQ(s.soil_name(2), "ねん土");
             // Stored as 80.6, though echoed as 81.
             EXPECT_EQ(s.puddling_depth(2), 80.6f);
             EXPECT_EQ(s.normal_depth(1), 25.0f);
             EXPECT_EQ(s.sub_source_node(1), "N1");
             EXPECT_EQ(s.sub_source_flow.upper1(), 4);
             // Indexed period first, then source: (3, 1) is 3.25, the third flow on N1's line.
             EXPECT_EQ(s.sub_source_flow(1, 1), 1.5f);
             EXPECT_EQ(s.sub_source_flow(3, 1), 3.25f);
         }},
        {"soils, no source, echo 0",
         read_demand_parameters,
         prepare(0, 2),
         (std::string("demand\n*\n1,0,0,2\n") + kSoilSections).c_str(),
         {},
         [](const CalcState& s) {
             EXPECT_EQ(s.management_depth(2), 15.0f);
             // No sources section follows, and the count stays 0. With flow_input_kind 2 the soils
             // are still read.
             EXPECT_EQ(s.sub_source_count, 0);
         }},
        {"flows given: no soil sections",
         read_demand_parameters,
         prepare(1, 1),
         "demand\n*\n2,0,0,0\n",
         {kDemandHeader[0], kDemandHeader[1], kDemandHeader[2], "    2.00    0　  0　  0", "", ""},
         [](const CalcState& s) {
             // With flow_input_kind 1 the soil sections are not read and neither table is created.
             EXPECT_FALSE(s.soil_name.created());
             EXPECT_FALSE(s.sub_source_flow.created());
         }},
    });

    // Given flows leave the source tables uncreated: a source there is a failure, not a write.
    TestRun t;
    t.st.flow_input_kind = 1;
    // The third demand value asks for one source, but the source table was never created.
    t.load("*\n1,0,1,0\nsources\n*\nN1,1\n");
    EXPECT_EQ(reader_failure(t, read_demand_parameters, "副水源"), "副水源");
}

TEST(InputSections, PipeTypes) {
    const char* data = "names\n*\nVP,DCIP,SP\nC\n*\n110,130,120\nmin\n*\n0,300,800\nmax\n*\n300,800,3000\n";
    auto prepare = [](int32_t echo) {
        return [echo](CalcState& s) {
            s.echo_mode = echo;
            // Three types, matching the three values in each of the four sections.
            s.pipe_type_count = 3;
        };
    };
    // Each name is padded to seven columns: "VP" is followed by five spaces.
    const std::string names = "    管  種       VP     DCIP   SP     ";
    const std::string c_values = "    Ｃ  値       110    130    120";
    const std::string ranges_min = "      ＤMin        0    300    800";
    const std::string ranges_max = "      ＤMax      300    800   3000";
    run_cases({
        {"echo 1",
         read_pipe_types,
         prepare(1),
         data,
         {names, "", c_values, ranges_min, ranges_max},
         [](const CalcState& s) {
             EXPECT_EQ(s.pipe_type_name(2), "DCIP");
             EXPECT_EQ(s.type_c_value(3), 120.0f);
             EXPECT_EQ(s.type_min_diameter(2), 300.0f);
             EXPECT_EQ(s.type_max_diameter(3), 3000.0f);
         }},
        {"echo 2: no coefficient line",
         read_pipe_types,
         prepare(2),
         data,
         {names, "", ranges_min, ranges_max},
         nullptr},
        {"echo 0", read_pipe_types, prepare(0), data, {}, nullptr},
        {"no pipe types: four empty sections",
         read_pipe_types,
         [](CalcState& s) { s.echo_mode = 1; },
         "a\n*\nb\n*\nc\n*\nd\n*\n",
         {"    管  種       ", "", "    Ｃ  値   ", "      ＤMin  ", "      ＤMax  "},
         [](const CalcState& s) { EXPECT_EQ(s.type_min_diameter.upper(), 0); }},
    });

    // The coefficient table holds 10 types: ten are read, the eleventh fails before it is stored.
    for (int types : {10, 11}) {
        SCOPED_TRACE(types);
        TestRun t;
        t.st.pipe_type_count = types;
        t.st.echo_mode = 1;
        create_fixed_tables(t.run);
        const std::string v = repeat("100", types);
        t.load("*\n" + repeat("VP", types) + "\n*\n" + v + "\n*\n" + v + "\n*\n" + v + "\n");
        if (types == 10) {
            ASSERT_NO_THROW(read_pipe_types(t.run));
        } else {
            // The failure comes in the section after the names (Ｃ値), so all eleven names were read
            // first.
            EXPECT_EQ(reader_failure(t, read_pipe_types, "管種の数が上限 10 を超えています"), "Ｃ値");
            EXPECT_EQ(t.ui.lines.size(), 2u);  // the names were echoed, nothing after
        }
        // Holds in both runs: in the failing run the tenth coefficient was stored before the
        // eleventh failed.
        EXPECT_EQ(t.st.type_c_value(10), 100.0f);
    }
}

TEST(InputSections, DiameterPriceTable) {
    auto prepare = [](int32_t types, int32_t rows) {
        return [types, rows](CalcState& s) {
            s.pipe_type_count = types;
            s.diameter_count = rows;
        };
    };
    // Printed even with no pipe types; only the type-name line below depends on the types.
    const std::string header = "  口 径  管種なし   管種１  管種２   管種３　";
    run_cases({
        {"two types; a row may use blanks",
         read_diameter_price_table,
         prepare(2, 2),
         "table\n*\n100,5000,6000,12345\n150 7000\n8000 9000.4\n",
         {"", "", header, std::string(19, ' ') + "        " + "        ", "     100   5,000   6,000  12,345",
          "     150   7,000   8,000   9,000", "", ""},
         [](const CalcState& s) {
             // The row for 150 runs over two lines, "150 7000" and then "8000 9000.4". The echo
             // shows 9000.4 as 9,000 and groups digits with commas.
             EXPECT_EQ(s.nominal_diameter(2), 150.0f);
             // Column 0 is the price with no pipe type, the first value after the diameter.
             EXPECT_EQ(s.unit_price(0, 2), 7000.0f);
             EXPECT_EQ(s.unit_price(2, 1), 12345.0f);
         }},
        {"no types: no names line",
         read_diameter_price_table,
         prepare(0, 1),
         "*\n100,5000\n",
         {"", "", header, "     100   5,000", "", ""},
         nullptr},
        {"five types: no row lines",
         read_diameter_price_table,
         prepare(5, 1),
         "*\n100,1,2,3,4,5,6\n",
         {"", "", header, std::string(11 + 6 * 8, ' '), "", ""},
         [](const CalcState& s) { EXPECT_EQ(s.unit_price(5, 1), 6.0f); }},
    });

    // The type names come from the pipe types and are padded to eight characters.
    TestRun t;
    t.st.pipe_type_count = 2;
    t.st.diameter_count = 0;
    create_fixed_tables(t.run);
    t.st.pipe_type_name(1) = "VP";
    t.st.pipe_type_name(2) = "ダクタイル";
    // A bare "*" section with no rows, since diameter_count is 0.
    t.load("*\n");
    read_diameter_price_table(t.run);
    // Padding counts characters, not bytes: "VP" gets six spaces and "ダクタイル" gets three.
    EXPECT_EQ(t.ui.lines.at(3), "                   VP      ダクタイル   ");
}

TEST(InputSections, DesignCriteria) {
    auto prepare = [](int32_t design, int32_t echo) {
        return [design, echo](CalcState& s) {
            s.design_diameters = design;
            s.echo_mode = echo;
            s.period_count = 3;
            s.diameter_count = 2;
        };
    };
    // Four sections: band minimum and maximum per diameter row, then a tentative diameter and a
    // gradient per period.
    auto sections = [](const char* gradients) {
        return std::string("dmin\n*\n90,140\ndmax\n*\n140,190\nkari\n*\n200,150,120\ngrad\n*\n") + gradients + "\n";
    };
    const std::string bands_min = "      Ｄmin   90  140";
    const std::string bands_max = "      Ｄmax  140  190";
    const std::string periods = "             普通   1日   2日";
    const std::string diameters = "   　仮口径   200   150   120";
    // Appears only in the echo 1 case whose last gradient is 0. An earlier 0 and echo 2 both print
    // an empty line in its place.
    const std::string warning = "   警告   ********** 仮動水勾配が足りません **********";
    const std::string last_zero = sections("2.5,1.25,0");
    // Holds the same values as last_zero, with the 0 moved to the front.
    const std::string early_zero = sections("0,1.25,2.5");
    run_cases({
        {"not designed: nothing read, question asked",
         read_design_criteria,
         prepare(0, 1),
         "",
         {"", "", kQuestion},
         nullptr},
        {"echo 1, last gradient 0: warning",
         read_design_criteria,
         prepare(1, 1),
         last_zero.c_str(),
         {bands_min, bands_max, "", "", "", periods, diameters, "   　仮勾配   2.5   1.3   0.0", "", "", "", warning,
          "", "", kQuestion},
         [](const CalcState& s) {
             // The bands come from "90,140" and "140,190": row 2's minimum and row 1's maximum are
             // both 140.
             EXPECT_EQ(s.band_min_diameter(2), 140.0f);
             EXPECT_EQ(s.band_max_diameter(1), 140.0f);
             EXPECT_EQ(s.tentative_diameter(3), 120.0f);
             EXPECT_EQ(s.tentative_gradient(2), 1.25f);
         }},
        {"echo 1, an earlier gradient 0: no warning",
         read_design_criteria,
         prepare(1, 1),
         early_zero.c_str(),
         {bands_min, bands_max, "", "", "", periods, diameters, "   　仮勾配   0.0   1.3   2.5", "", "", "", "", "",
          kQuestion},
         nullptr},
        {"echo 2: no bands, no warning",
         read_design_criteria,
         prepare(1, 2),
         last_zero.c_str(),
         {"", "", periods, diameters, "   　仮勾配   2.5   1.3   0.0", "", "", "", "", "", kQuestion},
         nullptr},
        {"echo 0: read, two empty lines, no question",
         read_design_criteria,
         prepare(1, 0),
         last_zero.c_str(),
         {"", ""},
         [](const CalcState& s) { EXPECT_EQ(s.tentative_gradient(1), 2.5f); }},
    });

    // The tentative tables hold 20 periods: 20 are read, the 21st fails before it is stored.
    for (int periods_count : {20, 21}) {
        SCOPED_TRACE(periods_count);
        TestRun t;
        t.st.design_diameters = 1;
        t.st.period_count = periods_count;
        t.st.diameter_count = 1;
        create_fixed_tables(t.run);
        const std::string v = repeat("200", periods_count);
        // One diameter row, so each band section has one value. The diameter and gradient sections
        // each hold periods_count values.
        t.load("*\n90\n*\n140\n*\n" + v + "\n*\n" + v + "\n");
        if (periods_count == 20) {
            ASSERT_NO_THROW(read_design_criteria(t.run));
            EXPECT_EQ(t.st.tentative_gradient(20), 200.0f);
        } else {
            // The failure comes in the diameter section (仮口径), before any gradient is read.
            EXPECT_EQ(reader_failure(t, read_design_criteria, "期別の数が上限 20 を超えています"), "仮口径");
            // A failing read stops before the continue question is asked.
            EXPECT_EQ(t.ui.questions(), 0);
        }
        // Both runs store the 20th diameter; in the failing run it is stored before the 21st
        // fails.
        EXPECT_EQ(t.st.tentative_diameter(20), 200.0f);
    }
}

}  // namespace
}  // namespace zef
