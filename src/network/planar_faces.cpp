// The left-right planarity test (Brandes, "The Left-Right Planarity Test", 2009) with its
// embedding, written without recursion (a network's depth-first search runs as deep as it has
// nodes, more than the page's stack holds), and the faces traced around the embedding.
#include "network/planar_faces.h"

#include <algorithm>
#include <climits>

namespace zef {

namespace {

// Marks an absent edge, node, height or reference in every index array below.
constexpr int32_t kNone = -1;

// A run of return edges on one side: its lowest and highest edge.
struct Interval {
    // The bounds are edge indices. The interval is empty only when both are kNone.
    int32_t low = kNone;
    int32_t high = kNone;
    bool empty() const { return low == kNone && high == kNone; }
};

// Return edges that must lie on opposite sides; `id` tells the pairs apart on the stack.
struct ConflictPair {
    Interval left, right;
    // Set from next_id_ when pushed. stack_bottom_ stores the top id to know when popping has
    // returned to the stack as it was before an edge.
    int32_t id = kNone;
    void swap() { std::swap(left, right); }
};

class LeftRight {
public:
    // Each edge is listed at both of its ends with its index, so node numbers must lie in 0..n−1.
    // Sides start at 1, meaning right.
    LeftRight(int32_t n, const std::vector<std::pair<int32_t, int32_t>>& edges)
        : n_(n), m_(static_cast<int32_t>(edges.size())), adj_(static_cast<size_t>(n)) {
        for (int32_t e = 0; e < m_; ++e) {
            adj_[static_cast<size_t>(edges[static_cast<size_t>(e)].first)].push_back(
                {edges[static_cast<size_t>(e)].second, e});
            adj_[static_cast<size_t>(edges[static_cast<size_t>(e)].second)].push_back(
                {edges[static_cast<size_t>(e)].first, e});
        }
        const size_t m = static_cast<size_t>(m_), nodes = static_cast<size_t>(n_);
        src_.assign(m, kNone);
        dst_.assign(m, kNone);
        lowpt_.assign(m, 0);
        lowpt2_.assign(m, 0);
        nesting_.assign(m, 0);
        ref_.assign(m, kNone);
        old_ref_.assign(m, kNone);
        side_.assign(m, 1);
        lowpt_edge_.assign(m, kNone);
        stack_bottom_.assign(m, kNone);
        height_.assign(nodes, kNone);
        parent_edge_.assign(nodes, kNone);
        out_.assign(nodes, {});
        left_ref_.assign(nodes, kNone);
        right_ref_.assign(nodes, kNone);
        rotation_.assign(nodes, {});
        first_.assign(nodes, kNone);
    }

    bool faces(std::vector<PlaneFace>& faces) {
        // A simple planar graph with more than 2 nodes has at most 3n − 6 edges. With 5 nodes, a
        // 10th edge is rejected here.
        if (n_ > 2 && m_ > 3 * n_ - 6) return false;
        orient(0);
        // Sorting by nesting depth makes the test visit each node's outgoing edges from the
        // lowest-returning ones up. The sort is stable, so ties keep the orientation order.
        for (std::vector<int32_t>& out : out_)
            std::stable_sort(out.begin(), out.end(), [&](int32_t a, int32_t b) { return nesting(a) < nesting(b); });
        if (!test(0)) return false;
        // Each depth gets the absolute side of its edge, so left edges turn negative and sort
        // first when the rotations are built.
        for (int32_t e = 0; e < m_; ++e) nesting_[static_cast<size_t>(e)] *= sign(e);
        for (int32_t v = 0; v < n_; ++v) {
            std::vector<int32_t>& out = out_[static_cast<size_t>(v)];
            // Restarts from the orientation order, since out_ was sorted in place above, and
            // re-sorts by signed depth. Each target is then put clockwise after the previous one.
            out = oriented_order_[static_cast<size_t>(v)];
            std::stable_sort(out.begin(), out.end(), [&](int32_t a, int32_t b) { return nesting(a) < nesting(b); });
            int32_t previous = kNone;
            for (int32_t e : out) {
                add_cw(v, dst(e), previous);
                previous = dst(e);
            }
        }
        // Inserts the incoming tree edges and back edges into the rotations built from the
        // outgoing ones.
        embed(0);
        return trace(faces);
    }

private:
    struct Neighbour {
        int32_t node, edge;
    };
    struct Turn {
        int32_t node, cw, ccw;
    };

    int32_t src(int32_t e) const { return src_[static_cast<size_t>(e)]; }
    int32_t dst(int32_t e) const { return dst_[static_cast<size_t>(e)]; }
    int32_t lowpt(int32_t e) const { return lowpt_[static_cast<size_t>(e)]; }
    int32_t nesting(int32_t e) const { return nesting_[static_cast<size_t>(e)]; }
    int32_t& height(int32_t v) { return height_[static_cast<size_t>(v)]; }
    int32_t& parent_edge(int32_t v) { return parent_edge_[static_cast<size_t>(v)]; }
    // Both setters ignore kNone, so callers may pass an end of an empty interval.
    void set_ref(int32_t e, int32_t to) {
        if (e != kNone) ref_[static_cast<size_t>(e)] = to;
    }
    void set_side(int32_t e, int32_t s) {
        if (e != kNone) side_[static_cast<size_t>(e)] = s;
    }

    // Orients the edges by a depth-first search, with the lowpoints and the nesting depths.
    void orient(int32_t root) {
        // This is an iterative depth-first search from the root. On a tree edge, v is pushed
        // beneath w so that its scan resumes once w is finished.
        std::vector<int32_t> stack{root};
        std::vector<size_t> next(static_cast<size_t>(n_), 0);
        std::vector<char> resumed(static_cast<size_t>(m_), 0), oriented(static_cast<size_t>(m_), 0);
        oriented_order_.assign(static_cast<size_t>(n_), {});
        height(root) = 0;
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            const int32_t e = parent_edge(v);
            std::vector<Neighbour>& around = adj_[static_cast<size_t>(v)];
            // k refers into next, so the scan position at v survives each pop and resume.
            for (size_t& k = next[static_cast<size_t>(v)]; k < around.size(); ++k) {
                const int32_t w = around[k].node, vw = around[k].edge;
                const size_t x = static_cast<size_t>(vw);
                if (!resumed[x]) {
                    // Each edge appears in both adjacency lists. Whichever end reaches it first
                    // orients it away from itself.
                    if (oriented[x]) continue;
                    oriented[x] = 1;
                    src_[x] = v;
                    dst_[x] = w;
                    oriented_order_[static_cast<size_t>(v)].push_back(vw);
                    lowpt_[x] = lowpt2_[x] = height(v);
                    if (height(w) == kNone) {  // a tree edge: go down, come back to it
                        parent_edge(w) = vw;
                        height(w) = height(v) + 1;
                        stack.push_back(v);
                        stack.push_back(w);
                        // This marks the tree edge as started, so that on resume only the nesting
                        // depth and lowpoint merge below run for it.
                        resumed[x] = 1;
                        break;
                    }
                    lowpt_[x] = height(w);  // a back edge
                }
                // The depth is twice the lowpoint, plus 1 when a second return point lies below v.
                // For lowpt 1, lowpt2 2 and height(v) 3, the depth is 3.
                nesting_[x] = 2 * lowpt_[x] + (lowpt2_[x] < height(v) ? 1 : 0);
                if (e == kNone) continue;
                const size_t p = static_cast<size_t>(e);
                // This merges the edge into its parent edge, keeping the two lowest return
                // heights.
                if (lowpt_[x] < lowpt_[p]) {
                    lowpt2_[p] = std::min(lowpt_[p], lowpt2_[x]);
                    lowpt_[p] = lowpt_[x];
                } else if (lowpt_[x] > lowpt_[p]) {
                    lowpt2_[p] = std::min(lowpt2_[p], lowpt_[x]);
                } else {
                    lowpt2_[p] = std::min(lowpt2_[p], lowpt2_[x]);
                }
            }
        }
        out_ = oriented_order_;
    }

    int32_t top_id() const { return stack_.empty() ? kNone : stack_.back().id; }
    ConflictPair pop() {
        ConflictPair p = stack_.back();
        stack_.pop_back();
        return p;
    }
    void push_new(ConflictPair p) {
        p.id = next_id_++;
        stack_.push_back(p);
    }
    bool conflicting(const Interval& i, int32_t b) const {
        return !i.empty() && i.high != kNone && lowpt(i.high) > lowpt(b);
    }
    // Gives the lowpoint of a pair's lowest return edge. It is INT_MAX for an empty pair, which
    // never equals a height.
    int32_t lowest(const ConflictPair& p) const {
        if (p.left.empty()) return p.right.low == kNone ? INT_MAX : lowpt(p.right.low);
        if (p.right.empty()) return p.left.low == kNone ? INT_MAX : lowpt(p.left.low);
        return std::min(lowpt(p.left.low), lowpt(p.right.low));
    }

    // The second search: the constraints of the return edges, false at a conflict.
    bool test(int32_t root) {
        std::vector<int32_t> stack{root};
        std::vector<size_t> next(static_cast<size_t>(n_), 0);
        std::vector<char> resumed(static_cast<size_t>(m_), 0);
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            const int32_t e = parent_edge(v);
            bool descended = false;
            const std::vector<int32_t>& out = out_[static_cast<size_t>(v)];
            for (size_t& k = next[static_cast<size_t>(v)]; k < out.size(); ++k) {
                const int32_t ei = out[k], w = dst(ei);
                const size_t x = static_cast<size_t>(ei);
                if (!resumed[x]) {
                    // Records the stack top before the edge is processed, so add_constraints can
                    // pop exactly what the edge pushed.
                    stack_bottom_[x] = top_id();
                    if (ei == parent_edge(w)) {
                        stack.push_back(v);
                        stack.push_back(w);
                        resumed[x] = 1;
                        descended = true;
                        break;
                    }
                    lowpt_edge_[x] = ei;
                    ConflictPair p;
                    p.right = {ei, ei};
                    push_new(p);
                }
                if (lowpt(ei) < height(v)) {
                    if (k == 0) lowpt_edge_[static_cast<size_t>(e)] = lowpt_edge_[x];
                    else if (!add_constraints(ei, e)) return false;
                }
            }
            // When no descent occurred, v's scan is finished. The root has no parent edge to
            // close.
            if (!descended && e != kNone) remove_back_edges(e);
        }
        return true;
    }

    // Merges every pair pushed since ei began into the right side of p. A pair with return edges
    // on both sides cannot be merged, and that is a conflict. Then any earlier pairs that conflict
    // with ei are moved to the left.
    bool add_constraints(int32_t ei, int32_t e) {
        ConflictPair p;
        do {  // the return edges of ei go to the right
            if (stack_.empty()) return false;
            ConflictPair q = pop();
            if (!q.left.empty()) q.swap();
            if (!q.left.empty()) return false;
            // Return edges above e's lowpoint join the chain of p.right. The others are referenced
            // to e's lowpoint edge.
            if (lowpt(q.right.low) > lowpt(e)) {
                if (p.right.empty()) p.right = q.right;
                else set_ref(p.right.low, q.right.high);
                p.right.low = q.right.low;
            } else {
                set_ref(q.right.low, lowpt_edge_[static_cast<size_t>(e)]);
            }
        } while (top_id() != stack_bottom_[static_cast<size_t>(ei)]);
        // the conflicting return edges of the edges before ei go to the left
        while (!stack_.empty() && (conflicting(stack_.back().left, ei) || conflicting(stack_.back().right, ei))) {
            ConflictPair q = pop();
            if (conflicting(q.right, ei)) q.swap();
            if (conflicting(q.right, ei)) return false;
            set_ref(p.right.low, q.right.high);
            if (q.right.low != kNone) p.right.low = q.right.low;
            if (p.left.empty()) p.left = q.left;
            else set_ref(p.left.low, q.left.high);
            p.left.low = q.left.low;
        }
        // An empty p is not pushed, so the stack holds only pairs with return edges.
        if (!(p.left.empty() && p.right.empty())) push_new(p);
        return true;
    }

    // For the tree edge e = (u, v), this runs after v is finished. Pairs whose lowest return
    // reaches u's height are dropped, and their left ends get side −1.
    void remove_back_edges(int32_t e) {
        const int32_t u = src(e);
        while (!stack_.empty() && lowest(stack_.back()) == height(u)) {
            const ConflictPair p = pop();
            set_side(p.left.low, -1);
        }
        if (!stack_.empty()) {
            ConflictPair p = pop();
            while (p.left.high != kNone && dst(p.left.high) == u) p.left.high = ref_[static_cast<size_t>(p.left.high)];
            if (p.left.high == kNone && p.left.low != kNone) {
                set_ref(p.left.low, p.right.low);
                set_side(p.left.low, -1);
                p.left.low = kNone;
            }
            while (p.right.high != kNone && dst(p.right.high) == u)
                p.right.high = ref_[static_cast<size_t>(p.right.high)];
            if (p.right.high == kNone && p.right.low != kNone) {
                set_ref(p.right.low, p.left.low);
                set_side(p.right.low, -1);
                p.right.low = kNone;
            }
            stack_.push_back(p);  // the same pair, trimmed
        }
        // If e itself returns below u, it takes as reference the top pair's highest return edge
        // with the higher lowpoint.
        if (lowpt(e) < height(u) && !stack_.empty()) {
            const int32_t hl = stack_.back().left.high, hr = stack_.back().right.high;
            set_ref(e, hl != kNone && (hr == kNone || lowpt(hl) > lowpt(hr)) ? hl : hr);
        }
    }

    // The side of an edge relative to its reference edge made absolute.
    int32_t sign(int32_t e) {
        std::vector<int32_t> stack{e};
        while (!stack.empty()) {
            const int32_t x = stack.back();
            stack.pop_back();
            const size_t k = static_cast<size_t>(x);
            if (ref_[k] != kNone) {
                stack.push_back(x);
                stack.push_back(ref_[k]);
                old_ref_[k] = ref_[k];
                ref_[k] = kNone;
            } else if (old_ref_[k] != kNone) {
                side_[k] *= side_[static_cast<size_t>(old_ref_[k])];
                old_ref_[k] = kNone;
            }
        }
        return side_[static_cast<size_t>(e)];
    }

    // The rotation at each node: its neighbours in clockwise order, a ring.
    Turn* turn(int32_t v, int32_t w) {
        for (Turn& t : rotation_[static_cast<size_t>(v)])
            if (t.node == w) return &t;
        return nullptr;
    }
    // Inserts w clockwise directly after reference. Given the ring A, B, adding C after A gives
    // C{cw B, ccw A}, A.cw = C and B.ccw = C. A first entry forms a one-element ring and becomes
    // first_.
    void add_cw(int32_t v, int32_t w, int32_t reference) {
        std::vector<Turn>& r = rotation_[static_cast<size_t>(v)];
        if (reference == kNone || r.empty()) {
            r.push_back({w, w, w});
            first_[static_cast<size_t>(v)] = w;
            return;
        }
        const int32_t after = turn(v, reference)->cw;
        r.push_back({w, after, reference});
        turn(v, reference)->cw = w;
        turn(v, after)->ccw = w;
    }
    // Inserts w counter-clockwise of reference, that is, clockwise after reference's ccw
    // neighbour. If reference was first, w becomes first.
    void add_ccw(int32_t v, int32_t w, int32_t reference) {
        if (reference == kNone || rotation_[static_cast<size_t>(v)].empty()) {
            add_cw(v, w, kNone);
            return;
        }
        add_cw(v, w, turn(v, reference)->ccw);
        if (first_[static_cast<size_t>(v)] == reference) first_[static_cast<size_t>(v)] = w;
    }
    void add_first(int32_t v, int32_t w) {
        if (rotation_[static_cast<size_t>(v)].empty()) add_cw(v, w, kNone);
        else add_ccw(v, w, first_[static_cast<size_t>(v)]);
    }

    // A tree edge makes the parent first in the child's ring, and v's left and right references
    // become that child. A back edge to ancestor w is placed clockwise after right_ref[w] when its
    // side is 1. Otherwise it goes counter-clockwise of left_ref[w], which then moves to v.
    void embed(int32_t root) {
        std::vector<int32_t> stack{root};
        std::vector<size_t> next(static_cast<size_t>(n_), 0);
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            const std::vector<int32_t>& out = out_[static_cast<size_t>(v)];
            for (size_t& k = next[static_cast<size_t>(v)]; k < out.size();) {
                const int32_t ei = out[k++], w = dst(ei);
                if (ei == parent_edge(w)) {
                    add_first(w, v);
                    left_ref_[static_cast<size_t>(v)] = w;
                    right_ref_[static_cast<size_t>(v)] = w;
                    stack.push_back(v);
                    stack.push_back(w);
                    break;
                }
                if (side_[static_cast<size_t>(ei)] == 1) {
                    add_cw(w, v, right_ref_[static_cast<size_t>(w)]);
                } else {
                    add_ccw(w, v, left_ref_[static_cast<size_t>(w)]);
                    left_ref_[static_cast<size_t>(w)] = v;
                }
            }
        }
    }

    // Returns the first edge found joining v and w, or kNone when the two are not adjacent.
    int32_t edge_between(int32_t v, int32_t w) const {
        for (const Neighbour& a : adj_[static_cast<size_t>(v)])
            if (a.node == w) return a.edge;
        return kNone;
    }

    // The faces: from each half-edge (v, w) on to (w, the neighbour of w counter-clockwise of
    // v). A drawing without crossings of a 2-connected graph has edges − nodes + 2 faces, each a
    // simple cycle; anything else is no drawing.
    bool trace(std::vector<PlaneFace>& faces) {
        faces.clear();
        // Half-edge 2e runs from src to dst and 2e+1 runs the other way. Each half-edge may be
        // walked once.
        std::vector<char> walked(2 * static_cast<size_t>(m_), 0);
        auto half = [&](int32_t v, int32_t e) { return 2 * static_cast<size_t>(e) + (src(e) == v ? 0 : 1); };
        for (int32_t v = 0; v < n_; ++v)
            for (const Turn& t : rotation_[static_cast<size_t>(v)]) {
                const int32_t first = edge_between(v, t.node);
                if (first == kNone || walked[half(v, first)]) continue;
                PlaneFace face;
                std::vector<char> on_face(static_cast<size_t>(n_), 0);
                int32_t a = v, b = t.node;
                do {
                    const int32_t e = edge_between(a, b);
                    // A repeated node within one face means it is not a simple cycle, so the
                    // drawing is rejected.
                    if (e == kNone || walked[half(a, e)] || on_face[static_cast<size_t>(a)]) return false;
                    walked[half(a, e)] = 1;
                    on_face[static_cast<size_t>(a)] = 1;
                    face.nodes.push_back(a);
                    face.edges.push_back(e);
                    const Turn* next = turn(b, a);
                    if (!next) return false;
                    a = b;
                    b = next->ccw;
                } while (a != v || b != t.node);
                // The node list closes by repeating the start node. The edge list has one entry
                // fewer.
                face.nodes.push_back(v);
                faces.push_back(std::move(face));
            }
        // For a square with 4 nodes and 4 edges, 2 faces are expected.
        return static_cast<int32_t>(faces.size()) == m_ - n_ + 2;
    }

    int32_t n_, m_;
    std::vector<std::vector<Neighbour>> adj_;
    std::vector<int32_t> src_, dst_, lowpt_, lowpt2_, nesting_, ref_, old_ref_, side_, lowpt_edge_, stack_bottom_;
    std::vector<int32_t> height_, parent_edge_, left_ref_, right_ref_, first_;
    std::vector<std::vector<int32_t>> out_, oriented_order_;
    // The conflict-pair stack is shared by test, add_constraints and remove_back_edges.
    std::vector<ConflictPair> stack_;
    int32_t next_id_ = 0;
    // Holds each node's ring of neighbouring node numbers, with clockwise and counter-clockwise
    // links.
    std::vector<std::vector<Turn>> rotation_;
};

}  // namespace

// Fewer than 3 nodes or edges gives false at once. If the edge bound or the test fails, faces is
// left as it was. Otherwise it is cleared and filled by the tracing.
bool planar_faces(int32_t node_count, const std::vector<std::pair<int32_t, int32_t>>& edges,
                  std::vector<PlaneFace>& faces) {
    if (node_count < 3 || edges.size() < 3) return false;
    LeftRight lr(node_count, edges);
    return lr.faces(faces);
}

}  // namespace zef
