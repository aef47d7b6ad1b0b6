#include "huge_pages.hpp"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The synchronous collapse into huge pages (Linux 6.1 on); older C library
// headers lack the name. An older kernel rejects the call, which is harmless.
#if defined(__linux__) && !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif

namespace {

// Advises the whole 2 MB pages inside [start, end) (never past it), and
// with `collapse` moves the pages mapped there already into huge ones;
// returns whether the kernel took the advice.
bool advise_range(std::uintptr_t start, std::uintptr_t end, bool collapse) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t from = (start + huge - 1) & ~(huge - 1), to = end & ~(huge - 1);
    if (to <= from) return false;
    void* const at = reinterpret_cast<void*>(from);
    const std::size_t length = to - from;
    if (madvise(at, length, MADV_HUGEPAGE) != 0) return false;
    return !collapse || madvise(at, length, MADV_COLLAPSE) == 0;
#else
    (void)start;
    (void)end;
    (void)collapse;
    return false;
#endif
}

// The first stretch of the heap: the union of the neighbouring [heap]
// mappings of /proc/self/maps (an earlier request splits it, for one); hi is
// 0 where there is none.
void heap_range(std::uintptr_t& lo, std::uintptr_t& hi) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    lo = hi = 0;
    while (std::getline(maps, line)) {
        if (line.size() < 6 || line.compare(line.size() - 6, 6, "[heap]") != 0) continue;
        std::istringstream in(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        if (!(in >> std::hex >> start >> dash >> end) || dash != '-' || end <= start) {
            hi = 0;
            return;
        }
        if (hi == 0) {
            lo = start;
        } else if (start != hi) {
            return;  // not contiguous with the first: keep to the first stretch
        }
        hi = end;
    }
}

}  // namespace

bool back_heap_with_huge_pages() {
    std::uintptr_t lo = 0, hi = 0;
    heap_range(lo, hi);
    return hi != 0 && advise_range(lo, hi, true);
}

bool reserve_heap_in_huge_pages(std::size_t bytes) {
#if defined(__GLIBC__)
    // Every growth of the heap asks for `bytes` more than the block that
    // needs it; the first one is made here. The heap is never trimmed: grown
    // again, its new part would be a mapping of its own, not marked.
    if (bytes > static_cast<std::size_t>(INT_MAX) || mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, INT_MAX) == 0)
        return false;
    // Blocks below the allocator's mapping threshold until the heap grows
    // (the first ones may fit in what it holds already), then freed.
    void* const start = sbrk(0);
    void* volatile held[64];
    int n = 0;
    while (n < 64 && sbrk(0) == start) held[n++] = malloc(64 << 10);
    const bool grew = sbrk(0) != start;
    for (int i = 0; i < n; ++i) free(held[i]);
    std::uintptr_t lo = 0, hi = 0;
    heap_range(lo, hi);
    return grew && hi != 0 && advise_range(lo, hi, false);
#else
    (void)bytes;
    return false;
#endif
}

bool back_with_huge_pages(const void* start, std::size_t bytes) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(start);
    return bytes > 0 && advise_range(from, from + bytes, true);
}
