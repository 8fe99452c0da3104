// LDL' factorisation of a sparse symmetric matrix whose pattern never changes (its upper
// triangle in compressed columns, rows ascending in each column, rows already in a
// fill-reducing order). The symbolic work (elimination tree, each row's pattern in topological
// order, where each entry of L goes) is done once; each factorisation is then arithmetic only
// on flat arrays, which matters for the small systems a design search factorises hundreds of
// thousands of times.
#pragma once

#include <vector>

namespace zef {

class SparseLdl {
public:
    // Analyses the pattern of an n x n upper triangle: column j's rows are
    // row_index[col_start[j]] .. row_index[col_start[j + 1] - 1], the diagonal among them.
    void analyse(int n, const int* col_start, const int* row_index);
    // Factorises the matrix of the analysed pattern with these values (in the pattern's
    // order); false when a pivot is zero.
    bool factorise(const double* values);
    // Solves A x = b in place (x holds n values).
    void solve(double* x) const;
    // Multiplications and additions of one factorisation and one solve.
    long work() const { return work_; }

private:
    int n_ = 0;
    long work_ = 0;
    std::vector<int> ap_, ai_;                  // the analysed pattern
    std::vector<int> lp_, li_;                  // L's columns (strictly lower part)
    std::vector<int> row_start_, row_pattern_;  // per row, the columns of its L entries in order
    std::vector<int> row_slot_;                 // per such entry, its place in li_/lx_
    std::vector<double> lx_, y_;
    std::vector<double> d_;  // the inverse of each pivot
};

}  // namespace zef
