#include "huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// The synchronous collapse into huge pages (Linux 6.1 on); older C library
// headers lack the name. An older kernel rejects the call, which is harmless.
#if defined(__linux__) && !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif

namespace {

// Advises the whole 2 MB pages inside [start, end) (never past it); returns
// whether the kernel took the advice.
bool advise_range(std::uintptr_t start, std::uintptr_t end) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t from = (start + huge - 1) & ~(huge - 1), to = end & ~(huge - 1);
    if (to <= from) return false;
    void* const at = reinterpret_cast<void*>(from);
    const std::size_t length = to - from;
    if (madvise(at, length, MADV_HUGEPAGE) != 0) return false;
    // The pages mapped already.
    return madvise(at, length, MADV_COLLAPSE) == 0;
#else
    (void)start;
    (void)end;
    return false;
#endif
}

}  // namespace

bool back_heap_with_huge_pages() {
    // The heap can be listed as several neighbouring mappings (an earlier
    // request splits it, for one): advise their union.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::uintptr_t lo = 0, hi = 0;
    while (std::getline(maps, line)) {
        if (line.size() < 6 || line.compare(line.size() - 6, 6, "[heap]") != 0) continue;
        std::istringstream in(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        if (!(in >> std::hex >> start >> dash >> end) || dash != '-' || end <= start) return false;
        if (hi == 0) {
            lo = start;
        } else if (start != hi) {
            break;  // not contiguous with the first: keep to the first stretch
        }
        hi = end;
    }
    return hi != 0 && advise_range(lo, hi);
}

bool back_with_huge_pages(const void* start, std::size_t bytes) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(start);
    return bytes > 0 && advise_range(from, from + bytes);
}
