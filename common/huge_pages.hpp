// Huge pages for the heap of a long computation: the data of a run (site
// records, per-site result tables, haplotype rows) lies in many small blocks
// spread over hundreds of megabytes, so nearly every visit to another site
// misses the address-translation cache when the heap is mapped in 4 KB
// pages. Backed by 2 MB pages, the whole heap fits in that cache.
#pragma once

#include <cstddef>

// Asks the kernel to back the program's heap ([heap] in /proc/self/maps)
// with huge pages: marks it for them and collapses what is mapped now. The
// heap's later growth is a mapping of its own, in 4 KB pages: call again
// once it has grown (over pages backed already, the call is quick). A
// request only: returns whether the kernel took it, and changes nothing
// where huge pages are unavailable or disabled.
bool back_heap_with_huge_pages();

// Makes the heap grow in steps of `bytes` (glibc's top pad) and marks what
// the first step maps for huge pages before anything is written there, so
// that the program's data comes in huge pages as it is first touched, with
// no copying by a later collapse; growth past that step needs
// back_heap_with_huge_pages. For a program's start: returns whether the heap
// grew by the step and the kernel took the advice (false where the heap held
// enough free memory already, so that no step was made).
bool reserve_heap_in_huge_pages(std::size_t bytes);

// The same for one block of memory (a large array the allocator mapped on its
// own, outside the heap): the whole 2 MB pages inside [start, start + bytes).
bool back_with_huge_pages(const void* start, std::size_t bytes);
