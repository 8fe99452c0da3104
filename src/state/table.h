// Checked tables of the calculation state: every dimension runs from 0 to its upper bound,
// a table exists only between create() and release(), and any access outside the bounds
// or to a table that does not exist fails the run instead of touching memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/run_failure.h"

namespace zef {

namespace table_detail {
// No table of a run needs more than this; a larger one comes from a count in the data file
// that no file could fill, and is refused before any memory is taken.
inline constexpr int64_t kMaxTableBytes = int64_t{16} << 20;

[[noreturn]] void fail_not_created(const char* name);
[[noreturn]] void fail_bad_bound(const char* name, int64_t upper);
[[noreturn]] void fail_too_large(const char* name, int64_t upper1, int64_t upper2);
[[noreturn]] void fail_index1(const char* name, int64_t i, int32_t upper);
[[noreturn]] void fail_index2(const char* name, int64_t i, int64_t j, int32_t upper1, int32_t upper2);
}  // namespace table_detail

template <class T>
class Table1 {
public:
    explicit Table1(const char* name) : name_(name) {}

    // Creates (or re-creates) the table with indices 0..upper, all elements zero or empty.
    void create(int64_t upper) {
        if (upper < 0 || upper > INT32_MAX - 1) table_detail::fail_bad_bound(name_, upper);
        if (upper + 1 > table_detail::kMaxTableBytes / static_cast<int64_t>(sizeof(T)))
            table_detail::fail_too_large(name_, upper, -1);
        upper_ = static_cast<int32_t>(upper);
        data_.assign(static_cast<size_t>(upper_) + 1, T{});
        created_ = true;
    }
    void release() {
        data_.clear();
        data_.shrink_to_fit();
        created_ = false;
        upper_ = -1;
    }
    bool created() const { return created_; }
    int32_t upper() const { return upper_; }
    const char* name() const { return name_; }

    T& operator()(int64_t i) { return data_[check(i)]; }
    const T& operator()(int64_t i) const { return data_[check(i)]; }

    // Contiguous view of indices 0..upper for tight loops (bounds checked once by the caller).
    T* data() {
        if (!created_) table_detail::fail_not_created(name_);
        return data_.data();
    }

private:
    size_t check(int64_t i) const {
        if (!created_) table_detail::fail_not_created(name_);
        if (i < 0 || i > upper_) table_detail::fail_index1(name_, i, upper_);
        return static_cast<size_t>(i);
    }

    const char* name_;
    std::vector<T> data_;
    int32_t upper_ = -1;
    bool created_ = false;
};

// Two-dimensional table t(i, j); the first index varies fastest in memory, so the
// positions of one loop (first index) lie next to each other.
template <class T>
class Table2 {
public:
    explicit Table2(const char* name) : name_(name) {}

    void create(int64_t upper1, int64_t upper2) {
        if (upper1 < 0 || upper1 > INT32_MAX - 1) table_detail::fail_bad_bound(name_, upper1);
        if (upper2 < 0 || upper2 > INT32_MAX - 1) table_detail::fail_bad_bound(name_, upper2);
        if ((upper1 + 1) * (upper2 + 1) > table_detail::kMaxTableBytes / static_cast<int64_t>(sizeof(T)))
            table_detail::fail_too_large(name_, upper1, upper2);
        upper1_ = static_cast<int32_t>(upper1);
        upper2_ = static_cast<int32_t>(upper2);
        data_.assign((static_cast<size_t>(upper1_) + 1) * (static_cast<size_t>(upper2_) + 1), T{});
        created_ = true;
    }
    void release() {
        data_.clear();
        data_.shrink_to_fit();
        created_ = false;
        upper1_ = upper2_ = -1;
    }
    bool created() const { return created_; }
    int32_t upper1() const { return upper1_; }
    int32_t upper2() const { return upper2_; }
    const char* name() const { return name_; }

    T& operator()(int64_t i, int64_t j) { return data_[check(i, j)]; }
    const T& operator()(int64_t i, int64_t j) const { return data_[check(i, j)]; }

    // Elements (0..upper1, j) as one contiguous run, for tight loops over the first index.
    T* column(int64_t j) { return &data_[check(0, j)]; }
    const T* column(int64_t j) const { return &data_[check(0, j)]; }

private:
    size_t check(int64_t i, int64_t j) const {
        if (!created_) table_detail::fail_not_created(name_);
        if (i < 0 || i > upper1_ || j < 0 || j > upper2_) table_detail::fail_index2(name_, i, j, upper1_, upper2_);
        return static_cast<size_t>(i) + static_cast<size_t>(j) * (static_cast<size_t>(upper1_) + 1);
    }

    const char* name_;
    std::vector<T> data_;
    int32_t upper1_ = -1;
    int32_t upper2_ = -1;
    bool created_ = false;
};

}  // namespace zef
