// Compact containers of the model: one allocation per large array, lists of
// 16-bit haplotype indices stored back to back.
#pragma once

#include "error.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

// A fixed-size array allocated once; `zero` fills it, otherwise its content
// is undefined until written (and its pages untouched). A failed allocation
// ends the run.
template <typename T>
class big_array {
public:
    void allocate(std::size_t n, bool zero, const char* what) {
        checked_product(n, sizeof(T), what);
        data_.reset();
        size_ = 0;
        T* p = zero ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
        if (!p && n > 0) stop(std::string("ERROR : not enough memory for the ") + what);
        data_.reset(p);
        size_ = n;
    }
    void release() {
        data_.reset();
        size_ = 0;
    }
    T* get() { return data_.get(); }
    const T* get() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

// Many lists of 16-bit indices, stored back to back: list i is
// items[start[i] .. start[i+1]).
class index_lists {
public:
    std::size_t size() const { return start_.size() - 1; }
    const uint16_t* begin(std::size_t i) const { return items_.data() + start_[i]; }
    const uint16_t* end(std::size_t i) const { return items_.data() + start_[i + 1]; }
    std::size_t count(std::size_t i) const { return start_[i + 1] - start_[i]; }
    // Appends to the list being built; end_list closes it.
    void push(uint16_t v) { items_.push_back(v); }
    void end_list() { start_.push_back(items_.size()); }
    void append_list(const uint16_t* b, const uint16_t* e) {
        items_.insert(items_.end(), b, e);
        end_list();
    }
    void reserve_items(std::size_t n) { items_.reserve(n); }
    void release() {
        std::vector<uint16_t>().swap(items_);
        std::vector<std::size_t>(1, 0).swap(start_);
    }

private:
    std::vector<std::size_t> start_{0};
    std::vector<uint16_t> items_;
};

// Per block, the patterns that occur in increasing order, each with the list
// of reference haplotypes (increasing) that carry it.
class pattern_tables {
public:
    std::size_t blocks() const { return first_key_.size() - 1; }
    std::size_t key_count(std::size_t b) const { return first_key_[b + 1] - first_key_[b]; }
    int32_t key(std::size_t b, std::size_t j) const { return keys_[first_key_[b] + j]; }
    const uint16_t* begin(std::size_t b, std::size_t j) const { return lists_.begin(first_key_[b] + j); }
    const uint16_t* end(std::size_t b, std::size_t j) const { return lists_.end(first_key_[b] + j); }
    // Index j of `pattern` among the keys of block b, or -1 when absent.
    long find(std::size_t b, int32_t pattern) const {
        for (std::size_t j = first_key_[b]; j < first_key_[b + 1]; ++j)
            if (keys_[j] == pattern) return static_cast<long>(j - first_key_[b]);
        return -1;
    }
    // Building: keys of one block in increasing order, then end_block.
    void add_key(int32_t pattern) { keys_.push_back(pattern); }
    index_lists& lists() { return lists_; }
    void end_block() { first_key_.push_back(keys_.size()); }
    void reserve_items(std::size_t n) { lists_.reserve_items(n); }

private:
    std::vector<std::size_t> first_key_{0};
    std::vector<int32_t> keys_;
    index_lists lists_;
};
