// The compact index lists: keeping a subset of the lists in place, and
// replacing the long lists by their complements; the zero-filled large-page
// allocation.
#include "compact.hpp"

#include <gtest/gtest.h>

namespace {

index_lists make(const std::vector<std::vector<uint16_t>>& lists) {
    index_lists out;
    for (const auto& l : lists) out.append_list(l.data(), l.data() + l.size());
    return out;
}

std::vector<std::vector<uint16_t>> contents(const index_lists& l) {
    std::vector<std::vector<uint16_t>> out;
    for (std::size_t i = 0; i < l.size(); ++i) out.emplace_back(l.begin(i), l.end(i));
    return out;
}

TEST(Veltrane4IndexLists, KeepSelectsListsInTheGivenOrder) {
    const std::vector<std::vector<uint16_t>> lists = {{0, 2}, {}, {1, 2, 3}, {4}};
    const struct {
        std::vector<std::size_t> which;
        std::vector<std::vector<uint16_t>> expected;
    } cases[] = {
        {{0, 2, 3}, {{0, 2}, {1, 2, 3}, {4}}},
        {{1, 3}, {{}, {4}}},
        {{3, 0}, {{4}, {0, 2}}},  // not increasing: copied, not moved
        {{}, {}},
    };
    for (const auto& c : cases) {
        index_lists l = make(lists);
        l.keep(c.which);
        EXPECT_EQ(c.expected, contents(l));
    }
}

TEST(Veltrane4IndexLists, LongListsBecomeTheirComplements) {
    index_lists l = make({{0, 2}, {1, 2, 3}, {0, 1, 2, 3, 4}, {}, {0, 1, 4}});
    std::vector<uint8_t> flags;
    l.complement_long_lists(5, &flags);
    // Three of five is more than half; two is not.
    EXPECT_EQ((std::vector<std::vector<uint16_t>>{{0, 2}, {0, 4}, {}, {}, {2, 3}}), contents(l));
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 1, 0, 1}), flags);
}

}  // namespace

namespace {

// The dosage table's allocation: zero-filled and writable over its whole
// length whatever the length (the large-page hint covers only whole pages
// inside it), empty for no elements.
TEST(Veltrane4BigArray, ZeroFilledOnLargePages) {
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(3001), std::size_t(3) << 20}) {
        big_array<uint16_t> a;
        a.allocate_zero_on_huge_pages(n, "test table");
        ASSERT_EQ(n, a.size());
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < n; ++i) nonzero += a[i] != 0;
        EXPECT_EQ(0u, nonzero) << n;
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<uint16_t>(i);
        if (n > 0) {
            EXPECT_EQ(static_cast<uint16_t>(n - 1), a[n - 1]);
        }
    }
}

}  // namespace
