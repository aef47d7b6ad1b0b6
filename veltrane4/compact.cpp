// Large pages for the large arrays of compact.hpp.
#include "compact.hpp"

#include <sys/mman.h>
#include <unistd.h>

void advise_huge_pages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Only a hint, on the whole pages of the range: where the system has no
    // large pages the array keeps ordinary ones.
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
