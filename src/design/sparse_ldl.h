// LDL' factorisation of a sparse symmetric matrix whose pattern never changes (the upper
// triangle of an Eigen matrix in column-major order, rows already in a fill-reducing order).
// The symbolic work (elimination tree, each row's pattern in topological order, where each
// entry of L goes) is done once; each factorisation is then arithmetic only, which matters for
// the small systems a design search factorises hundreds of thousands of times.
#pragma once

#include <Eigen/SparseCore>
#include <vector>

namespace zef {

class SparseLdl {
public:
    // Analyses the pattern of `upper` (square, compressed, the diagonal present).
    void analyse(const Eigen::SparseMatrix<double>& upper);
    // Factorises `upper` (the analysed pattern); false when a pivot is zero.
    bool factorise(const Eigen::SparseMatrix<double>& upper);
    // Solves A x = b in place.
    void solve(Eigen::VectorXd& x) const;

private:
    int n_ = 0;
    std::vector<int> lp_, li_;                  // L's columns (strictly lower part)
    std::vector<int> row_start_, row_pattern_;  // per row, the columns of its L entries in order
    std::vector<int> row_slot_;                 // per such entry, its place in li_/lx_
    std::vector<double> lx_, d_, y_;
};

}  // namespace zef
