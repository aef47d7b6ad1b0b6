// The result tables of a site: every entry reached through the row views is
// its own, a column's entries lie side by side (the storing code adds to
// them through column()), and assign() starts a table afresh.
#include <gtest/gtest.h>

#include <set>

#include "site_rows.h"

namespace {

// A table whose entry (r, c) holds 100 r + c, written through the row views.
template <class T>
site_rows<T> numbered(std::size_t rows, std::size_t cols) {
    site_rows<T> t;
    t.assign(rows, cols, T(-1));
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) t[r][c] = static_cast<T>(100 * r + c);
    return t;
}

}  // namespace

TEST(SiteRows, EveryEntryIsItsOwnAndAColumnIsContiguous) {
    struct shape {
        std::size_t rows, cols;
    };
    for (const shape& s : {shape{2, 1}, shape{2, 5}, shape{3, 4}, shape{1, 3}}) {
        const site_rows<double> t = numbered<double>(s.rows, s.cols);
        const std::string name = std::to_string(s.rows) + "x" + std::to_string(s.cols);
        ASSERT_EQ(s.rows, t.size()) << name;
        ASSERT_EQ(s.cols, t.cols()) << name;
        std::set<double> seen;
        for (std::size_t r = 0; r < s.rows; ++r) {
            EXPECT_EQ(s.cols, t[r].size()) << name;
            for (std::size_t c = 0; c < s.cols; ++c) {
                EXPECT_EQ(static_cast<double>(100 * r + c), t[r][c]) << name << " (" << r << ", " << c << ")";
                EXPECT_EQ(static_cast<double>(100 * r + c), t.column(c)[r]) << name << " (" << r << ", " << c << ")";
                seen.insert(t[r][c]);
            }
        }
        EXPECT_EQ(s.rows * s.cols, seen.size()) << name;
        EXPECT_EQ(s.rows * s.cols, t.values().size()) << name;
    }
}

TEST(SiteRows, WritesThroughAColumnReachTheRows) {
    site_rows<int> t = numbered<int>(2, 3);
    t.column(1)[0] += 7;
    t.column(1)[1] += 9;
    EXPECT_EQ(8, t[0][1]);
    EXPECT_EQ(110, t[1][1]);
    for (std::size_t c : {0u, 2u}) {
        EXPECT_EQ(static_cast<int>(c), t[0][c]);
        EXPECT_EQ(static_cast<int>(100 + c), t[1][c]);
    }
}

TEST(SiteRows, AssignAndClearStartAfresh) {
    site_rows<double> t = numbered<double>(2, 4);
    t.assign(3, 2, 0.5);
    EXPECT_EQ(3u, t.size());
    EXPECT_EQ(2u, t.cols());
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(0.5, t[r][c]);
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(0u, t.cols());
    EXPECT_EQ(0u, t.capacity());
}
