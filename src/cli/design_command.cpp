/*
 * Runs zef --design, and the extension of the data file picks one of two paths. A .inp file goes
 * to design_epanet: it needs a --catalogue, reads the network and the catalogue, searches for the
 * least-cost diameters and writes the network back with them. Any other file goes to
 * design_data_file, which leaves reading and writing to design_project and prints its costs. Each
 * path first refuses options that belong to the other one. Both print results on out and messages
 * on err, and return 0 on success and 1 on any failure.
 */
#include "cli/design_command.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "design/design_search.h"
#include "design/epanet_design.h"
#include "design/project_design.h"

namespace zef {

namespace {

// Reads the file in binary so its bytes reach the parsers unchanged. The only failure reported in
// why is a file that cannot be opened.
bool read_whole(const std::string& path, std::string& text, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "ファイル「" + path + "」を開けません";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The extension is compared without regard to case, so .INP also counts. A path without an
// extension goes to the data-file design.
bool is_epanet_file(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".inp";
}

// The settings of the search from the command line, with its progress on `out`.
DesignSearchSettings search_settings(const TerminalOptions::DesignOptions& d) {
    // Only the seed, the evaluation limit, the time limit and the thread count are copied; every
    // other setting keeps its default.
    DesignSearchSettings s;
    s.seed = d.seed;
    s.max_evaluations = d.evaluations;
    s.time_limit = d.time_limit;
    s.threads = d.threads;
    return s;
}

int design_epanet(const TerminalOptions& o, std::ostream& out, std::ostream& err) {
    const TerminalOptions::DesignOptions& d = o.design;
    if (!d.min_head_file.empty()) {
        err << "zef: --min-head-file はデータファイルの設計で使います。EPANET の管路網では --min-head "
               "がすべての節点の最低圧力水頭です\n";
        return 1;
    }
    if (d.catalogue.empty()) {
        err << "zef: EPANET の管路網の設計には --catalogue で口径と単価の表を指定してください\n";
        return 1;
    }
    std::string text, catalogue_text, why;
    std::vector<CatalogueEntry> catalogue;
    // The three reads run in order and stop at the first failure, whose reason is left in why.
    if (!read_whole(o.data_file, text, why) || !read_whole(d.catalogue, catalogue_text, why) ||
        !read_catalogue(catalogue_text, catalogue, why)) {
        err << "zef: " << why << "\n";
        return 1;
    }
    EpanetDesignInput input;
    if (!read_epanet_design(text, catalogue, d.min_head, input, why)) {
        err << "zef: 「" << o.data_file << "」" << why << "\n";
        return 1;
    }
    // The velocity limit is set on the problem after the reading, so read_epanet_design never sees
    // it.
    input.problem.max_velocity = d.max_velocity;
    for (const std::string& n : input.notices) out << "注意: " << n << "\n";

    DesignSearchResult r = search_design(input.problem, search_settings(d));
    const DesignProblem& p = input.problem;
    if (!r.feasible) {
        const DesignEvaluation& e = r.evaluation;
        // A negative worst node gets the message about convergence instead. The head shown is
        // worst_margin plus the node's minimum grade minus its elevation: a margin of -1.2 with
        // grade 25 and elevation 10 gives 13.800 m against 15.000 m.
        if (e.worst_node >= 0) {
            const DesignNode& node = p.nodes[static_cast<std::size_t>(e.worst_node)];
            err << fmt::format(
                "zef: どの管路も最大の口径にしても、節点 {} の圧力水頭は {:.3f} m で、最低の {:.3f} m に届きません\n",
                node.name, e.worst_margin + node.min_grade - node.elevation, node.min_grade - node.elevation);
        } else {
            err << "zef: 最大の口径で水理計算が収束しません\n";
        }
        return 1;
    }
    // Without --out the result goes beside the input, so a/net.inp is written as a/net_最適.inp.
    const std::string out_path = !d.out.empty() ? d.out
                                                : (std::filesystem::path(o.data_file).parent_path() /
                                                   (std::filesystem::path(o.data_file).stem().string() + "_最適.inp"))
                                                      .string();
    // The output is built from the original input text and the best design. The stream is tested
    // after close, so a failed open or a failed write is reported the same way.
    std::ofstream file(out_path, std::ios::binary);
    file << write_epanet_design(text, input, r.best);
    file.close();
    if (!file) {
        err << "zef: 「" << out_path << "」に書けません\n";
        return 1;
    }
    const DesignNode& worst = p.nodes[static_cast<std::size_t>(r.evaluation.worst_node)];
    out << fmt::format("総工費 {:.0f}\n", r.evaluation.cost);
    out << fmt::format("最低の圧力水頭 {:.3f} m（節点 {}）\n",
                       r.evaluation.worst_margin + worst.min_grade - worst.elevation, worst.name);
    out << fmt::format("水理計算 {} 回\n", r.evaluations);
    out << "口径を書き換えた管路網: " << out_path << "\n";
    return 0;
}

int design_data_file(const TerminalOptions& o, std::ostream& out, std::ostream& err) {
    const TerminalOptions::DesignOptions& d = o.design;
    if (!d.catalogue.empty()) {
        err << "zef: --catalogue は EPANET "
               "の管路網の設計で使います。データファイルの口径と単価は口径・単価表のものです\n";
        return 1;
    }
    if (!d.out.empty()) {
        err << "zef: --out は EPANET の管路網の設計で使います。データファイルの設計はデータファイルと同じフォルダの "
               "<名前>_最適.DAT に書きます\n";
        return 1;
    }
    ProjectDesignSettings settings;
    settings.min_head = d.min_head;
    settings.max_velocity = d.max_velocity;
    settings.search = search_settings(d);
    std::string why;
    // Per-node minimum heads are read only when a file is named; otherwise node_min_head stays as
    // constructed.
    if (!d.min_head_file.empty()) {
        std::string text;
        if (!read_whole(d.min_head_file, text, why) || !read_min_head_file(text, settings.node_min_head, why)) {
            err << "zef: " << why << "\n";
            return 1;
        }
    }
    ProjectDesignResult r;
    if (!design_project(o.data_file, settings, r, why)) {
        err << "zef: 「" << o.data_file << "」" << why << "\n";
        return 1;
    }
    // The saving is rule_cost minus best_cost, printed as computed.
    out << fmt::format("概算工事費 規則による設計 {:.0f}、最小費用の設計 {:.0f}（節減 {:.0f}）\n", r.rule_cost,
                       r.best_cost, r.rule_cost - r.best_cost);
    if (r.repairs > 0) out << fmt::format("計算で確かめて {} 回口径を上げました\n", r.repairs);
    out << "口径を書き換えたデータファイル: " << r.data_out << "\n";
    out << "設計結果: " << r.report << "\n";
    return 0;
}

}  // namespace

int run_design_command(const TerminalOptions& o, std::ostream& out, std::ostream& err) {
    // The choice rests on the extension alone; the file's content is not looked at.
    if (is_epanet_file(o.data_file)) return design_epanet(o, out, err);
    return design_data_file(o, out, err);
}

}  // namespace zef
