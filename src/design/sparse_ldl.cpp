/*
 * Computes a sparse LDL' factorisation in two stages. analyse builds the elimination tree from the
 * upper-triangle pattern, lists each row's L columns in topological order and gives each entry a
 * fixed place in L's column storage. factorise then fills lx_ and d_ with an up-looking pass
 * through the dense work vector y_. solve uses lx_ and d_ for a forward substitution, a diagonal
 * scaling and a back substitution. analyse must come before factorise, and solve reads the factors
 * of the last factorise.
 */
#include "design/sparse_ldl.h"

#include <cstddef>

namespace zef {

void SparseLdl::analyse(int n, const int* col_start, const int* row_index) {
    n_ = n;
    const auto un = static_cast<std::size_t>(n);
    // col_start has n+1 offsets, and its last one is the entry count that sizes ai_.
    ap_.assign(col_start, col_start + un + 1);
    ai_.assign(row_index, row_index + ap_.back());
    const int* ap = ap_.data();
    const int* ai = ai_.data();
    // parent -1 marks a tree root, flag[i] == k marks i as already reached in row k, count[j]
    // counts the L entries of column j, and stack collects row k's pattern from its top end.
    std::vector<int> parent(un, -1), flag(un), count(un, 0), stack(un);
    row_start_.assign(1, 0);
    row_pattern_.clear();
    // The elimination tree and each row's pattern, the order an up-looking factorisation needs.
    for (int k = 0; k < n_; ++k) {
        flag[static_cast<std::size_t>(k)] = k;
        int top = n_;
        for (int p = ap[k]; p < ap[k + 1]; ++p) {
            int i = ai[p];
            // Only strictly upper entries of column k are entries of row k of L; the diagonal is
            // skipped.
            if (i >= k) continue;
            int len = 0;
            // Climbs the tree from i until it meets a node already reached for row k, giving any
            // root it passes the parent k; this is how the tree is built.
            for (; flag[static_cast<std::size_t>(i)] != k; i = parent[static_cast<std::size_t>(i)]) {
                if (parent[static_cast<std::size_t>(i)] == -1) parent[static_cast<std::size_t>(i)] = k;
                stack[static_cast<std::size_t>(len++)] = i;
                flag[static_cast<std::size_t>(i)] = k;
            }
            while (len > 0) stack[static_cast<std::size_t>(--top)] = stack[static_cast<std::size_t>(--len)];
        }
        // The paths are copied in reverse to the top of the stack, so each node comes before its
        // ancestors, which factorise needs so that y[i] is final when it is read.
        for (int t = top; t < n_; ++t) {
            row_pattern_.push_back(stack[static_cast<std::size_t>(t)]);
            ++count[static_cast<std::size_t>(stack[static_cast<std::size_t>(t)])];
        }
        row_start_.push_back(static_cast<int>(row_pattern_.size()));
    }
    lp_.assign(un + 1, 0);
    for (std::size_t j = 0; j < un; ++j) lp_[j + 1] = lp_[j] + count[j];
    // Rows are met in increasing order, so each column of L fills its places in order.
    std::vector<int> next(lp_.begin(), lp_.end() - 1);
    li_.assign(static_cast<std::size_t>(lp_.back()), 0);
    row_slot_.resize(row_pattern_.size());
    for (int k = 0; k < n_; ++k)
        for (int t = row_start_[static_cast<std::size_t>(k)]; t < row_start_[static_cast<std::size_t>(k) + 1]; ++t) {
            // The next free place in column i; rows arrive in increasing k, so li_ ends up sorted.
            const int slot = next[static_cast<std::size_t>(row_pattern_[static_cast<std::size_t>(t)])]++;
            li_[static_cast<std::size_t>(slot)] = k;
            row_slot_[static_cast<std::size_t>(t)] = slot;
        }
    // One scatter per input entry, four operations per L entry and 2n for pivots and scaling; the
    // loop then adds, for each row entry, the column updates above it.
    work_ = static_cast<long>(ap_.back()) + 4 * static_cast<long>(li_.size()) + 2L * n_;
    for (int k = 0; k < n_; ++k)
        for (int t = row_start_[static_cast<std::size_t>(k)]; t < row_start_[static_cast<std::size_t>(k) + 1]; ++t)
            work_ += row_slot_[static_cast<std::size_t>(t)] -
                     lp_[static_cast<std::size_t>(row_pattern_[static_cast<std::size_t>(t)])];
    lx_.assign(li_.size(), 0.0);
    d_.assign(un, 0.0);
    // factorise relies on y_ starting all zero and clears each entry it reads.
    y_.assign(un, 0.0);
}

bool SparseLdl::factorise(const double* values) {
    const int* ap = ap_.data();
    const int* ai = ai_.data();
    const int* lp = lp_.data();
    const int* li = li_.data();
    const int* row_start = row_start_.data();
    const int* row_pattern = row_pattern_.data();
    const int* row_slot = row_slot_.data();
    double* y = y_.data();
    double* lx = lx_.data();
    double* d = d_.data();
    for (int k = 0; k < n_; ++k) {
        // Scatters column k of A, diagonal included, into y.
        for (int p = ap[k]; p < ap[k + 1]; ++p) y[ai[p]] += values[p];
        double dk = y[k];
        y[k] = 0;
        for (int t = row_start[k]; t < row_start[k + 1]; ++t) {
            const int i = row_pattern[t];
            const double yi = y[i];
            y[i] = 0;
            // The entries of column i above row k: the places before this one.
            const int end = row_slot[t];
            for (int p = lp[i]; p < end; ++p) y[li[p]] -= lx[p] * yi;
            // For A = [[4,2],[2,3]]: d[0] = 0.25; at k = 1, y[0] = 2, lki = 0.5, dk = 3 - 0.5*2 =
            // 2, d[1] = 0.5.
            const double lki = yi * d[i];
            dk -= lki * yi;
            lx[end] = lki;
        }
        if (dk == 0) return false;  // y is clean: row k's entries were all taken out
        // The inverse is kept so that solve multiplies.
        d[k] = 1 / dk;
    }
    return true;
}

void SparseLdl::solve(double* x) const {
    const int* lp = lp_.data();
    const int* li = li_.data();
    const double* lx = lx_.data();
    const double* d = d_.data();
    // Forward substitution with unit lower L, by columns.
    for (int j = 0; j < n_; ++j) {
        const double xj = x[j];
        for (int p = lp[j]; p < lp[j + 1]; ++p) x[li[p]] -= lx[p] * xj;
    }
    for (int j = 0; j < n_; ++j) x[j] *= d[j];
    // Back substitution with L', by rows of L' (columns of L), from the last one.
    for (int j = n_ - 1; j >= 0; --j) {
        double xj = x[j];
        for (int p = lp[j]; p < lp[j + 1]; ++p) xj -= lx[p] * x[li[p]];
        x[j] = xj;
    }
}

}  // namespace zef
