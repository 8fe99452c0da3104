/*
 * Turns the terminal program's arguments into one TerminalOptions value and holds the synopsis and
 * help text. parse_terminal_options reads argv once from left to right, filling fields and hands
 * each argument it does not know to ExportOptions::take. Mode flags are only noted during that
 * pass; afterwards the mode is settled in the order loops, design, check, else a run, and each
 * mode refuses options that belong to the others. Every error comes back as Action::UsageError
 * with its message, carrying the options read so far.
 */
#include "cli/terminal_options.h"

#include <fast_float/fast_float.h>
#include <algorithm>
#include <cmath>

namespace zef {

// Printed after every usage error and first by --help.
const std::string_view kTerminalSynopsis =
    "使い方: zef [--yes] [--strict] [--output PATH] [--report-encoding cp932|utf-8] [--pdf FILE]\n"
    "            [--profiles DIR] [--csv DIR] [--csv-encoding utf-8|cp932]\n"
    "            [--inp FILE [--period N]] [DATAFILE]\n"
    "       zef --check [DATAFILE]\n"
    "       zef --loops DATAFILE [--out FILE]\n"
    "       zef --design NETWORK.inp --catalogue COSTS.csv --min-head METRES [--out FILE]\n"
    "            [--max-velocity M/S] [--seed N] [--time-limit S] [--evaluations N] [--threads N]\n"
    "       zef --design DATAFILE --min-head METRES [--min-head-file FILE]\n"
    "            [--max-velocity M/S] [--seed N] [--time-limit S] [--evaluations N] [--threads N]\n";

// Printed after the synopsis by --help only.
const std::string_view kTerminalHelpDetails =
    "\n"
    "データファイル DATAFILE（省略時は今のフォルダの RAV.DAT）の管路網の\n"
    "水理計算をして、出力結果をデータファイルと同じフォルダの 出力結果.txt に\n"
    "書きます。前回の出力結果は、計算が最後まで終わったときに置き換わります。\n"
    "\n"
    "  --check                  データファイルを確かめるだけで、見つけたことを\n"
    "                           一覧にします（出力結果は書かず、質問もしません。\n"
    "                           問題があれば終了コード 1）\n"
    "  --strict                 データファイルの確認で警告があれば、最初の\n"
    "                           ケースの前にエラーで終わります\n"
    "  --yes                    すべての質問に「はい」と答えます\n"
    "  --output PATH            出力結果を PATH に書きます（フォルダは作ります）\n"
    "  --report-encoding ENC    出力結果の文字コード: cp932（既定）または utf-8\n"
    "  --pdf FILE               プリンタあての出力結果（結果が 1 以外）を、既定の\n"
    "                           プリンタではなく PDF ファイル FILE に印刷します\n"
    "  --profiles DIR           各期別・各管網の動水勾配線図を SVG と PDF で\n"
    "                           フォルダ DIR に描きます\n"
    "  --csv DIR                各期別の節点と管路の結果を CSV ファイルで\n"
    "                           フォルダ DIR に書きます\n"
    "  --csv-encoding ENC       CSV の文字コード: utf-8（BOM 付き、既定）か cp932\n"
    "  --inp FILE               一つの期別の管路網を EPANET の入力ファイル\n"
    "                           FILE に書きます\n"
    "  --period N               --inp の期別（既定 1、普通期）\n"
    "  --loops DATAFILE         管網構成を管路構成から作り、入と出を管路構成に合わせた\n"
    "                           データファイルを DATAFILE_管網.DAT（--out で変更）に\n"
    "                           書きます（データファイルは書き換えません）\n"
    "  --design NETWORK.inp     EPANET の管路網の全管路の口径を、各節点の圧力水頭が\n"
    "                           --min-head 以上で総工費が最小になるように選び、\n"
    "                           口径を書き換えた管路網を NETWORK_最適.inp（--out で\n"
    "                           変更）に書きます\n"
    "  --design DATAFILE        データファイルの口径を設計する管路（口径 1）の口径を、\n"
    "                           需要のある節点の有効水頭が --min-head 以上で概算工事費が\n"
    "                           最小になるように口径・単価表から選び、DATAFILE_最適.DAT\n"
    "                           と 設計結果.txt に書きます（計算で確かめます）\n"
    "  --min-head-file FILE     節点ごとの最低有効水頭（1 行に「節点,水頭(m)」）\n"
    "  --catalogue COSTS.csv    口径と 1 m あたりの単価の表（見出しに inch があれば\n"
    "                           インチ、なければ mm）\n"
    "  --min-head METRES        各節点の最低圧力水頭 (m)\n"
    "  --out FILE               口径を書き換えた管路網、または --loops の出力先\n"
    "  --max-velocity M/S       各管路の流速の上限 (m/s)\n"
    "  --seed N                 探索の乱数の種（既定 1）\n"
    "  --time-limit S           探索の時間の上限（秒）\n"
    "  --evaluations N          水理計算の回数の上限（既定 50000）\n"
    "  --threads N              探索のスレッド数（既定 2）\n"
    "  --help                   この説明を表示します\n"
    "  --version                版数を表示します\n"
    "\n"
    "質問には はい（y、yes、空行）か いいえ（n、no）で答えます（全角も可）。\n"
    "終了コード: 0 完了、1 エラー、2 使い方の誤り、3「いいえ」で中止\n";

namespace {

// Takes the options by value so the caller gets back what was read so far together with the
// message.
TerminalOptions usage_error(TerminalOptions options, std::string message) {
    options.action = TerminalOptions::Action::UsageError;
    options.usage_error = std::move(message);
    return options;
}

// A number option's value, read without the locale.
bool read_number(std::string_view text, double& value) {
    // Parsed without the locale; the whole text must be consumed and the value finite, so "",
    // "12abc" and "inf" are all refused.
    const auto r = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

TerminalOptions parse_terminal_options(int argc, char** argv) {
    using Action = TerminalOptions::Action;
    TerminalOptions o;
    // The mode flags are settled after the loop, so their place among the arguments does not
    // matter.
    bool check = false;
    bool design = false;
    bool loops = false;
    bool search_option = false;  // an option of the design's search (not --out)
    // Tells a data file that was given from the default "RAV.DAT", which --loops and --design do
    // not accept.
    bool have_data_file = false;
    std::string export_error;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Returns at once, so arguments after --help or --version are never read, even wrong ones.
        if (arg == "--help" || arg == "-h") {
            o.action = Action::Help;
            return o;
        } else if (arg == "--version") {
            o.action = Action::Version;
            return o;
        } else if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (arg == "--output" || arg == "--report-encoding" || arg == "--pdf") {
            if (i + 1 >= argc) return usage_error(std::move(o), std::string(arg) + " の後に値を指定してください");
            // The next argument is taken as the value whatever it looks like, e.g. "--output
            // --yes" writes the report to a file named "--yes".
            const std::string value = argv[++i];
            if (arg == "--output") {
                o.output = value;
            } else if (arg == "--pdf") {
                // An empty value is refused because an empty pdf elsewhere means that --pdf was
                // not given.
                if (value.empty())
                    return usage_error(std::move(o), "--pdf の後に PDF ファイルの名前を指定してください");
                o.pdf = value;
            } else if (value == "cp932") {
                o.encoding = ReportEncoding::Cp932;
            } else if (value == "utf-8" || value == "utf8") {
                o.encoding = ReportEncoding::Utf8;
            } else {
                return usage_error(std::move(o),
                                   "--report-encoding の値「" + value + "」は使えません（cp932 か utf-8）");
            }
        } else if (arg == "--design") {
            design = true;
        } else if (arg == "--loops") {
            loops = true;
        } else if (arg == "--catalogue" || arg == "--min-head" || arg == "--min-head-file" || arg == "--max-velocity" ||
                   arg == "--out" || arg == "--seed" || arg == "--time-limit" || arg == "--evaluations" ||
                   arg == "--threads") {
            if (i + 1 >= argc) return usage_error(std::move(o), std::string(arg) + " の後に値を指定してください");
            const std::string value = argv[++i];
            TerminalOptions::DesignOptions& d = o.design;
            // Every design option except --out counts as a search option, which is what lets
            // --loops accept --out alone.
            search_option |= arg != "--out";
            double x = 0;
            // Parsed for every value but used only by the numeric options; a path that happens to
            // look like a number is still stored as text.
            const bool is_number = read_number(value, x);
            if (arg == "--catalogue") {
                d.catalogue = value;
            } else if (arg == "--min-head-file") {
                d.min_head_file = value;
            } else if (arg == "--out") {
                d.out = value;
            } else if (arg == "--min-head") {
                if (!is_number) return usage_error(std::move(o), "--min-head の値「" + value + "」は数ではありません");
                d.min_head = x;
                d.have_min_head = true;
            } else if (!is_number || x < 0 ||
                       (arg != "--max-velocity" && arg != "--time-limit" && x != std::floor(x)) ||
                       ((arg == "--evaluations" || arg == "--threads") && x < 1) || x > 1e15) {
                // Numeric search options must be finite, at least 0 and at most 1e15, whole
                // numbers except --max-velocity and --time-limit, and at least 1 for --evaluations
                // and --threads; e.g. "--seed 1.5" and "--threads 0" are refused, "--time-limit
                // 2.5" is accepted.
                return usage_error(std::move(o), std::string(arg) + " の値「" + value + "」は使えません");
            } else if (arg == "--max-velocity") {
                d.max_velocity = x;
            } else if (arg == "--seed") {
                // The value is whole and at most 1e15, below the 2^53 up to which a double holds
                // integers exactly, so the conversion loses nothing.
                d.seed = static_cast<std::uint64_t>(x);
            } else if (arg == "--time-limit") {
                d.time_limit = x;
            } else if (arg == "--evaluations") {
                d.evaluations = static_cast<long>(x);
            } else {
                // Values above 64 are capped, e.g. "--threads 100" gives 64 threads.
                d.threads = static_cast<int>(std::min(x, 64.0));
            }
        } else if (auto taken = o.exports.take(argc, argv, i, export_error); taken != ExportOptions::Take::NotMine) {
            // take has already moved i past the option's value; NotMine falls through to the
            // checks below.
            if (taken == ExportOptions::Take::Bad) return usage_error(std::move(o), export_error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error(std::move(o), "知らないオプションです: " + std::string(arg));
        } else if (have_data_file) {
            return usage_error(std::move(o), "データファイルは一つだけ指定してください（「" + o.data_file + "」と「" +
                                                 std::string(arg) + "」）");
        } else {
            o.data_file = std::string(arg);
            have_data_file = true;
        }
    }
    // --loops is settled first, so combining it with --design reports the --loops message.
    if (loops) {
        // A report encoding is noticed only when it differs from the default cp932.
        if (design || check || o.yes || o.strict || !o.output.empty() || !o.pdf.empty() || o.exports.any() ||
            search_option || o.encoding != ReportEncoding::Cp932)
            return usage_error(std::move(o), "--loops と一緒に指定できるのは --out だけです");
        // The default "RAV.DAT" is not used here; the data file must be named.
        if (!have_data_file)
            return usage_error(std::move(o), "--loops の後に管網構成を作るデータファイルを指定してください");
        o.action = Action::Loops;
        return o;
    }
    // --design takes --yes, --strict and --report-encoding without complaint; only the report and
    // export options are refused.
    if (design) {
        if (check || !o.output.empty() || !o.pdf.empty() || o.exports.any())
            return usage_error(
                std::move(o),
                "--design は --check、--output、--pdf、--profiles、--csv、--inp とは一緒に指定できません");
        if (!have_data_file) return usage_error(std::move(o), "--design の後に設計するファイルを指定してください");
        if (!o.design.have_min_head)
            return usage_error(std::move(o), "--design には --min-head で最低の水頭を指定してください");
        o.action = Action::Design;
        return o;
    }
    // --check falls back to "RAV.DAT" when no data file is named, and takes --yes and
    // --report-encoding without complaint.
    if (check) {
        if (!o.output.empty() || !o.pdf.empty() || o.exports.any() || o.strict)
            return usage_error(std::move(o),
                               "--check はデータファイルを確かめるだけです。--output、--pdf、--profiles、--csv、--inp、"
                               "--strict とは一緒に指定できません");
        o.action = Action::Check;
    }
    // With no mode flag the action stays Run.
    return o;
}

}  // namespace zef
