// Vectors whose storage starts on a cache line (64 bytes), for the work
// arrays that vector loops read four doubles at a time: no such read or
// write then straddles two lines.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

template <class T>
struct cache_line_allocator {
    using value_type = T;
    static constexpr std::align_val_t line{64};

    cache_line_allocator() = default;
    template <class U>
    cache_line_allocator(const cache_line_allocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), line)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, line); }

    template <class U>
    bool operator==(const cache_line_allocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const cache_line_allocator<U>&) const {
        return false;
    }
};

template <class T>
using aligned_vector = std::vector<T, cache_line_allocator<T>>;
