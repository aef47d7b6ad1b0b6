/*
 * Writes haplotypes to a plain and to a gzip-named file and reads them back in the same order,
 * covering an empty record and a read at the end of the data.
 */
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "graph_fixtures.h"
#include "objects/chaplotype.h"
#include "utils/ifile.h"
#include "utils/ofile.h"

using graph_fixtures::hap;

namespace {

TEST(chaplotype, WriteThenReadRestoresEveryByte) {
    e2e::TempDir dir;
    for (std::string name : {"h.bin", "h.bin.gz"}) {
        const std::string path = dir.path() + "/" + name;
        chaplotype a = hap("1011001110101");
        chaplotype empty;
        {
            ofile out(path, true);
            a.write(out);
            empty.write(out);
            out.close();
        }
        ifile in(path, true);
        // The targets start with other sizes, so a read has to replace both the length and the
        // bytes.
        chaplotype b(3), c(5);
        EXPECT_TRUE(b.read(in)) << name;
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_TRUE(c.read(in));
        EXPECT_EQ(0u, c.size());
        EXPECT_TRUE(c.bytes.empty());
        chaplotype d = hap("11");
        EXPECT_FALSE(d.read(in));  // end of file: unchanged
        EXPECT_EQ("11", d.toString());
        in.close();
    }
}

}  // namespace
