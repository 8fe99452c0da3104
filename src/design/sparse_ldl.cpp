#include "design/sparse_ldl.h"

namespace zef {

void SparseLdl::analyse(const Eigen::SparseMatrix<double>& upper) {
    n_ = static_cast<int>(upper.cols());
    const int* ap = upper.outerIndexPtr();
    const int* ai = upper.innerIndexPtr();
    std::vector<int> parent(static_cast<std::size_t>(n_), -1), flag(static_cast<std::size_t>(n_)),
        count(static_cast<std::size_t>(n_), 0), stack(static_cast<std::size_t>(n_));
    row_start_.assign(1, 0);
    row_pattern_.clear();
    // The elimination tree and each row's pattern, the order an up-looking factorisation needs.
    for (int k = 0; k < n_; ++k) {
        flag[static_cast<std::size_t>(k)] = k;
        int top = n_;
        for (int p = ap[k]; p < ap[k + 1]; ++p) {
            int i = ai[p];
            if (i >= k) continue;
            int len = 0;
            for (; flag[static_cast<std::size_t>(i)] != k; i = parent[static_cast<std::size_t>(i)]) {
                if (parent[static_cast<std::size_t>(i)] == -1) parent[static_cast<std::size_t>(i)] = k;
                stack[static_cast<std::size_t>(len++)] = i;
                flag[static_cast<std::size_t>(i)] = k;
            }
            while (len > 0) stack[static_cast<std::size_t>(--top)] = stack[static_cast<std::size_t>(--len)];
        }
        for (int t = top; t < n_; ++t) {
            row_pattern_.push_back(stack[static_cast<std::size_t>(t)]);
            ++count[static_cast<std::size_t>(stack[static_cast<std::size_t>(t)])];
        }
        row_start_.push_back(static_cast<int>(row_pattern_.size()));
    }
    lp_.assign(static_cast<std::size_t>(n_) + 1, 0);
    for (int j = 0; j < n_; ++j)
        lp_[static_cast<std::size_t>(j) + 1] = lp_[static_cast<std::size_t>(j)] + count[static_cast<std::size_t>(j)];
    // Rows are met in increasing order, so each column of L fills its places in order.
    std::vector<int> next(lp_.begin(), lp_.end() - 1);
    li_.assign(static_cast<std::size_t>(lp_.back()), 0);
    row_slot_.resize(row_pattern_.size());
    for (int k = 0; k < n_; ++k)
        for (int t = row_start_[static_cast<std::size_t>(k)]; t < row_start_[static_cast<std::size_t>(k) + 1]; ++t) {
            const int slot = next[static_cast<std::size_t>(row_pattern_[static_cast<std::size_t>(t)])]++;
            li_[static_cast<std::size_t>(slot)] = k;
            row_slot_[static_cast<std::size_t>(t)] = slot;
        }
    lx_.assign(li_.size(), 0.0);
    d_.assign(static_cast<std::size_t>(n_), 0.0);
    y_.assign(static_cast<std::size_t>(n_), 0.0);
}

bool SparseLdl::factorise(const Eigen::SparseMatrix<double>& upper) {
    const int* ap = upper.outerIndexPtr();
    const int* ai = upper.innerIndexPtr();
    const double* ax = upper.valuePtr();
    double* y = y_.data();
    double* lx = lx_.data();
    const int* li = li_.data();
    for (int k = 0; k < n_; ++k) {
        for (int p = ap[k]; p < ap[k + 1]; ++p) y[ai[p]] += ax[p];
        double dk = y[k];
        y[k] = 0;
        for (int t = row_start_[static_cast<std::size_t>(k)]; t < row_start_[static_cast<std::size_t>(k) + 1]; ++t) {
            const int i = row_pattern_[static_cast<std::size_t>(t)];
            const double yi = y[i];
            y[i] = 0;
            // The entries of column i above row k: the places before this one.
            const int end = row_slot_[static_cast<std::size_t>(t)];
            for (int p = lp_[static_cast<std::size_t>(i)]; p < end; ++p) y[li[p]] -= lx[p] * yi;
            const double lki = yi / d_[static_cast<std::size_t>(i)];
            dk -= lki * yi;
            lx[end] = lki;
        }
        if (dk == 0) return false;
        d_[static_cast<std::size_t>(k)] = dk;
    }
    return true;
}

void SparseLdl::solve(Eigen::VectorXd& x) const {
    for (int j = 0; j < n_; ++j) {
        const double xj = x[j];
        for (int p = lp_[static_cast<std::size_t>(j)]; p < lp_[static_cast<std::size_t>(j) + 1]; ++p)
            x[li_[static_cast<std::size_t>(p)]] -= lx_[static_cast<std::size_t>(p)] * xj;
    }
    for (int j = 0; j < n_; ++j) x[j] /= d_[static_cast<std::size_t>(j)];
    for (int j = n_ - 1; j >= 0; --j) {
        double xj = x[j];
        for (int p = lp_[static_cast<std::size_t>(j)]; p < lp_[static_cast<std::size_t>(j) + 1]; ++p)
            xj -= lx_[static_cast<std::size_t>(p)] * x[li_[static_cast<std::size_t>(p)]];
        x[j] = xj;
    }
}

}  // namespace zef
