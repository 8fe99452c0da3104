// A generated project file: a grid of closed loops fed from one corner, with branch
// chains hanging off the grid's edges listed as open paths. At its default size it is close
// to the data model's capacity: 393 nodes, 500 links (the most the diameter study holds),
// 953 loop-list entries (108 closed loops, 21 open paths) and 20 design periods, with
// designed diameters; no balancing needs more than 200 correction iterations. It writes the
// diameter study, the node and pipe tables and the construction cost; report_form and
// days_table can ask for the loop table and the table of supply by number of days too.
// The other fields vary the project for tests: a seed for the lengths, areas and heights,
// diameters given in the topology, pressure-control nodes, open paths that share a link with
// the grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "splitmix.h"

namespace zef::bench {

struct ProjectShape {
    int rows = 9;              // grid cells down
    int cols = 12;             // grid cells across
    int node_total = 393;      // grid nodes plus branch nodes
    int listed_branches = 21;  // branch chains listed as open paths in the loop list
    int puddling_days = 19;    // design periods = puddling days + 1
    int echo_mode = 0;
    int progress_mode = 0;
    int report_form = 1;             // 1: node and pipe tables; 3: the loop table too
    int days_table = 0;              // 1: the table of supply by number of days
    std::string tolerance = "0.01";  // closure tolerance of the loop head sum, m
    uint64_t seed = 0;               // not 0: lengths, areas, heights and given diameters vary with it
    bool given_diameters = false;    // diameters given in the topology (管口 1) instead of designed
    int pressure_nodes = 0;          // pressure-control nodes: a grid node, then pumps and valves on branches
    bool paths_from_grid = false;    // the open paths off the top edge start one grid link earlier
};

inline std::string generated_project(const ProjectShape& shape = {}) {
    const int R = shape.rows, C = shape.cols;
    const int grid_nodes = (R + 1) * (C + 1);
    const int periods = shape.puddling_days + 1;
    auto grid_name = [&](int r, int c) { return "G" + std::to_string(r * (C + 1) + c + 1); };
    Random rnd{shape.seed};
    auto vary = [&](int spread) { return shape.seed == 0 ? 0 : rnd.pick(2 * spread + 1) - spread; };
    // A given diameter shrinks from the source outwards, give or take one size.
    auto given = [&](int r, int c) {
        static const int sizes[] = {500, 400, 350, 300, 250, 200, 150, 125, 100};
        const int k = (r + c) * 8 / (R + C) + vary(1);
        return sizes[k < 0 ? 0 : k > 8 ? 8 : k];
    };
    const int designed = 1;

    struct Node {
        std::string name;
        std::vector<std::string> next;
        std::vector<int> diameter;
        std::vector<int> length;
        int in = 0;
    };
    std::vector<Node> nodes;
    for (int r = 0; r <= R; ++r)
        for (int c = 0; c <= C; ++c) {
            Node n;
            n.name = grid_name(r, c);
            if (c < C) {
                n.next.push_back(grid_name(r, c + 1));
                n.diameter.push_back(shape.given_diameters ? given(r, c) : designed);
                n.length.push_back(120 + 10 * ((r + c) % 5) + vary(40));
            }
            if (r < R) {
                n.next.push_back(grid_name(r + 1, c));
                // The main from the source is fixed.
                n.diameter.push_back(shape.given_diameters || (r == 0 && c == 0) ? given(r, c) : designed);
                n.length.push_back(150 + 10 * ((r * 3 + c) % 4) + vary(40));
            }
            n.in = (c > 0) + (r > 0);
            nodes.push_back(n);
        }
    // Branch chains hang off the edge nodes that have one incoming link (top row, left column).
    std::vector<int> attach;
    for (int c = 1; c <= C; ++c) attach.push_back(c);            // row 0
    for (int r = 1; r <= R; ++r) attach.push_back(r * (C + 1));  // column 0
    const int branch_nodes = shape.node_total - grid_nodes;
    std::vector<std::vector<std::string>> chains(attach.size());
    for (int b = 0; b < branch_nodes; ++b) {
        size_t chain = static_cast<size_t>(b) % attach.size();
        Node n;
        n.name = "B" + std::to_string(b + 1);
        n.in = 1;
        std::string from =
            chains[chain].empty() ? nodes[static_cast<size_t>(attach[chain])].name : chains[chain].back();
        for (Node& m : nodes)
            if (m.name == from) {
                m.next.push_back(n.name);
                m.diameter.push_back(100);
                m.length.push_back(80 + vary(30));
            }
        chains[chain].push_back(n.name);
        nodes.push_back(n);
    }

    std::string f;
    auto line = [&](const std::string& s) { f += s + "\n"; };
    line("制御パラメータ 管種,パイプ,流量,管口,検討,最小,経過,印刷,調書,チエ,配管,結果");
    line("*");
    line("2,10,0," + std::string(shape.given_diameters ? "1" : "0") + ",75,75," + std::to_string(shape.progress_mode) +
         "," + std::to_string(shape.report_form) + "," + std::to_string(shape.days_table) + "," +
         std::to_string(shape.echo_mode) + ",0,1");
    line("一般パラメータ 計算,高水,低水,資料,雑給,減圧");
    line("*");
    line(shape.tolerance + ",130,125," + std::to_string(shape.puddling_days) + ",0," +
         std::to_string(shape.pressure_nodes));
    line("需要パラメータ 散水,管水,副水,土壌");
    line("*");
    line("1,2,0,3");
    line("土壌名");
    line("*");
    line("砂土,壌土,粘土");
    line("代かき減水深");
    line("*");
    line("150,120,100");
    line("管理減水深");
    line("*");
    line("30,25,20");
    line("普通期減水深");
    line("*");
    line("25,20,15");
    line("事業名と期別名");
    line("*");
    line("\"生成された管路網\"");
    line("普通期");
    for (int d = 1; d < periods; ++d) line("代かき" + std::to_string(d) + "日目");
    line("管種名");
    line("*");
    line("PVC,DCIP");
    line("Ｃ値");
    line("*");
    line("150,130");
    line("ＤMin");
    line("*");
    line("0,200");
    line("ＤMax");
    line("*");
    line("200,9999");
    line("口径と単価 口径,管種なし,PVC,DCIP");
    line("*");
    const int diameters[] = {75, 100, 125, 150, 200, 250, 300, 350, 400, 500};
    for (int d : diameters)
        line(std::to_string(d) + "," + std::to_string(d * 40) + "," + std::to_string(d * 35) + "," +
             std::to_string(d * 60));
    if (!shape.given_diameters) {  // the design criteria
        line("Ｄmin");
        line("*");
        std::string lo, hi;
        const int bounds[] = {0, 88, 113, 138, 175, 225, 275, 325, 375, 450, 10000};
        for (int k = 0; k < 10; ++k) {
            lo += (k ? "," : "") + std::to_string(bounds[k]);
            hi += (k ? "," : "") + std::to_string(bounds[k + 1]);
        }
        line(lo);
        line("Ｄmax");
        line("*");
        line(hi);
        line("仮口径");
        line("*");
        std::string tentative, gradients;
        for (int p = 0; p < periods; ++p) {
            tentative += (p ? "," : "") + std::string("200");
            gradients += (p ? "," : "") + std::string("5");
        }
        line(tentative);
        line("仮勾配");
        line("*");
        line(gradients);
    }
    line("管路構成");
    line("*");
    for (const Node& n : nodes) {
        std::string rec = n.name;
        for (int s = 0; s < 3; ++s)
            rec += "," + (s < static_cast<int>(n.next.size()) ? n.next[static_cast<size_t>(s)] : "");
        for (int s = 0; s < 3; ++s)
            rec +=
                "," + std::to_string(s < static_cast<int>(n.diameter.size()) ? n.diameter[static_cast<size_t>(s)] : 0);
        for (int s = 0; s < 3; ++s)
            rec += "," + std::to_string(s < static_cast<int>(n.length.size()) ? n.length[static_cast<size_t>(s)] : 0);
        rec += ",0,0,0," + std::to_string(n.in) + "," + std::to_string(n.next.size());
        line(rec);
    }
    line("E,,,,0,0,0,0,0,0,0,0,0,0,0");
    line("管網構成");
    line("*");
    std::vector<std::vector<std::string>> loops;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            loops.push_back(
                {grid_name(r, c), grid_name(r, c + 1), grid_name(r + 1, c + 1), grid_name(r + 1, c), grid_name(r, c)});
    for (int b = 0; b < shape.listed_branches && b < static_cast<int>(chains.size()); ++b) {
        std::vector<std::string> path;
        if (shape.paths_from_grid && b < C) path.push_back(grid_name(0, b));  // the grid link before its node
        path.push_back(nodes[static_cast<size_t>(attach[static_cast<size_t>(b)])].name);
        for (const std::string& name : chains[static_cast<size_t>(b)]) path.push_back(name);
        if (path.size() > 1) loops.push_back(path);
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        if (i) line("");
        for (const std::string& name : loops[i]) line(name);
    }
    line("E");
    line("節点面積 節点,面積,ＧＨ,日数,土壌");
    line("*");
    for (size_t i = 0; i < nodes.size(); ++i) {
        int area = i == 0 ? 0 : 3000 + static_cast<int>(i % 7) * 500 + vary(400);
        int day = i == 0 ? 0 : static_cast<int>(i % static_cast<size_t>(periods));
        int soil = i == 0 ? 0 : static_cast<int>(i % 3) + 1;
        double height = 100.0 - 0.02 * static_cast<double>(i) + vary(100) / 100.0;
        line(nodes[i].name + "," + std::to_string(area) + "," + std::to_string(height) + "," + std::to_string(day) +
             "," + std::to_string(soil));
    }
    if (shape.pressure_nodes > 0) {
        line("加減圧節点");
        line("*");
        for (int m = 0; m < shape.pressure_nodes; ++m) {
            if (m == 0) line(grid_name(R / 2, C / 2) + ",-5.0");  // downstream of closed-loop pipes
            else line("B" + std::to_string(m * 7 + 3) + (m % 2 ? ",15.0" : ",-10.0"));
        }
    }
    return f;
}

}  // namespace zef::bench
