#include "cli/terminal_options.h"

namespace zef {

const std::string_view kTerminalSynopsis =
    "使い方: zef [--yes] [--strict] [--output PATH] [--report-encoding cp932|utf-8] [--pdf FILE]\n"
    "            [--profiles DIR] [--csv DIR] [--csv-encoding utf-8|cp932]\n"
    "            [--inp FILE [--period N]] [DATAFILE]\n"
    "       zef --check [DATAFILE]\n";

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
    "  --help                   この説明を表示します\n"
    "  --version                版数を表示します\n"
    "\n"
    "質問には はい（y、yes、空行）か いいえ（n、no）で答えます（全角も可）。\n"
    "終了コード: 0 完了、1 エラー、2 使い方の誤り、3「いいえ」で中止\n";

namespace {

TerminalOptions usage_error(TerminalOptions options, std::string message) {
    options.action = TerminalOptions::Action::UsageError;
    options.usage_error = std::move(message);
    return options;
}

}  // namespace

TerminalOptions parse_terminal_options(int argc, char** argv) {
    using Action = TerminalOptions::Action;
    TerminalOptions o;
    bool check = false;
    bool have_data_file = false;
    std::string export_error;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
            const std::string value = argv[++i];
            if (arg == "--output") {
                o.output = value;
            } else if (arg == "--pdf") {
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
        } else if (auto taken = o.exports.take(argc, argv, i, export_error); taken != ExportOptions::Take::NotMine) {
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
    if (check) {
        if (!o.output.empty() || !o.pdf.empty() || o.exports.any() || o.strict)
            return usage_error(std::move(o),
                               "--check はデータファイルを確かめるだけです。--output、--pdf、--profiles、--csv、--inp、"
                               "--strict とは一緒に指定できません");
        o.action = Action::Check;
    }
    return o;
}

}  // namespace zef
