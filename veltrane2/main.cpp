#include <malloc.h>

#include "huge_pages.hpp"
#include "run/command_line.h"

int main(int argc, char** argv) {
    // Blocks of up to 32 MB (the largest threshold the allocator takes) come
    // from the heap rather than from mappings of their own, and the heap is
    // set aside in huge pages from the start (1 GB at a time, mapped only as
    // it is touched), so that the run's data lies in huge pages without the
    // copying of a collapse once it is read.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    reserve_heap_in_huge_pages(std::size_t{1} << 30);
    return veltrane2_main(argc, argv);
}
