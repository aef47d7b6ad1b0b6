#include <malloc.h>

#include "command_line.h"

int main(int argc, char** argv) {
    // Blocks of up to 32 MB (the largest threshold the allocator takes) come
    // from the heap rather than from mappings of their own, so that the run's
    // work arrays lie where the MCMC backs memory with huge pages.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return veltrane2_main(argc, argv);
}
