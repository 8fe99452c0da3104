/*
 * Builds a data file's loop list from its topology and writes the result for the --loops command,
 * or says why it could not. run_loops_command picks the output path, refuses an output that is the
 * data file itself, asks make_loop_list_file for the bytes and a summary, writes the bytes, then
 * lists the loops and every in/out count it changed. loop_list_remedy_note counts the findings
 * whose remedy is the loop list and turns that count into a note naming the command.
 */
#include "cli/loops_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "driver/loop_list_file.h"

namespace zef {

namespace {

namespace fs = std::filesystem;

// Comma-separated names with no trailing comma, e.g. {"A","B","C"} gives "A,B,C"; an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
    return text;
}

}  // namespace

std::string loop_list_remedy_note(const std::vector<Finding>& findings) {
    const auto mended = std::count_if(findings.begin(), findings.end(),
                                      [](const Finding& f) { return f.remedy == Finding::Remedy::LoopList; });
    // With no such finding the note is empty, so the summary line stays as it was.
    if (mended == 0) return "";
    return "（うち " + std::to_string(mended) + " 件は管網構成のもので、zef --loops で管網構成を管路構成から作れます）";
}

int run_loops_command(const TerminalOptions& o, std::ostream& out, std::ostream& err) {
    const fs::path in(o.data_file);
    // Without --out the file goes beside the data file under its stem plus "_管網.DAT", e.g.
    // "dir/RAV.DAT" gives "dir/RAV_管網.DAT".
    const std::string path =
        !o.design.out.empty() ? o.design.out : (in.parent_path() / (in.stem().string() + "_管網.DAT")).string();
    std::error_code ec;
    // equivalent reports an error when the output does not exist yet; requiring no error lets a
    // new output through while a second name for the data file is refused.
    if (fs::equivalent(path, o.data_file, ec) && !ec) {
        err << "zef: --out " << path << " はデータファイル「" << o.data_file
            << "」と同じファイルです。データファイルを守るため書きません\n";
        return 2;
    }
    const LoopListFile file = make_loop_list_file(o.data_file);
    if (file.refused()) {
        err << "zef: データファイル「" << o.data_file << "」" << finding_text(file.refusal)
            << "\n管網構成を作れないため、ファイルは書きませんでした\n";
        return 1;
    }
    // Binary mode writes the bytes exactly as made, with no newline translation.
    std::ofstream written(path, std::ios::binary);
    written << file.bytes;
    written.close();
    // Checked after close so that a failed open, write or final flush all end with status 1.
    if (!written) {
        err << "zef: 「" << path << "」に書けません\n";
        return 1;
    }

    out << "データファイル「" << o.data_file << "」の管路構成から管網構成を作りました: 閉管網 " << file.closed
        << "、枝線 " << file.open << "、項目 " << file.entries << "（管網の間の空行と終わりの E を含む）\n";
    for (size_t k = 0; k < file.loops.size(); ++k) {
        const WrittenLoop& l = file.loops[k];
        out << "  管網 " << (k + 1) << (l.closed ? "  閉管網 " : "  枝線   ") << joined(l.names) << "\n";
    }
    if (!file.list_changed) out << "管網構成はデータファイルのものと同じです\n";
    // An empty list means no in/out count in the data file had to change.
    if (file.counts.empty()) {
        out << "入と出はすべて管路構成に合っています\n";
    } else {
        out << "入と出を管路構成に合わせました:\n";
        for (const CountChange& c : file.counts)
            out << "  " << c.line << "行目 節点 " << c.node << " の" << c.field << " "
                << (c.was.empty() ? "（空）" : c.was) << " → " << c.now << "\n";
    }
    out << "書いたファイル: " << path << "\n";
    return 0;
}

}  // namespace zef
