// Small tables of equal-length rows held in one contiguous block: a site's
// result arrays (two rows of one entry per study individual, say) cost one
// allocation each, and a row is read and written through a light view.
//
// The block holds the table column after column: entry (r, c) at
// c * rows + r. The storing code adds to every row of one column (one
// individual) at a time at site after site, and the output code reads the
// rows of one column together, so a column's entries share a cache line
// rather than lying a row's length apart.
#pragma once

#include <cstddef>
#include <vector>

// A view of one row: `n` values, `stride` apart, from `first` on.
template <class V>
class row_view {
public:
    row_view(V* first, std::size_t n, std::size_t stride) : first_(first), n_(n), stride_(stride) {}
    V& operator[](std::size_t i) const { return first_[i * stride_]; }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }

private:
    V* first_;
    std::size_t n_, stride_;
};

template <class T>
class site_rows {
public:
    // `rows` rows of `cols` copies of `value`.
    void assign(std::size_t rows, std::size_t cols, const T& value = T()) {
        rows_ = rows;
        cols_ = cols;
        values_.assign(rows * cols, value);
    }
    void clear() {
        rows_ = cols_ = 0;
        values_.clear();
        values_.shrink_to_fit();
    }
    std::size_t size() const { return rows_; }  // rows
    bool empty() const { return rows_ == 0; }
    std::size_t cols() const { return cols_; }
    row_view<T> operator[](std::size_t r) { return {values_.data() + r, cols_, rows_}; }
    row_view<const T> operator[](std::size_t r) const { return {values_.data() + r, cols_, rows_}; }
    // The entries of column c, rows 0 .. size() - 1 one after the other.
    T* column(std::size_t c) { return values_.data() + c * rows_; }
    const T* column(std::size_t c) const { return values_.data() + c * rows_; }
    // Every value, column after column.
    const std::vector<T>& values() const { return values_; }
    // Elements the block holds room for (its shape, for the checks that
    // nothing is resized after set-up).
    std::size_t capacity() const { return values_.capacity(); }

private:
    std::size_t rows_ = 0, cols_ = 0;
    std::vector<T> values_;
};
