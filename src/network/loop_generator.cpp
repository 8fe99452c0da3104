#include "network/loop_generator.h"

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "network/planar_faces.h"

namespace zef {

namespace {

constexpr int32_t kNone = -1;

struct Link {
    int32_t from = 0, to = 0;  // rows: the link runs from its row's node to the following node
};

struct Network {
    int32_t n = 0;
    std::vector<Link> links;  // in the order the calculation numbers them: row, then slot
    std::vector<std::vector<std::pair<int32_t, int32_t>>> adj;  // (neighbour, link), links in order
};

std::string node_text(const std::string& name) { return "節点「" + name + "」"; }

bool refuse(LoopListRefusal& refusal, int line, std::string cause) {
    refusal = {line, std::move(cause)};
    return false;
}

// The links of the rows, refused where the loop list could not name them or the calculation
// could not use them.
bool build_network(const std::vector<TopologyRow>& rows, Network& net, LoopListRefusal& refusal) {
    net.n = static_cast<int32_t>(rows.size());
    if (net.n == 0) return refuse(refusal, 0, "管路構成に節点がありません");
    std::unordered_map<std::string, int32_t> by_name;
    for (int32_t i = 0; i < net.n; ++i) {
        const TopologyRow& r = rows[static_cast<size_t>(i)];
        if (r.name.empty()) return refuse(refusal, r.line, "節点名が空です。名前のない節点は管網構成に書けません");
        auto [it, added] = by_name.emplace(r.name, i);
        if (!added)
            return refuse(refusal, r.line,
                          node_text(r.name) + "の行が " + std::to_string(rows[static_cast<size_t>(it->second)].line) +
                              " 行目にもあります。管網構成は節点を名前で決めるため、同じ名前の節点があると作れません");
    }
    std::map<std::pair<int32_t, int32_t>, int32_t> joined;  // the two ends of every link, by row
    std::vector<int> in(static_cast<size_t>(net.n), 0);
    for (int32_t i = 0; i < net.n; ++i) {
        const TopologyRow& r = rows[static_cast<size_t>(i)];
        for (int slot = 1; slot <= 3; ++slot) {
            const TopologyRow::Branch& b = r.branches[static_cast<size_t>(slot - 1)];
            const std::string branch = node_text(r.name) + "の後続点 " + std::to_string(slot);
            if (!b.link) {
                for (int later = slot + 1; later <= 3; ++later)
                    if (r.branches[static_cast<size_t>(later - 1)].link)
                        return refuse(
                            refusal, r.line,
                            node_text(r.name) + "の後続点 " + std::to_string(later) + "は管路ですが、後続点 " +
                                std::to_string(slot) +
                                " は管路ではありません（口径 0 か空）。計算は出の数だけ前から後続点を読むため、"
                                "管路は後続点 1 から詰めて書いてください");
                continue;
            }
            if (b.next.empty())
                return refuse(refusal, r.line,
                              branch + "は空ですが口径があります。行き先のない管路は管網構成に書けません");
            const auto to = by_name.find(b.next);
            if (to == by_name.end())
                return refuse(refusal, r.line,
                              branch + "「" + b.next +
                                  "」は管路構成にない節点です。節点名の書き間違いか、その節点の行がありません");
            if (to->second == i)
                return refuse(refusal, r.line,
                              branch + "が節点自身です。節点から同じ節点へ戻る管路は管網構成に書けません");
            const auto ends = std::minmax(i, to->second);
            if (auto [at, added] = joined.emplace(ends, i); !added)
                return refuse(refusal, r.line,
                              node_text(r.name) + "と" + node_text(b.next) + "を結ぶ管路が " +
                                  std::to_string(rows[static_cast<size_t>(at->second)].line) +
                                  " 行目にもあります。管網構成は管路を両端の節点名で決めるため、同じ二つの節点の間の管"
                                  "路は 1 本にしてください");
            if (++in[static_cast<size_t>(to->second)] > 3) {
                const TopologyRow& end = rows[static_cast<size_t>(to->second)];
                return refuse(refusal, end.line,
                              node_text(end.name) + "に終わる管路が 4 本以上あります（" + std::to_string(r.line) +
                                  " 行目の節点「" + r.name + "」から）。一つの節点に入る管路は 3 本までです");
            }
            net.links.push_back({i, to->second});
        }
    }
    if (net.links.empty()) return refuse(refusal, 0, "管路構成に管路がありません（口径のある後続点がありません）");
    net.adj.assign(static_cast<size_t>(net.n), {});
    for (int32_t k = 0; k < static_cast<int32_t>(net.links.size()); ++k) {
        const Link& l = net.links[static_cast<size_t>(k)];
        net.adj[static_cast<size_t>(l.from)].push_back({l.to, k});
        net.adj[static_cast<size_t>(l.to)].push_back({l.from, k});
    }
    for (auto& around : net.adj)
        std::sort(around.begin(), around.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return true;
}

// Pipes from the source to every node (kNone for a node that no link joins to it).
std::vector<int32_t> distances_from(const Network& net, int32_t source) {
    std::vector<int32_t> dist(static_cast<size_t>(net.n), kNone);
    std::vector<int32_t> queue{source};
    dist[static_cast<size_t>(source)] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t v = queue[head];
        for (const auto& [w, link] : net.adj[static_cast<size_t>(v)])
            if (dist[static_cast<size_t>(w)] == kNone) {
                dist[static_cast<size_t>(w)] = dist[static_cast<size_t>(v)] + 1;
                queue.push_back(w);
            }
    }
    return dist;
}

// The 2-connected parts of the network: the links of each, in link order. A part of one link is
// a link in no cycle.
std::vector<std::vector<int32_t>> two_connected_parts(const Network& net) {
    const size_t n = static_cast<size_t>(net.n);
    std::vector<int32_t> order(n, kNone), low(n, 0);
    std::vector<int32_t> edges;  // links met and not yet given to a part
    std::vector<std::vector<int32_t>> parts;
    struct Frame {
        int32_t v, parent_link;
        size_t next;
    };
    int32_t time = 0;
    std::vector<Frame> stack{{0, kNone, 0}};
    order[0] = low[0] = time++;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& around = net.adj[static_cast<size_t>(f.v)];
        if (f.next < around.size()) {
            const auto [w, link] = around[f.next++];
            if (link == f.parent_link) continue;
            const size_t x = static_cast<size_t>(w);
            if (order[x] == kNone) {
                edges.push_back(link);
                order[x] = low[x] = time++;
                stack.push_back({w, link, 0});
            } else if (order[x] < order[static_cast<size_t>(f.v)]) {
                edges.push_back(link);
                low[static_cast<size_t>(f.v)] = std::min(low[static_cast<size_t>(f.v)], order[x]);
            }
            continue;
        }
        const Frame done = f;
        stack.pop_back();
        if (stack.empty()) break;
        const size_t u = static_cast<size_t>(stack.back().v), v = static_cast<size_t>(done.v);
        low[u] = std::min(low[u], low[v]);
        if (low[v] >= order[u]) {
            std::vector<int32_t> part;
            for (;;) {
                const int32_t link = edges.back();
                edges.pop_back();
                part.push_back(link);
                if (link == done.parent_link) break;
            }
            std::sort(part.begin(), part.end());
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

// A closed loop as found: its nodes in walking order (the first repeated at the end), its links
// (link k joins nodes k and k + 1), and the loops it must be walked against where they share a
// link: `parity` tells whether it turns with the first loop of its group (`group`) or against it.
struct Cycle {
    std::vector<int32_t> nodes, links;
    int32_t group = 0;
    int parity = 0;
};

// Cycles that share links, each link walked one way by one and the other way by the other.
class Orientation {
public:
    int32_t add() {
        parent_.push_back(static_cast<int32_t>(parent_.size()));
        parity_.push_back(0);
        return parent_.back();
    }
    // The group's first cycle and the cycle's parity to it.
    std::pair<int32_t, int> find(int32_t c) {
        int p = 0;
        int32_t r = c;
        while (parent_[static_cast<size_t>(r)] != r) {
            p ^= parity_[static_cast<size_t>(r)];
            r = parent_[static_cast<size_t>(r)];
        }
        // Halve the path for the next time.
        int32_t x = c;
        int px = p;
        while (parent_[static_cast<size_t>(x)] != r) {
            const int32_t up = parent_[static_cast<size_t>(x)];
            const int pu = px ^ parity_[static_cast<size_t>(x)];
            parent_[static_cast<size_t>(x)] = r;
            parity_[static_cast<size_t>(x)] = px;
            x = up;
            px = pu;
        }
        return {r, p};
    }
    void join(int32_t group, int32_t c, int parity) {  // c a group of its own until now
        parent_[static_cast<size_t>(c)] = group;
        parity_[static_cast<size_t>(c)] = parity;
    }

private:
    std::vector<int32_t> parent_;
    std::vector<int> parity_;
};

// Independence of cycles as sets of links (sums of two), by elimination.
class CycleSpace {
public:
    explicit CycleSpace(size_t links) : words_((links + 63) / 64) {}
    std::vector<uint64_t> vector_of(const std::vector<int32_t>& links) const {
        std::vector<uint64_t> v(words_, 0);
        for (int32_t l : links) v[static_cast<size_t>(l) / 64] ^= uint64_t{1} << (static_cast<size_t>(l) % 64);
        return v;
    }
    // Adds the cycle when it is independent of those added; false when it is not.
    bool add(std::vector<uint64_t> v) {
        for (const auto& [pivot, b] : basis_)
            if (v[pivot / 64] >> (pivot % 64) & 1)
                for (size_t w = 0; w < words_; ++w) v[w] ^= b[w];
        for (size_t w = 0; w < words_; ++w)
            if (v[w]) {
                basis_.emplace_back(w * 64 + static_cast<size_t>(__builtin_ctzll(v[w])), std::move(v));
                return true;
            }
        return false;
    }

private:
    size_t words_;
    std::vector<std::pair<size_t, std::vector<uint64_t>>> basis_;
};

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The closed loops of one 2-connected part: the shortest cycles that are independent, taken
// shortest first (the candidates of Horton's minimum cycle basis), skipping a cycle that would
// put a link in a third loop or that cannot be walked against every loop it shares a link with.
// When these run out before the part has its number of loops, the faces of a drawing of the part
// in the plane are its loops instead, the longest face left out. False when the part has no such
// drawing.
class PartLoops {
public:
    PartLoops(const Network& net, const std::vector<int32_t>& part) : net_(net), part_(part) {
        for (int32_t l : part) {
            nodes_.push_back(net.links[static_cast<size_t>(l)].from);
            nodes_.push_back(net.links[static_cast<size_t>(l)].to);
        }
        std::sort(nodes_.begin(), nodes_.end());
        nodes_.erase(std::unique(nodes_.begin(), nodes_.end()), nodes_.end());
        local_.assign(static_cast<size_t>(net.n), kNone);
        for (size_t k = 0; k < nodes_.size(); ++k) local_[static_cast<size_t>(nodes_[k])] = static_cast<int32_t>(k);
        adj_.assign(nodes_.size(), {});
        for (size_t k = 0; k < part.size(); ++k) {
            const Link& l = net.links[static_cast<size_t>(part[k])];
            adj_[static_cast<size_t>(local(l.from))].push_back({local(l.to), static_cast<int32_t>(k)});
            adj_[static_cast<size_t>(local(l.to))].push_back({local(l.from), static_cast<int32_t>(k)});
        }
    }

    int32_t loop_count() const { return static_cast<int32_t>(part_.size()) - static_cast<int32_t>(nodes_.size()) + 1; }
    int32_t first_node() const { return nodes_.front(); }

    // The loops, as cycles of nodes and links of the network. `faces` tells which way they
    // were found.
    bool find(std::vector<Cycle>& cycles, bool& faces) {
        faces = false;
        std::vector<Cycle> found;
        Orientation local_orientation;
        if (shortest(found, local_orientation)) {
            take(found, local_orientation, cycles);
            return true;
        }
        faces = true;
        found.clear();
        local_orientation = Orientation();
        if (!plane_faces(found, local_orientation)) return false;
        take(found, local_orientation, cycles);
        return true;
    }

private:
    int32_t local(int32_t node) const { return local_[static_cast<size_t>(node)]; }

    bool shortest(std::vector<Cycle>& found, Orientation& orientation) {
        const size_t n = nodes_.size(), m = part_.size();
        const int32_t wanted = loop_count();
        // Shortest paths from every node, made unique by link lengths of one pipe each plus a
        // small part of their own, so that the paths from two roots never cross differently (the
        // condition for the candidates to hold a shortest cycle basis): their length, the link to
        // the parent and the root's child that the path goes through.
        constexpr uint64_t kFarAway = UINT64_MAX;
        std::vector<uint64_t> length(m);
        for (size_t k = 0; k < m; ++k) length[k] = (uint64_t{1} << 32) + (mix(static_cast<uint64_t>(part_[k])) >> 44);
        std::vector<uint64_t> dist(n);
        std::vector<int32_t> parent(n * n, kNone), branch(n * n, kNone);
        struct Candidate {
            uint64_t length;
            int32_t root, link;
        };
        std::vector<Candidate> candidates;
        for (size_t r = 0; r < n; ++r) {
            std::fill(dist.begin(), dist.end(), kFarAway);
            uint64_t* d = dist.data();
            int32_t* p = &parent[r * n];
            int32_t* b = &branch[r * n];
            using Entry = std::pair<uint64_t, int32_t>;
            std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
            d[r] = 0;
            queue.push({0, static_cast<int32_t>(r)});
            while (!queue.empty()) {
                const auto [dv, v] = queue.top();
                queue.pop();
                if (dv != d[static_cast<size_t>(v)]) continue;
                for (const auto& [w, link] : adj_[static_cast<size_t>(v)]) {
                    const size_t x = static_cast<size_t>(w);
                    const uint64_t via = dv + length[static_cast<size_t>(link)];
                    if (via >= d[x]) continue;
                    d[x] = via;
                    p[x] = link;
                    b[x] = v == static_cast<int32_t>(r) ? w : b[static_cast<size_t>(v)];
                    queue.push({via, w});
                }
            }
            for (size_t k = 0; k < m; ++k) {
                const Link& l = net_.links[static_cast<size_t>(part_[k])];
                const size_t a = static_cast<size_t>(local(l.from)), c = static_cast<size_t>(local(l.to));
                const int32_t link = static_cast<int32_t>(k);
                if (p[a] == link || p[c] == link) continue;      // a link of the search's tree
                if (a != r && c != r && b[a] == b[c]) continue;  // the two paths meet before the root
                candidates.push_back({d[a] + d[c] + length[k], static_cast<int32_t>(r), link});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& x, const Candidate& y) { return x.length < y.length; });

        std::vector<uint64_t> key(m);
        for (size_t k = 0; k < m; ++k) key[k] = mix(static_cast<uint64_t>(part_[k]) * 0x100000001B3ull);
        std::unordered_set<uint64_t> seen;
        std::vector<int> uses(m, 0);
        std::vector<int32_t> owner(m, kNone);  // the loop that walks the link, while one does
        std::vector<int> owner_way(m, 0);
        CycleSpace space(m);
        for (const Candidate& cand : candidates) {
            if (static_cast<int32_t>(found.size()) == wanted) break;
            // The cycle: root .. a, then b .. root.
            const size_t r = static_cast<size_t>(cand.root);
            const Link& l = net_.links[static_cast<size_t>(part_[static_cast<size_t>(cand.link)])];
            std::vector<int32_t> down, up, down_links, up_links;
            for (int32_t x = local(l.from); x != cand.root;) {
                down.push_back(x);
                down_links.push_back(parent[r * n + static_cast<size_t>(x)]);
                x = other_end(down_links.back(), x);
            }
            for (int32_t x = local(l.to); x != cand.root;) {
                up.push_back(x);
                up_links.push_back(parent[r * n + static_cast<size_t>(x)]);
                x = other_end(up_links.back(), x);
            }
            Cycle c;
            c.nodes.push_back(cand.root);
            for (auto it = down.rbegin(); it != down.rend(); ++it) c.nodes.push_back(*it);
            for (int32_t x : up) c.nodes.push_back(x);
            c.nodes.push_back(cand.root);
            for (auto it = down_links.rbegin(); it != down_links.rend(); ++it) c.links.push_back(*it);
            c.links.push_back(cand.link);
            for (int32_t x : up_links) c.links.push_back(x);

            uint64_t hash = 0;
            bool full = false;
            for (int32_t k : c.links) {
                hash ^= key[static_cast<size_t>(k)];
                full |= uses[static_cast<size_t>(k)] >= 2;
            }
            if (full || !seen.insert(hash).second) continue;
            // The groups it must join, and its parity to each group's first loop.
            std::map<int32_t, int> groups;
            bool clash = false;
            for (size_t j = 0; j < c.links.size() && !clash; ++j) {
                const size_t k = static_cast<size_t>(c.links[j]);
                if (owner[k] == kNone) continue;
                const auto [group, parity] = orientation.find(owner[k]);
                const int same_way = way(c, j) == owner_way[k] ? 1 : 0;
                const auto [at, added] = groups.emplace(group, parity ^ same_way);
                clash = !added && at->second != (parity ^ same_way);
            }
            if (clash || !space.add(space.vector_of(c.links))) continue;
            // The new loop ties the groups it meets into one: it joins the first, and every other
            // group's first loop joins it with the parity that keeps the new loop right in both.
            const int32_t id = orientation.add();
            if (!groups.empty()) {
                const auto first = groups.begin();
                orientation.join(first->first, id, first->second);
                for (auto it = std::next(first); it != groups.end(); ++it)
                    orientation.join(first->first, it->first, first->second ^ it->second);
            }
            for (size_t j = 0; j < c.links.size(); ++j) {
                const size_t k = static_cast<size_t>(c.links[j]);
                if (uses[k]++ == 0) {
                    owner[k] = id;
                    owner_way[k] = way(c, j);
                }
            }
            found.push_back(std::move(c));
        }
        return static_cast<int32_t>(found.size()) == wanted;
    }

    int32_t other_end(int32_t link, int32_t x) const {
        const Link& l = net_.links[static_cast<size_t>(part_[static_cast<size_t>(link)])];
        return local(l.from) == x ? local(l.to) : local(l.from);
    }
    // 1 when the cycle walks its j-th link from the link's node to its following node.
    int way(const Cycle& c, size_t j) const {
        return net_.links[static_cast<size_t>(part_[static_cast<size_t>(c.links[j])])].from ==
                       nodes_[static_cast<size_t>(c.nodes[j])]
                   ? 1
                   : 0;
    }

    bool plane_faces(std::vector<Cycle>& found, Orientation& orientation) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (int32_t l : part_)
            edges.push_back(
                {local(net_.links[static_cast<size_t>(l)].from), local(net_.links[static_cast<size_t>(l)].to)});
        std::vector<PlaneFace> faces;
        if (!planar_faces(static_cast<int32_t>(nodes_.size()), edges, faces)) return false;
        size_t outer = 0;
        for (size_t k = 1; k < faces.size(); ++k)
            if (faces[k].edges.size() > faces[outer].edges.size()) outer = k;
        // Faces walk every shared link one way and the other: one group, no parity.
        int32_t group = kNone;
        for (size_t k = 0; k < faces.size(); ++k) {
            if (k == outer) continue;
            Cycle c;
            c.nodes = std::move(faces[k].nodes);
            c.links = std::move(faces[k].edges);
            const int32_t id = orientation.add();
            if (group == kNone) group = id;
            else orientation.join(group, id, 0);
            found.push_back(std::move(c));
        }
        return true;
    }

    // The part's loops into the network's: nodes and links of the network, groups numbered
    // among all loops.
    void take(std::vector<Cycle>& found, Orientation& local_orientation, std::vector<Cycle>& cycles) {
        const int32_t base = static_cast<int32_t>(cycles.size());
        for (size_t k = 0; k < found.size(); ++k) {
            Cycle& c = found[k];
            for (int32_t& x : c.nodes) x = nodes_[static_cast<size_t>(x)];
            for (int32_t& l : c.links) l = part_[static_cast<size_t>(l)];
            const auto [group, parity] = local_orientation.find(static_cast<int32_t>(k));
            c.group = base + group;
            c.parity = parity;
            cycles.push_back(std::move(c));
        }
    }

    const Network& net_;
    const std::vector<int32_t>& part_;
    std::vector<int32_t> nodes_;                                 // the part's nodes, in row order
    std::vector<int32_t> local_;                                 // each row's place among them
    std::vector<std::vector<std::pair<int32_t, int32_t>>> adj_;  // (neighbour, the part's link)
};

// Puts the loops and paths in list order: from the source outward, every one starting at a node
// that those before it have reached.
class ListOrder {
public:
    ListOrder(const Network& net, const std::vector<int32_t>& dist, std::vector<Cycle>& cycles,
              const std::vector<char>& bridge)
        : net_(net), dist_(dist), cycles_(cycles) {
        const size_t n = static_cast<size_t>(net.n);
        reached_.assign(n, 0);
        on_cycle_.assign(n, 0);
        cycles_at_.assign(n, {});
        for (size_t c = 0; c < cycles.size(); ++c)
            for (size_t j = 0; j + 1 < cycles[c].nodes.size(); ++j) {
                const size_t x = static_cast<size_t>(cycles[c].nodes[j]);
                on_cycle_[x] = 1;
                cycles_at_[x].push_back(static_cast<int32_t>(c));
            }
        done_.assign(cycles.size(), 0);
        flip_.assign(cycles.size(), kNone);
        // Each link in no loop runs down from the node nearer the source.
        below_.assign(n, {});
        for (int32_t k = 0; k < static_cast<int32_t>(net.links.size()); ++k) {
            if (!bridge[static_cast<size_t>(k)]) continue;
            const Link& l = net.links[static_cast<size_t>(k)];
            const bool forward = dist[static_cast<size_t>(l.from)] < dist[static_cast<size_t>(l.to)];
            below_[static_cast<size_t>(forward ? l.from : l.to)].push_back({forward ? l.to : l.from, k});
        }
        // From the deepest up: the longest way down, and how far the nearest loop lies below.
        height_.assign(n, 0);
        to_loop_.assign(n, kFar);
        std::vector<int32_t> by_depth(n);
        for (size_t k = 0; k < n; ++k) by_depth[k] = static_cast<int32_t>(k);
        std::stable_sort(by_depth.begin(), by_depth.end(), [&](int32_t a, int32_t b) {
            return dist[static_cast<size_t>(a)] > dist[static_cast<size_t>(b)];
        });
        for (int32_t v : by_depth) {
            const size_t x = static_cast<size_t>(v);
            if (on_cycle_[x]) to_loop_[x] = 0;
            for (const auto& [w, link] : below_[x]) {
                height_[x] = std::max(height_[x], 1 + height_[static_cast<size_t>(w)]);
                if (to_loop_[static_cast<size_t>(w)] != kFar)
                    to_loop_[x] = std::min(to_loop_[x], 1 + to_loop_[static_cast<size_t>(w)]);
            }
        }
    }

    std::vector<GeneratedLoop> order() {
        reach(0);
        for (;;) {
            if (!available_.empty()) {
                const int32_t c = std::get<2>(*available_.begin());
                available_.erase(available_.begin());
                if (!done_[static_cast<size_t>(c)]) emit_cycle(c);
                continue;
            }
            if (!emit_way_to_loop()) break;
        }
        while (emit_longest_path()) {}
        return std::move(list_);
    }

private:
    static constexpr int32_t kFar = INT32_MAX / 2;

    void reach(int32_t v) {
        const size_t x = static_cast<size_t>(v);
        if (reached_[x]) return;
        reached_[x] = 1;
        for (int32_t c : cycles_at_[x])
            if (!done_[static_cast<size_t>(c)]) available_.insert(cycle_key(c));
    }

    // Nearer the source first: the loop's nearest node, then that node's row.
    std::tuple<int32_t, int32_t, int32_t> cycle_key(int32_t c) const {
        int32_t near = kNone;
        for (int32_t v : cycles_[static_cast<size_t>(c)].nodes)
            if (near == kNone || std::make_pair(dist_[static_cast<size_t>(v)], v) <
                                     std::make_pair(dist_[static_cast<size_t>(near)], near))
                near = v;
        return {near, dist_[static_cast<size_t>(near)], c};
    }

    void emit_cycle(int32_t c) {
        done_[static_cast<size_t>(c)] = 1;
        const Cycle& cy = cycles_[static_cast<size_t>(c)];
        const size_t len = cy.links.size();
        // It starts at its reached node nearest the source.
        size_t start = len;
        for (size_t j = 0; j < len; ++j) {
            const int32_t v = cy.nodes[j];
            if (!reached_[static_cast<size_t>(v)]) continue;
            if (start == len || std::make_pair(dist_[static_cast<size_t>(v)], v) <
                                    std::make_pair(dist_[static_cast<size_t>(cy.nodes[start])], cy.nodes[start]))
                start = j;
        }
        // Which way: as the first loop of its group decides, every other against the loops it
        // shares a link with; the first loop goes out from its start along the link that leaves
        // that node (the lower link when both or neither do).
        int& group_flip = flip_[static_cast<size_t>(cy.group)];
        if (group_flip == kNone) {
            const int32_t s = cy.nodes[start];
            const int32_t ahead = cy.links[start], behind = cy.links[(start + len - 1) % len];
            const bool ahead_leaves = net_.links[static_cast<size_t>(ahead)].from == s;
            const bool behind_leaves = net_.links[static_cast<size_t>(behind)].from == s;
            const bool backwards = ahead_leaves == behind_leaves ? behind < ahead : behind_leaves;
            group_flip = (backwards ? 1 : 0) ^ cy.parity;
        }
        const bool backwards = (group_flip ^ cy.parity) != 0;
        GeneratedLoop loop;
        loop.closed = true;
        for (size_t j = 0; j <= len; ++j) {
            const size_t at = backwards ? (start + len - j) % len : (start + j) % len;
            loop.nodes.push_back(cy.nodes[at]);
        }
        for (int32_t v : loop.nodes) reach(v);
        list_.push_back(std::move(loop));
    }

    // A path from a reached node down the links in no loop to the nearest node of a loop not
    // reached yet; false when no loop is left to reach.
    bool emit_way_to_loop() {
        int32_t best_from = kNone, best_to = kNone;
        std::pair<int32_t, int32_t> best_key{kFar, kFar};
        for (int32_t v = 0; v < net_.n; ++v) {
            if (!reached_[static_cast<size_t>(v)]) continue;
            for (const auto& [w, link] : below_[static_cast<size_t>(v)]) {
                const int32_t below = to_loop_[static_cast<size_t>(w)];
                if (reached_[static_cast<size_t>(w)] || below == kFar) continue;
                const std::pair<int32_t, int32_t> key{dist_[static_cast<size_t>(v)] + 1 + below, link};
                if (key < best_key) {
                    best_key = key;
                    best_from = v;
                    best_to = w;
                }
            }
        }
        if (best_from == kNone) return false;
        GeneratedLoop path{{best_from, best_to}, false};
        for (int32_t v = best_to; !on_cycle_[static_cast<size_t>(v)];) {
            int32_t next = kNone;
            for (const auto& [w, link] : below_[static_cast<size_t>(v)])
                if (next == kNone || to_loop_[static_cast<size_t>(w)] < to_loop_[static_cast<size_t>(next)]) next = w;
            path.nodes.push_back(next);
            v = next;
        }
        for (int32_t v : path.nodes) reach(v);
        list_.push_back(std::move(path));
        return true;
    }

    // The longest path down from a reached node (the lower link first among equals); false when
    // every link is listed.
    bool emit_longest_path() {
        int32_t best_from = kNone, best_to = kNone, best_height = -1, best_link = INT32_MAX;
        for (int32_t v = 0; v < net_.n; ++v) {
            if (!reached_[static_cast<size_t>(v)]) continue;
            for (const auto& [w, link] : below_[static_cast<size_t>(v)]) {
                if (reached_[static_cast<size_t>(w)]) continue;
                const int32_t h = height_[static_cast<size_t>(w)];
                if (h > best_height || (h == best_height && link < best_link)) {
                    best_height = h;
                    best_from = v;
                    best_to = w;
                    best_link = link;
                }
            }
        }
        if (best_from == kNone) return false;
        GeneratedLoop path{{best_from, best_to}, false};
        for (int32_t v = best_to; !below_[static_cast<size_t>(v)].empty();) {
            int32_t next = kNone;
            for (const auto& [w, link] : below_[static_cast<size_t>(v)])
                if (next == kNone || height_[static_cast<size_t>(w)] > height_[static_cast<size_t>(next)]) next = w;
            path.nodes.push_back(next);
            v = next;
        }
        for (int32_t v : path.nodes) reach(v);
        list_.push_back(std::move(path));
        return true;
    }

    const Network& net_;
    const std::vector<int32_t>& dist_;
    std::vector<Cycle>& cycles_;
    std::vector<char> reached_, on_cycle_, done_;
    std::vector<std::vector<int32_t>> cycles_at_;
    std::vector<int> flip_;  // by group: whether its first loop is walked against its cycle
    std::vector<std::vector<std::pair<int32_t, int32_t>>> below_;  // (node, link) down each link in no loop
    std::vector<int32_t> height_, to_loop_;
    std::set<std::tuple<int32_t, int32_t, int32_t>> available_;
    std::vector<GeneratedLoop> list_;
};

}  // namespace

void count_row_links(const std::vector<TopologyRow>& rows, std::vector<int>& in, std::vector<int>& out) {
    std::unordered_map<std::string, size_t> by_name;
    for (size_t i = 0; i < rows.size(); ++i) by_name.emplace(rows[i].name, i);
    in.assign(rows.size(), 0);
    out.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        for (const TopologyRow::Branch& b : rows[i].branches) {
            if (!b.link || b.next.empty()) continue;
            ++out[i];
            if (auto it = by_name.find(b.next); it != by_name.end()) ++in[it->second];
        }
}

bool plan_loop_list(const std::vector<TopologyRow>& rows, LoopListPlan& plan, LoopListRefusal& refusal) {
    plan = LoopListPlan{};
    Network net;
    if (!build_network(rows, net, refusal)) return false;
    const std::vector<int32_t> dist = distances_from(net, 0);
    for (int32_t v = 0; v < net.n; ++v)
        if (dist[static_cast<size_t>(v)] == kNone)
            return refuse(refusal, rows[static_cast<size_t>(v)].line,
                          node_text(rows[static_cast<size_t>(v)].name) + "には水源の" + node_text(rows[0].name) +
                              "からどの管路もつながっていません。管路を足すか、この節点の行を除いてください");
    const int32_t loops = static_cast<int32_t>(net.links.size()) - net.n + 1;
    if (loops > kLoopListLoops)
        return refuse(refusal, 0,
                      "管路構成の閉管網が " + std::to_string(loops) + "（区間 " + std::to_string(net.links.size()) +
                          " − 節点 " + std::to_string(net.n) + " + 1）あり、管網の上限 " +
                          std::to_string(kLoopListLoops) + " を超えます");

    std::vector<Cycle> cycles;
    std::vector<char> bridge(net.links.size(), 0);
    for (const std::vector<int32_t>& part : two_connected_parts(net)) {
        if (part.size() == 1) {
            bridge[static_cast<size_t>(part.front())] = 1;
            continue;
        }
        PartLoops part_loops(net, part);
        bool faces = false;
        if (!part_loops.find(cycles, faces)) {
            const TopologyRow& r = rows[static_cast<size_t>(part_loops.first_node())];
            return refuse(refusal, r.line,
                          node_text(r.name) +
                              "を含む閉じた管路網は、管路が交わらないように平面に描けない形です。"
                              "どの区間も 2 つまでの閉管網に入る管網構成を作れません");
        }
        plan.faces_used |= faces;
    }

    ListOrder order(net, dist, cycles, bridge);
    plan.loops = order.order();
    int32_t names = 0;
    for (const GeneratedLoop& l : plan.loops) {
        (l.closed ? plan.closed : plan.open) += 1;
        names += static_cast<int32_t>(l.nodes.size());
    }
    plan.entries = names + static_cast<int32_t>(plan.loops.size());  // one empty entry between loops, and "E"
    if (plan.entries > kLoopListEntries)
        return refuse(refusal, 0,
                      "管路構成から作る管網構成は項目が " + std::to_string(plan.entries) + "（閉管網 " +
                          std::to_string(plan.closed) + "、枝線 " + std::to_string(plan.open) + "）になり、上限 " +
                          std::to_string(kLoopListEntries) + " を超えます");
    return true;
}

}  // namespace zef
