// Backing the heap with huge pages moves the program's data to other
// physical pages: every byte must read back as it was, and the heap must keep
// working, whether or not the kernel takes the request.
#include "huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Kilobytes of the process's anonymous memory in huge pages.
long huge_kilobytes() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "AnonHugePages:" && in >> value) return value;
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

// Kilobytes of the heap's resident memory in 4 KB pages, in the parts marked
// for huge pages and in the rest: /proc/self/smaps lists each part as a
// mapping of its own, marked ones with "hg" among their VmFlags.
struct heap_small_pages {
    long marked = 0, unmarked = 0;
    long total() const { return marked + unmarked; }
};
heap_small_pages heap_kilobytes_in_small_pages() {
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool heap = false;
    long small = 0;
    heap_small_pages kb;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        fields >> key;
        if (key.find('-') != std::string::npos && key.back() != ':') {
            heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
            small = 0;
        } else if (heap && key == "Rss:" && fields >> value) {
            small += value;
        } else if (heap && key == "AnonHugePages:" && fields >> value) {
            small -= value;
        } else if (heap && key == "VmFlags:") {
            bool hg = false;
            for (std::string flag; fields >> flag;) hg = hg || flag == "hg";
            (hg ? kb.marked : kb.unmarked) += small;
        }
    }
    return kb;
}

}  // namespace

TEST(HugePages, TheHeapKeepsEveryByteAndGoesOnWorking) {
    // Some 16 MB of small blocks, as the site records of a run are, each
    // filled with a pattern of its own.
    constexpr std::size_t blocks = 2000, size = 8000;
    std::vector<std::vector<std::uint8_t>> heap(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        heap[b].resize(size);
        for (std::size_t i = 0; i < size; ++i) heap[b][i] = static_cast<std::uint8_t>(b * 31 + i * 7);
    }
    // Every block (step 1), or every odd one (step 2).
    const auto intact = [&](std::size_t step) {
        for (std::size_t b = step - 1; b < blocks; b += step)
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(static_cast<std::uint8_t>(b * 31 + i * 7), heap[b][i]) << "block " << b << ", byte " << i;
    };
    const long before = huge_kilobytes();
    const bool taken = back_heap_with_huge_pages();
    intact(1);
    // Where the kernel collapsed the heap, the process holds huge pages now.
    if (taken) {
        EXPECT_GT(huge_kilobytes(), before);
    }
    // Blocks freed and allocated again after the request.
    for (std::size_t b = 0; b < blocks; b += 2) std::vector<std::uint8_t>(size * 3, 5).swap(heap[b]);
    for (std::size_t b = 0; b < blocks; b += 2) EXPECT_EQ(5, heap[b][size * 3 - 1]);
    // A second request (the heap now listed in pieces) does no harm.
    back_heap_with_huge_pages();
    intact(2);
}

TEST(HugePages, OneLargeBlockKeepsEveryByte) {
    // One array of 24 MB, which the allocator maps apart from the heap, as
    // the frozen site records are.
    constexpr std::size_t size = std::size_t{24} << 20;
    std::vector<std::uint32_t> block(size / sizeof(std::uint32_t));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const long before = huge_kilobytes();
    const bool taken = back_with_huge_pages(block.data(), size);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(static_cast<std::uint32_t>(i * 2654435761u), block[i]) << "word " << i;
    if (taken) {
        EXPECT_GT(huge_kilobytes(), before);
    }
    // A block holding no whole 2 MB page, and an empty one, are left alone.
    std::vector<std::uint8_t> small(4096, 7);
    EXPECT_FALSE(back_with_huge_pages(small.data(), small.size()));
    EXPECT_FALSE(back_with_huge_pages(block.data(), 0));
    EXPECT_EQ(7, small[4095]);
}

TEST(HugePages, HeapGrownAfterARequestIsBackedByTheNextOne) {
    std::vector<std::vector<std::uint8_t>> first(1000, std::vector<std::uint8_t>(8000, 1));
    back_heap_with_huge_pages();
    // Another 16 MB of small blocks grows the heap past the stretch the first
    // request covered (unless earlier tests left that much free in it).
    std::vector<std::vector<std::uint8_t>> grown(2000);
    for (std::size_t b = 0; b < grown.size(); ++b) grown[b].assign(8000, static_cast<std::uint8_t>(b));
    if (back_heap_with_huge_pages()) {
        // Only the partial 2 MB pages at the ends of the heap's mappings stay
        // in small pages.
        EXPECT_LE(heap_kilobytes_in_small_pages().total(), 3 * 2048);
    }
    for (std::size_t b = 0; b < grown.size(); ++b) ASSERT_EQ(static_cast<std::uint8_t>(b), grown[b][7999]);
    EXPECT_EQ(1, first[999][7999]);
}

TEST(HugePages, AReservedHeapTakesHugePagesAsItIsFirstTouched) {
    if (!reserve_heap_in_huge_pages(std::size_t{256} << 20)) GTEST_SKIP() << "no heap of the C library to reserve, or one with room already";
    // 32 MB of small blocks, written once, with no request after them, land
    // in the part of the heap marked for huge pages: the rest gains at most
    // the partial 2 MB page before the marked part.
    const heap_small_pages before = heap_kilobytes_in_small_pages();
    std::vector<std::vector<std::uint8_t>> blocks(4000);
    for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b].assign(8000, static_cast<std::uint8_t>(b));
    EXPECT_LE(heap_kilobytes_in_small_pages().unmarked, before.unmarked + 2048);
    for (std::size_t b = 0; b < blocks.size(); ++b) ASSERT_EQ(static_cast<std::uint8_t>(b), blocks[b][7999]);
    // The marked part takes huge pages as it is first touched, where the
    // kernel has free ones at the fault; on a busy machine it may have none
    // and back the part with small pages, which says nothing of the heap.
    const long small = heap_kilobytes_in_small_pages().marked - before.marked;
    if (small > 2048) GTEST_SKIP() << "the kernel had no free huge pages: " << small << " kB of small ones";
}
