// The loop list made from the topology: its loops and paths, their order and direction, the
// checks of a valid list on generated networks, and the topologies it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "network/loop_generator.h"
#include "network/planar_faces.h"
#include "support/splitmix.h"

namespace zef {
namespace {

// Rows written "A>B,C": node A with links to B and C in slots 1 and 2 ("A" alone: no link; an
// empty name before a comma leaves that slot free). Row k stands on line k + 1.
std::vector<TopologyRow> rows_of(const std::vector<std::string>& specs) {
    std::vector<TopologyRow> rows;
    for (const std::string& spec : specs) {
        TopologyRow r;
        const size_t arrow = spec.find('>');
        r.name = spec.substr(0, arrow);
        if (arrow != std::string::npos) {
            std::stringstream next(spec.substr(arrow + 1));
            std::string to;
            for (size_t slot = 0; std::getline(next, to, ','); ++slot) r.branches.at(slot) = {to, !to.empty()};
        }
        r.line = static_cast<int>(rows.size()) + 1;
        rows.push_back(r);
    }
    return rows;
}

std::string text_of(const std::vector<TopologyRow>& rows, const LoopListPlan& plan) {
    std::string text;
    for (const GeneratedLoop& l : plan.loops) {
        if (!text.empty()) text += " | ";
        for (size_t k = 0; k < l.nodes.size(); ++k) text += (k ? "," : "") + rows[static_cast<size_t>(l.nodes[k])].name;
    }
    return text;
}

// What makes a list valid for the reading and the calculation; empty when it is.
std::string problem_of(const std::vector<TopologyRow>& rows, const LoopListPlan& plan) {
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> links;  // ends -> (from, to)
    std::map<std::string, int32_t> row;
    for (size_t i = 0; i < rows.size(); ++i) row[rows[i].name] = static_cast<int32_t>(i);
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& b : rows[i].branches)
            if (b.link) {
                const int32_t to = row.at(b.next);
                links[std::minmax(static_cast<int32_t>(i), to)] = {static_cast<int32_t>(i), to};
            }
    const int32_t wanted = static_cast<int32_t>(links.size()) - static_cast<int32_t>(rows.size()) + 1;
    if (plan.closed != wanted) return "閉管網 " + std::to_string(plan.closed) + "、必要 " + std::to_string(wanted);
    std::map<std::pair<int32_t, int32_t>, std::vector<int>> closed_ways;  // each closed loop's way along the link
    std::map<std::pair<int32_t, int32_t>, int> open_uses;
    std::set<int32_t> reached{0};
    int32_t names = 0, closed = 0, open = 0;
    for (size_t k = 0; k < plan.loops.size(); ++k) {
        const GeneratedLoop& l = plan.loops[k];
        const std::string at = "管網 " + std::to_string(k + 1) + ": ";
        names += static_cast<int32_t>(l.nodes.size());
        (l.closed ? closed : open) += 1;
        if (l.nodes.size() < 2) return at + "節点が足りません";
        if (l.closed != (l.nodes.front() == l.nodes.back())) return at + "閉じ方が印と違います";
        if (l.closed && l.nodes.size() < 4) return at + "閉管網が短すぎます";
        if (!reached.count(l.nodes.front())) return at + "始めの節点に届いていません";
        std::set<int32_t> seen;
        for (size_t j = 0; j + 1 < l.nodes.size(); ++j) {
            if (!seen.insert(l.nodes[j]).second) return at + "同じ節点を二度通ります";
            const auto ends = std::minmax(l.nodes[j], l.nodes[j + 1]);
            const auto it = links.find(ends);
            if (it == links.end()) return at + "区間のない管路があります";
            const int way = it->second.first == l.nodes[j] ? 1 : -1;
            if (l.closed) closed_ways[ends].push_back(way);
            else ++open_uses[ends];
        }
        if (!l.closed && seen.count(l.nodes.back())) return at + "枝線が始めの節点に戻ります";
        reached.insert(l.nodes.begin(), l.nodes.end());
    }
    if (closed != plan.closed || open != plan.open) return "閉管網と枝線の数が合いません";
    if (plan.entries != names + static_cast<int32_t>(plan.loops.size())) return "項目の数が合いません";
    if (reached.size() != rows.size()) return "届かない節点があります";
    for (const auto& [ends, link] : links) {
        const auto c = closed_ways.find(ends);
        const int in_open = open_uses.count(ends) ? open_uses.at(ends) : 0;
        const std::string name =
            rows[static_cast<size_t>(link.first)].name + "-" + rows[static_cast<size_t>(link.second)].name;
        if (c == closed_ways.end() ? in_open != 1 : in_open != 0) return name + " は枝線にちょうど一度ではありません";
        if (c == closed_ways.end()) continue;
        if (c->second.size() > 2) return name + " は閉管網 3 つ以上にあります";
        if (c->second.size() == 2 && c->second[0] == c->second[1]) return name + " を二つの閉管網が同じ向きに通ります";
    }
    return "";
}

LoopListPlan planned(const std::vector<TopologyRow>& rows) {
    LoopListPlan plan;
    LoopListRefusal refusal;
    EXPECT_TRUE(plan_loop_list(rows, plan, refusal)) << refusal.cause;
    return plan;
}

// A grid of cells fed from its top left corner, its links to the right and down, with the links
// in `removed` left out.
std::vector<std::string> grid_specs(int rows, int cols, const std::set<std::pair<int, int>>& removed = {}) {
    auto name = [&](int r, int c) { return "G" + std::to_string(r * (cols + 1) + c + 1); };
    std::vector<std::string> specs;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            std::string spec = name(r, c) + ">";
            const int here = r * (cols + 1) + c;
            if (c < cols && !removed.count({here, here + 1})) spec += name(r, c + 1) + ",";
            if (r < rows && !removed.count({here, here + cols + 1})) spec += name(r + 1, c) + ",";
            specs.push_back(spec);
        }
    return specs;
}

// A grid of 4 x 7 cells with six links taken out: cells merged into faces of 6, 6 and 10 links.
const std::vector<std::string> kHoledGrid =
    grid_specs(4, 7, {{4, 5}, {14, 15}, {19, 20}, {19, 27}, {20, 28}, {29, 30}});

TEST(LoopGenerator, ListsOfSmallNetworks) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::string list;    // empty: only checked as valid
        bool faces = false;  // the closed loops are the faces of a drawing
    };
    const Case cases[] = {
        {"a tree: the longest path first, its branch after it", {"1>2", "2>3,4", "3>5", "4", "5"}, "1,2,3,5 | 2,4"},
        {"the main to the ring before the ring, the ring before the branch",
         {"1>2,9", "2>3,4", "3>5", "4>5", "5", "9"},
         "1,2 | 2,3,5,4,2 | 1,9"},
        {"the source on a ring: the loop goes out along the lower link that leaves it",
         {"S>B,C", "B>D", "C>D", "D"},
         "S,B,D,C,S"},
        {"a ring whose links all point one way round", {"S>B", "B>C", "C>D", "D>S"}, "S,B,C,D,S"},
        {"two loops share a link: walked one way and the other",
         {"1>2", "2>3,5", "3>4,6", "4>7", "5>6", "6>7", "7"},
         "1,2 | 2,3,6,5,2 | 3,4,7,6,3"},
        {"two rings that touch at one node",
         {"S>A,B", "A>C", "B>C", "C>D,E", "D>F", "E>F", "F"},
         "S,A,C,B,S | C,D,F,E,C"},
        {"a grid: its cells, row by row", grid_specs(2, 2),
         "G1,G2,G5,G4,G1 | G2,G3,G6,G5,G2 | G4,G5,G8,G7,G4 | G5,G6,G9,G8,G5"},
        // Link a-b lies on the three shortest cycles: the third takes the two longer paths.
        {"a link on three shortest cycles",
         {"S>a", "a>b,x,y1", "b>z3", "x>b", "y1>y2", "y2>b", "z1>a,z2", "z2>z3", "z3"},
         "S,a | a,b,x,a | a,y1,y2,b,a | a,x,b,z3,z2,z1,a"},
        // A triangle with a node inside and one outside: the triangle is a shortest cycle but
        // no face, and cannot be a loop with the six others.
        {"a separating triangle", {"S>a", "a>b,c,y", "b>c,y", "c>y", "x>a,b,c", "y"}, ""},
        // Around the hole of four cells the shortest cycles taken first leave none that can close
        // the last loop: the loops are the faces.
        {"a grid with a hole", kHoledGrid, "", true},
        {"the cube", {"S>1", "1>2,4,5", "2>3,6", "3>4,7", "4>8", "5>6,8", "6>7", "7>8", "8"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TopologyRow> rows = rows_of(c.rows);
        const LoopListPlan plan = planned(rows);
        EXPECT_EQ(problem_of(rows, plan), "") << text_of(rows, plan);
        if (!c.list.empty()) {
            EXPECT_EQ(text_of(rows, plan), c.list);
        }
        EXPECT_EQ(plan.faces_used, c.faces);
    }
}

// The closed loops are as short as any valid list's.
TEST(LoopGenerator, ClosedLoopsAreShort) {
    const auto lengths = [](const std::vector<std::string>& specs) {
        const LoopListPlan plan = planned(rows_of(specs));
        std::vector<size_t> out;
        for (const GeneratedLoop& l : plan.loops)
            if (l.closed) out.push_back(l.nodes.size() - 1);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(lengths({"S>1", "1>2,4,5", "2>3,6", "3>4,7", "4>8", "5>6,8", "6>7", "7>8", "8"}),
              (std::vector<size_t>{4, 4, 4, 4, 4}));
    // Six faces of three links; the seventh triangle (a, b, c) separates them.
    EXPECT_EQ(lengths({"S>a", "a>b,c,y", "b>c,y", "c>y", "x>a,b,c", "y"}), (std::vector<size_t>{3, 3, 3, 3, 3}));
    EXPECT_EQ(lengths(grid_specs(3, 4)), std::vector<size_t>(12, 4));
    std::vector<size_t> holed(19, 4);
    holed.insert(holed.end(), {6, 6, 10});
    EXPECT_EQ(lengths(kHoledGrid), holed);
}

// Grids with links taken out at random and chains hanging from their nodes: every list is valid.
TEST(LoopGenerator, GeneratedNetworksGiveValidLists) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        bench::Random rnd{seed};
        const int R = 2 + rnd.pick(5), C = 2 + rnd.pick(6);
        std::set<std::pair<int, int>> removed;
        const int cut = rnd.pick(R * C / 2 + 1);
        for (int k = 0; k < cut; ++k) {
            const int here = rnd.pick((R + 1) * (C + 1));
            if (rnd.pick(2) == 0 && here % (C + 1) < C) removed.insert({here, here + 1});
            else if (here / (C + 1) < R) removed.insert({here, here + C + 1});
        }
        std::vector<std::string> specs = grid_specs(R, C, removed);
        // Chains from nodes with a free slot: a node has at most two grid links of its own.
        int b = 0;
        for (size_t g = 1; g < specs.size(); ++g) {
            if (rnd.pick(3) != 0 || std::count(specs[g].begin(), specs[g].end(), ',') >= 3) continue;
            std::string from = specs[g].substr(0, specs[g].find('>'));
            const int length = 1 + rnd.pick(4);
            for (int k = 0; k < length; ++k) {
                const std::string node = "B" + std::to_string(++b);
                for (std::string& s : specs)
                    if (s.substr(0, s.find('>')) == from) s += node + ",";
                specs.push_back(node + ">");
                from = node;
            }
        }
        std::vector<TopologyRow> rows = rows_of(specs);
        LoopListPlan plan;
        LoopListRefusal refusal;
        if (!plan_loop_list(rows, plan, refusal)) {
            // A grid cut apart by the removed links: the node cut off is named.
            EXPECT_NE(refusal.cause.find("からどの管路もつながっていません"), std::string::npos) << refusal.cause;
            continue;
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(problem_of(rows, plan), "") << text_of(rows, plan);
    }
}

TEST(LoopGenerator, RefusesWhatNoListCanHold) {
    auto with_branch = [](std::vector<TopologyRow> rows, size_t row, size_t slot, TopologyRow::Branch b) {
        rows[row].branches[slot] = b;
        return rows;
    };
    const std::vector<TopologyRow> base = rows_of({"S>A", "A>B", "B"});
    std::vector<std::string> long_chain;
    for (int k = 1; k <= 1000; ++k) long_chain.push_back("N" + std::to_string(k) + ">N" + std::to_string(k + 1));
    long_chain.push_back("N1001");
    struct Case {
        const char* what;
        std::vector<TopologyRow> rows;
        int line;
        std::string cause;
    };
    const Case cases[] = {
        {"no node", {}, 0, "管路構成に節点がありません"},
        {"no link", rows_of({"S", "A"}), 0, "管路構成に管路がありません"},
        {"a node without a name", rows_of({"S>A", "A>", ">"}), 3, "節点名が空です"},
        {"two rows of one name", rows_of({"S>A", "A>B", "A"}), 3, "節点「A」の行が 2 行目にもあります"},
        {"a link to no node", rows_of({"S>A", "A>X"}), 2, "節点「A」の後続点 1「X」は管路構成にない節点です"},
        {"a link with no following node", with_branch(base, 1, 1, {"", true}), 2,
         "節点「A」の後続点 2は空ですが口径があります"},
        {"a link to its own node", rows_of({"S>A", "A>A"}), 2, "節点「A」の後続点 1が節点自身です"},
        {"a link after a free slot", rows_of({"S>,A", "A"}), 1, "後続点 2は管路ですが、後続点 1 は管路ではありません"},
        {"two links between two nodes", rows_of({"S>A", "A>B", "B>A"}), 3,
         "節点「B」と節点「A」を結ぶ管路が 2 行目にもあります"},
        {"four links ending at a node", rows_of({"S>A,B,C", "A>D,F", "B>D", "C>D", "D", "F>D"}), 5,
         "節点「D」に終わる管路が 4 本以上あります（6 行目の節点「F」から）"},
        {"a node cut off", rows_of({"S>A", "A", "B>C", "C"}), 3,
         "節点「B」には水源の節点「S」からどの管路もつながっていません"},
        {"a network that cannot be drawn in the plane",
         rows_of({"S>a1", "a1>b1,b2,b3", "a2>b1,b2,b3", "a3>b1,b2,b3", "b1", "b2", "b3"}), 2,
         "節点「a1」を含む閉じた管路網は、管路が交わらないように平面に描けない形です"},
        {"more entries than the list holds", rows_of(long_chain), 0,
         "項目が 1002（閉管網 0、枝線 1）になり、上限 1000"},
        {"more loops than the list holds", rows_of(grid_specs(23, 23)), 0, "閉管網が 529（区間 1104 − 節点 576 + 1）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopListPlan plan;
        LoopListRefusal refusal;
        EXPECT_FALSE(plan_loop_list(c.rows, plan, refusal));
        EXPECT_EQ(refusal.line, c.line);
        EXPECT_NE(refusal.cause.find(c.cause), std::string::npos) << refusal.cause;
    }
}

TEST(LoopGenerator, CountsOfEveryRow) {
    std::vector<TopologyRow> rows = rows_of({"S>A,B", "A>B", "B>X", "X"});
    rows[3].branches[0] = {"Q", true};   // a following node of no row counts for no row
    rows[0].branches[2] = {"A", false};  // no link
    std::vector<int> in, out;
    count_row_links(rows, in, out);
    EXPECT_EQ(in, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(out, (std::vector<int>{2, 1, 1, 1}));
}

// The faces of drawings: as many as Euler's formula gives, every edge walked once each way;
// graphs with no drawing are refused.
TEST(PlanarFaces, FacesOfDrawingsAndGraphsWithout) {
    using Edges = std::vector<std::pair<int32_t, int32_t>>;
    auto complete = [](int n) {
        Edges e;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) e.push_back({a, b});
        return e;
    };
    struct Case {
        const char* what;
        int32_t nodes;
        Edges edges;
        bool planar;
    };
    Edges wheel;  // a hub and a rim of seven
    for (int k = 1; k <= 7; ++k) wheel.insert(wheel.end(), {{0, k}, {k, k % 7 + 1}});
    Edges grid;  // 4 x 5 nodes
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            if (c < 4) grid.push_back({r * 5 + c, r * 5 + c + 1});
            if (r < 3) grid.push_back({r * 5 + c, r * 5 + c + 5});
        }
    const Case cases[] = {
        {"a triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, true},
        {"K4", 4, complete(4), true},
        {"the octahedron",
         6,
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}},
         true},
        {"a wheel", 8, wheel, true},
        {"a grid", 20, grid, true},
        {"K5", 5, complete(5), false},
        {"K3,3", 6, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}, false},
        {"the Petersen graph",
         10,
         {{0, 1},
          {1, 2},
          {2, 3},
          {3, 4},
          {4, 0},
          {0, 5},
          {1, 6},
          {2, 7},
          {3, 8},
          {4, 9},
          {5, 7},
          {7, 9},
          {9, 6},
          {6, 8},
          {8, 5}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlaneFace> faces;
        ASSERT_EQ(planar_faces(c.nodes, c.edges, faces), c.planar);
        if (!c.planar) continue;
        EXPECT_EQ(faces.size(), c.edges.size() - static_cast<size_t>(c.nodes) + 2);
        std::map<std::pair<int32_t, int32_t>, int> walked;
        for (const PlaneFace& f : faces) {
            ASSERT_EQ(f.nodes.size(), f.edges.size() + 1);
            EXPECT_EQ(f.nodes.front(), f.nodes.back());
            for (size_t k = 0; k < f.edges.size(); ++k) {
                const auto e = c.edges[static_cast<size_t>(f.edges[k])];
                EXPECT_TRUE((e == std::pair{f.nodes[k], f.nodes[k + 1]}) ||
                            (e == std::pair{f.nodes[k + 1], f.nodes[k]}));
                ++walked[{f.nodes[k], f.nodes[k + 1]}];
            }
        }
        for (const auto& [a, b] : c.edges) {
            EXPECT_EQ((walked[{a, b}]), 1);
            EXPECT_EQ((walked[{b, a}]), 1);
        }
    }
}

}  // namespace
}  // namespace zef
