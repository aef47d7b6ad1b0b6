// Compact containers of the model: one allocation per large array, lists of
// 16-bit haplotype indices stored back to back.
#pragma once

#include "error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

// A fixed-size array of a trivial type, allocated once; `zero` fills it with
// zeros, otherwise its content is undefined until written. Either way the
// pages are taken from the system only when first written (calloc/malloc), so
// a large table costs resident memory only once it is filled. A failed
// allocation ends the run.
// A hint to the system to back the whole pages of [p, p + bytes) with large
// pages.
void advise_huge_pages(void* p, std::size_t bytes);

template <typename T>
class big_array {
    static_assert(std::is_trivial<T>::value, "big_array holds trivial types");

public:
    void allocate(std::size_t n, bool zero, const char* what) {
        checked_product(n, sizeof(T), what);
        data_.reset();
        size_ = 0;
        T* p = static_cast<T*>(zero ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T)));
        if (!p && n > 0) stop(std::string("ERROR : not enough memory for the ") + what);
        data_.reset(p);
        size_ = n;
    }
    // allocate(n, true, what), the array on large pages where the system
    // offers them: for a table swept a short row at a time across many rows
    // (the dosage table), so that such a sweep does not miss the address
    // cache on every row. Pages still become resident only when written.
    void allocate_zero_on_huge_pages(std::size_t n, const char* what) {
        allocate(n, true, what);
        if (data_) advise_huge_pages(data_.get(), n * sizeof(T));
    }
    // Undefined content, the first element on a 64-byte boundary (whole
    // cache lines for vector rows).
    void allocate_aligned(std::size_t n, const char* what) {
        const std::size_t bytes = checked_product(n, sizeof(T), what);
        data_.reset();
        size_ = 0;
        T* p = static_cast<T*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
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
    struct free_memory {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], free_memory> data_;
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
    // Keeps only the listed lists, in that order: list j becomes the old
    // list which[j]. Strictly increasing indices are moved in place.
    void keep(const std::vector<std::size_t>& which) {
        bool increasing = true;
        for (std::size_t j = 1; j < which.size(); ++j) increasing = increasing && which[j - 1] < which[j];
        std::vector<uint16_t> copy;
        std::vector<uint16_t>& out = increasing ? items_ : copy;
        std::size_t to = 0;
        std::vector<std::size_t> start(1, 0);
        start.reserve(which.size() + 1);
        for (std::size_t i : which) {
            if (!increasing) out.resize(to + count(i));
            for (std::size_t k = start_[i]; k < start_[i + 1]; ++k) out[to++] = items_[k];
            start.push_back(to);
        }
        out.resize(to);
        if (!increasing) items_.swap(copy);
        start_.swap(start);
    }
    // Replaces every list of increasing indices below n that holds more than
    // half of them by the indices it lacks; flags[i] is 1 for a replaced list.
    void complement_long_lists(std::size_t n, std::vector<uint8_t>* flags) {
        flags->assign(size(), 0);
        std::vector<uint16_t> rest;
        std::size_t to = 0;
        for (std::size_t i = 0; i < size(); ++i) {
            const std::size_t from = start_[i], end = start_[i + 1];
            start_[i] = to;
            if (2 * (end - from) > n) {
                rest.clear();
                std::size_t k = from;
                for (std::size_t v = 0; v < n; ++v) {
                    if (k < end && items_[k] == v)
                        ++k;
                    else
                        rest.push_back(static_cast<uint16_t>(v));
                }
                for (uint16_t v : rest) items_[to++] = v;
                (*flags)[i] = 1;
            } else {
                for (std::size_t k = from; k < end; ++k) items_[to++] = items_[k];
            }
        }
        start_.back() = to;
        items_.resize(to);
        items_.shrink_to_fit();
    }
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
    // Frees the lists, keeping the keys (begin and end are then invalid).
    void release_lists() { lists_.release(); }

private:
    std::vector<std::size_t> first_key_{0};
    std::vector<int32_t> keys_;
    index_lists lists_;
};
