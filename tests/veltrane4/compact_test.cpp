// The compact index lists: keeping a subset of the lists in place, and
// replacing the long lists by their complements.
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
