// Temporary sample files of the memory-saving phasing: the file of a stored
// iteration, its reading back one individual at a time, the errors of the
// reader, the names built from "-o" or "-mem_save_str", and the removal of
// everything at the end of a run, a failing one included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "reading_run.hpp"
#include "setup_fixture.hpp"

namespace {

using alleles = std::vector<std::uint8_t>;

// lstat looks at the name itself, so a symbolic link with a missing target still counts as
// existing. Any failure of the call reads as absent.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A name no other test or run uses.
std::string unique_name(const std::string& stem) {
    // The process id keeps concurrent runs apart and the counter keeps calls within one process
    // apart: in process 812 a first call with "v2tmp" gives "v2tmp812_1".
    static int counter = 0;
    return stem + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// A run object with an interval of [1000, 2000] in a region of [0, 3000],
// stored iterations 1 and 4, and the temporary files at {dir}/x.
struct tmp_run {
    tmp_run() {
        run.summary_log.open(dir.file("log"));
        run.warnings_log.open(dir.file("warnings"));
        run.params.mem_save_str = dir.file("x");
        run.type_bound = 3;
        run.interval_start = 1000;
        run.interval_end = 2000;
        run.region_start = 0;
        run.region_end = 3000;
        // A position in this list is the slot of phase_samples that the iteration is read into:
        // iteration 4 goes to slot 1.
        run.stored_iterations = {1, 4};
    }
    // Adds a site whose names derive from its position and returns a reference to the stored
    // element, so that a caller can set its haplotypes in the same statement.
    snp& add(long position, int type, int rows) {
        snp s;
        s.type = s.hap_type = type;
        s.snp_id = "s" + std::to_string(position);
        s.rs_id = "rs" + std::to_string(position);
        s.p2_a0 = "A";
        s.p2_a1 = "G";
        s.haps.assign(3, {});
        // One individual, its haplotype rows, two stored iterations. The reader fills one
        // individual at a time, so the first index stays 0 whichever individual was asked for.
        s.phase_samples.resize(1, rows, 2);
        return run.snps.emplace(position, std::move(s))->second;
    }
    // File names count iterations from 1: iteration 1 has its file at x_tmpsamp_iter2.gz,
    // iteration 4 at x_tmpsamp_iter5.gz.
    std::string file(int iter) const { return dir.file("x_tmpsamp_iter" + std::to_string(iter + 1) + ".gz"); }
    // What a step prints; its exit status (-1 when it returns) in `status`.
    std::string call(const std::function<void()>& step) { return setup_fixture::printed(step, status); }

    // Declared ahead of run because members are destroyed in reverse order: the run object, with
    // its open logs, goes while the directory is still there.
    e2e::TempDir dir;
    data run;
    int status = -1;
};

}  // namespace

// Each case writes two iterations, compares the first file as text, then has each individual read
// back. The second file is checked only through that reading.
TEST(TmpSampleFiles, WrittenFilesReadBackOneIndividualAtATime) {
    struct row {
        const char* name;
        std::function<void(data&)> layout;  // panel shape and options
        int rows;                           // sample rows per site
        std::vector<std::pair<long, int>> sites;  // position, type
        // Per iteration (1, then 4) and site, the study haplotype rows.
        std::vector<std::vector<alleles>> haps;
        std::string first_file;  // the file of iteration 1, exactly
        // Per individual: its rows (one or two) as they must come back.
        std::vector<std::vector<std::size_t>> rows_of;
        std::vector<long> read_back;  // positions the files hold
    };
    // How the first case sorts its sites: 900 and 2500 lie outside the interval, 1500 has type 3
    // and 1800 type 0, so 1200 and 2000 remain. The site at 2000 shows that the interval includes
    // its end.
    const std::vector<row> rows{
        {"diploid individuals; sites outside the interval or of other types are left out",
         [](data& r) { r.n_inds_panel2 = 2; }, 2,
         {{900, 2}, {1200, 2}, {1500, 3}, {1800, 0}, {2000, 2}, {2500, 2}},
         {{{1, 1, 1, 1}, {0, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}},
          {{0, 0, 0, 0}, {1, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
         "s1200 rs1200 1200 A G 0 1 1 0\ns2000 rs2000 2000 A G 1 0 0 1\n",
         {{0, 1}, {2, 3}},
         {1200, 2000}},
        {"-haploid_g: one allele per individual",
         [](data& r) {
             r.n_inds_panel2 = 3;
             r.params.haploid_g = true;
         },
         1, {{1200, 2}}, {{{0, 1, 1}}, {{1, 0, 1}}}, "s1200 rs1200 1200 A G 0 1 1\n", {{0}, {1}, {2}}, {1200}},
        {"chromosome X: a male's allele and a dash",
         [](data& r) {
             r.n_inds_panel2 = 3;
             r.chrx_haploid_males = true;
             r.sex = {{}, {2, 1, 2}};
             // The first haplotype row of each individual. The middle one, a male, has a single
             // row, so the three own rows 0-1, 2 and 3-4. The five alleles 0 1 1 1 0 are written
             // as "0 1 1 - 1 0", the dash standing where his second allele would be.
             r.hap_index = {{}, {0, 2, 3}};
         },
         2, {{1200, 2}, {1400, 2}}, {{{0, 1, 1, 1, 0}, {1, 1, 0, 0, 1}}, {{1, 0, 0, 0, 1}, {0, 0, 1, 1, 1}}},
         "s1200 rs1200 1200 A G 0 1 1 - 1 0\ns1400 rs1400 1400 A G 1 1 0 - 0 1\n", {{0, 1}, {2}, {3, 4}},
         {1200, 1400}},
        {"-mc_vazuri: the sites of types 0 and 1 as well, never the type bound",
         [](data& r) {
             r.n_inds_panel2 = 1;
             r.params.mc_vazuri = true;
         },
         2, {{1100, 0}, {1200, 1}, {1300, 2}, {1400, 3}},
         {{{0, 1}, {1, 0}, {1, 1}, {0, 0}}, {{1, 1}, {0, 0}, {0, 1}, {1, 1}}},
         "s1100 rs1100 1100 A G 0 1\ns1200 rs1200 1200 A G 1 0\ns1300 rs1300 1300 A G 1 1\n", {{0, 1}},
         {1100, 1200, 1300}},
        {"-include_buffer_in_output: the buffer's sites too",
         [](data& r) {
             r.n_inds_panel2 = 1;
             // 900 and 2500 are outside the interval but inside the region of 0 to 3000, so they
             // are written; 3100 is past the region and is not.
             r.params.include_buffer_in_output = true;
         },
         2, {{900, 2}, {2500, 2}, {3100, 2}}, {{{0, 1}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}}},
         "s900 rs900 900 A G 0 1\ns2500 rs2500 2500 A G 1 0\n", {{0, 1}}, {900, 2500}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        tmp_run t;
        c.layout(t.run);
        for (const auto& [position, type] : c.sites) t.add(position, type, c.rows);
        const int iters[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            std::size_t x = 0;
            // A case lists its haplotypes in the order in which run.snps is walked, by ascending
            // position. The second pass overwrites the alleles of the first, so iteration 1 can
            // then come back only from its file.
            for (auto& [position, s] : t.run.snps) s.haps[2] = c.haps[static_cast<std::size_t>(k)][x++];
            t.call([&] { t.run.output_current_haps_to_tmp(iters[k]); });
            ASSERT_EQ(-1, t.status);
        }
        EXPECT_TRUE(e2e::same_text(c.first_file, e2e::read_file(t.file(1))));
        // Every individual in turn, as the phasing asks for them.
        for (std::size_t i = 0; i < c.rows_of.size(); ++i) {
            t.call([&] { t.run.read_current_haps_from_tmp(static_cast<int>(i)); });
            ASSERT_EQ(-1, t.status);
            std::size_t x = 0;
            for (const auto& [position, s] : t.run.snps) {
                // Counted before the skip below, so that site still points at the right entry of
                // the case's haplotypes after a site the files leave out.
                const std::size_t site = x++;
                if (std::find(c.read_back.begin(), c.read_back.end(), position) == c.read_back.end()) continue;
                for (std::size_t k = 0; k < 2; ++k)
                    for (std::size_t h = 0; h < c.rows_of[i].size(); ++h)
                        EXPECT_EQ(c.haps[k][site][c.rows_of[i][h]] != 0, s.phase_samples.get(0, static_cast<int>(h), k))
                            << "individual " << i << " at " << position << ", iteration " << k << ", haplotype " << h;
            }
        }
    }
}

TEST(TmpSampleFiles, ManyIndividualsAndSitesComeBackExactly) {
    // Enough individuals that the copy by individual spans several bytes per
    // record and odd site counts; alleles from a fixed pseudo-random rule.
    tmp_run t;
    const int n = 37, sites = 29;
    t.run.n_inds_panel2 = n;
    // The gaps keep iteration number and slot apart: iteration 9 is slot 4, so using the number as
    // an index would show up as wrong alleles.
    t.run.stored_iterations = {0, 2, 3, 7, 9};
    // The unsigned factor makes the product wrap modulo 2^32, and bit 13 of it is the allele. For
    // iteration slot 0 and site 0, rows 0, 1 and 2 give 0, 0 and 1.
    auto allele = [](int k, int site, int row) { return ((k * 131 + site * 17 + row * 7) * 2654435761u >> 13) & 1u; };
    // Positions run from 1000 to 1840, all inside the interval. add() makes room for two
    // iterations only, hence the resizing for five.
    for (int x = 0; x < sites; ++x) t.add(1000 + 30 * x, 2, 2).phase_samples.resize(1, 2, 5);
    for (int k = 0; k < 5; ++k) {
        int x = 0;
        for (auto& [position, s] : t.run.snps) {
            s.haps[2].resize(2 * n);
            for (int row = 0; row < 2 * n; ++row) s.haps[2][static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(allele(k, x, row));
            ++x;
        }
        t.call([&] { t.run.output_current_haps_to_tmp(t.run.stored_iterations[static_cast<std::size_t>(k)]); });
        ASSERT_EQ(-1, t.status);
    }
    // Mismatches are counted and checked once, since a separate expectation for each of the 37 *
    // 29 * 5 * 2 = 10730 alleles would flood the output on a failure.
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
        t.call([&] { t.run.read_current_haps_from_tmp(i); });
        ASSERT_EQ(-1, t.status);
        int x = 0;
        for (const auto& [position, s] : t.run.snps) {
            for (int k = 0; k < 5; ++k)
                for (int h = 0; h < 2; ++h)
                    wrong += s.phase_samples.get(0, h, static_cast<std::size_t>(k)) != (allele(k, x, 2 * i + h) != 0);
            ++x;
        }
    }
    EXPECT_EQ(0, wrong);
}

// Each case starts from a good file of iteration 1 with sites 1200 and 1500, spoils something,
// then takes a step that must end the program with status 1 and exactly the given message.
TEST(TmpSampleFiles, ReaderAndWriterErrors) {
    struct row {
        const char* name;
        std::function<void(tmp_run&)> spoil;
        std::function<void(tmp_run&)> step;
        std::string message;  // {file} = the file of iteration 1
    };
    auto read = [](tmp_run& t) { t.run.read_current_haps_from_tmp(0); };
    const std::vector<row> rows{
        {"a line with the alleles swapped",
         [](tmp_run& t) { std::swap(t.run.snps.find(1200)->second.p2_a0, t.run.snps.find(1200)->second.p2_a1); }, read,
         "\nERROR: Incompatibility found between stored information and Panel 2 tmp sampled haplotypes file [{file}]. "
         "See below for details, and please contact the authors for assistance.\n\n"
         "DETAILS: |1200| |G| |A| != |1200| |A| |G|\n\n"},
        {"a file cut short",
         [](tmp_run& t) { e2e::write_file(t.file(1), e2e::gzip_bytes("s1200 rs1200 1200 A G 0 1\n")); }, read,
         "\nERROR: Incompatibility found between stored information and Panel 2 tmp sampled haplotypes file [{file}]. "
         "See below for details, and please contact the authors for assistance.\n\n"
         "DETAILS: |1500| |A| |G| != || || ||\n\n"},
        {"a line short of alleles",
         [](tmp_run& t) {
             // One individual needs two alleles on a line and the second line has one. Position
             // and alleles of the site do match, which is why both sides of DETAILS read the same.
             e2e::write_file(t.file(1), e2e::gzip_bytes("s1200 rs1200 1200 A G 0 1\ns1500 rs1500 1500 A G 0\n"));
         },
         read,
         "\nERROR: Incompatibility found between stored information and Panel 2 tmp sampled haplotypes file [{file}]. "
         "See below for details, and please contact the authors for assistance.\n\n"
         "DETAILS: |1500| |A| |G| != |1500| |A| |G|\n\n"},
        {"a file deleted before the phasing", [](tmp_run& t) { unlink(t.file(1).c_str()); }, read,
         "\nERROR: The Panel 2 tmp sampled haplotypes file [{file}] could not be opened.\n\n"},
        {"a file that is there already", [](tmp_run&) {}, [](tmp_run& t) { t.run.output_current_haps_to_tmp(1); },
         "\nERROR: Could not create the temporary sampled haplotypes file [{file}]: File exists.\n\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        tmp_run t;
        t.run.n_inds_panel2 = 1;
        // Only iteration 1 is written here; with the default list the reader would also want a
        // file for iteration 4.
        t.run.stored_iterations = {1};
        t.add(1200, 2, 2).haps[2] = {0, 1};
        t.add(1500, 2, 2).haps[2] = {1, 1};
        t.call([&] { t.run.output_current_haps_to_tmp(1); });
        ASSERT_EQ(-1, t.status);
        c.spoil(t);
        const std::string out = t.call([&] { c.step(t); });
        EXPECT_EQ(1, t.status);
        EXPECT_TRUE(e2e::same_text(e2e::substitute(c.message, {{"file", t.file(1)}}), out));
    }
}

TEST(TmpSampleFiles, NamesFromTheOutputNameOrThePrefix) {
    const std::string stem = unique_name("v2tmp");
    std::string made;
    {
        // The directory name takes only the last part of "-o", without its ".gz": {dir}/NAME.gz
        // leads to /tmp/NAME_tmp_files.
        reading_run r({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-phase", "-mem_save", "-o",
                       "{dir}/" + stem + ".gz"},
                      {{"s.gen", "s1 rs1 1200 A G 0 1 0\n"},
                       {"m.txt", "position rate cM\n1000 1 0.5\n9000000 1 5.5\n"}});
        ASSERT_FALSE(r.ended) << r.out;
        // Copied out because the run object is gone after this block, when the removal of the
        // directory is checked.
        made = r.run.mem_save_dir;
        // The wanted name, or a fresh one beside it when that is taken.
        EXPECT_EQ(0u, made.find("/tmp/" + stem + "_tmp_files")) << made;
        EXPECT_EQ('/', made.back());
        EXPECT_EQ(made + "sampled_haps", r.run.params.mem_save_str);
        EXPECT_EQ(made + "sampled_haps_tmpsamp_iter25.gz", r.run.tmp_sample_file(24));
        struct stat st;
        ASSERT_EQ(0, stat(made.c_str(), &st));
        // The mask drops the file type bits; what is left must give access to the owner alone.
        EXPECT_EQ(0700u, st.st_mode & 0777u);
    }
    // The run object takes its directory with it.
    EXPECT_FALSE(exists(made));

    reading_run user({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-phase", "-mem_save_str",
                      "{dir}/x"},
                     {{"s.gen", "s1 rs1 1200 A G 0 1 0\n"},
                      {"m.txt", "position rate cM\n1000 1 0.5\n9000000 1 5.5\n"}});
    ASSERT_FALSE(user.ended) << user.out;
    EXPECT_EQ("", user.run.mem_save_dir);
    EXPECT_EQ(user.file("x_tmpsamp_iter1.gz"), user.run.tmp_sample_file(0));
}

// Three situations for the same removal call: a directory made for the run, such a directory with
// a foreign file in it, and a prefix without a directory of its own.
TEST(TmpSampleFiles, RemovalAtTheEnd) {
    const std::string deleting = "\n-deleting temporary files used to reduce memory requirements\n";
    // The run's own directory: its files and the directory go.
    {
        tmp_run t;
        t.run.n_inds_panel2 = 1;
        t.add(1200, 2, 2).haps[2] = {0, 1};
        // The trailing slash matters, as the file prefix is appended to this string directly.
        const std::string own = t.dir.file("own/");
        ASSERT_EQ(0, mkdir(own.c_str(), 0700));
        t.run.mem_save_dir = own;
        t.run.params.mem_save_str = own + "sampled_haps";
        t.call([&] {
            t.run.output_current_haps_to_tmp(1);
            t.run.output_current_haps_to_tmp(4);
            // Reading comes before the removal so that anything it leaves in the directory has to
            // go as well; a directory can be removed only when empty.
            t.run.read_current_haps_from_tmp(0);
        });
        ASSERT_EQ(-1, t.status);
        EXPECT_EQ(deleting, t.call([&] { t.run.remove_tmp_sampled_haps(); }));
        EXPECT_FALSE(exists(own));
        EXPECT_EQ(0, t.run.n_warnings);
    }
    // Something else in the directory: it stays, with a warning.
    {
        tmp_run t;
        const std::string own = t.dir.file("own/");
        ASSERT_EQ(0, mkdir(own.c_str(), 0700));
        e2e::write_file(own + "other", "x");
        t.run.mem_save_dir = own;
        t.call([&] { t.run.remove_tmp_sampled_haps(); });
        EXPECT_EQ(1, t.run.n_warnings);
        // Closing flushes the stream, so the file holds the whole warning before it is read.
        t.run.warnings_log.close();
        // No file of iterations 1 and 4 was written, yet the directory's line is the whole log:
        // missing files are not reported when the directory is the run's own.
        EXPECT_EQ("WARNING: The temporary sampled haplotypes directory could not be deleted: [" + own + "]\n",
                  e2e::read_file(t.dir.file("warnings")));
        EXPECT_TRUE(exists(own + "other"));
    }
    // A user's prefix: each file of a stored iteration; a missing one is
    // reported.
    {
        tmp_run t;
        t.run.n_inds_panel2 = 1;
        t.add(1200, 2, 2).haps[2] = {0, 1};
        // Iteration 4 is stored according to the list but never written, which gives the removal
        // one file to delete and one to report.
        t.call([&] { t.run.output_current_haps_to_tmp(1); });
        EXPECT_EQ(deleting, t.call([&] { t.run.remove_tmp_sampled_haps(); }));
        EXPECT_FALSE(exists(t.file(1)));
        t.run.warnings_log.close();
        EXPECT_EQ("WARNING: Could not find the following temporary sampled haplotypes file for automatic deletion: [" +
                      t.file(4) + "]\n",
                  e2e::read_file(t.dir.file("warnings")));
    }
}

TEST(TmpSampleFiles, NothingIsLeftAfterARunOrAFailingRun) {
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    e2e::TempDir dir;
    // Without burn-in the three iterations all count as sampling ones, so temporary files are due
    // from the first iteration on.
    const std::vector<std::string> inputs{"-g", data + "sim_study.gen", "-h", data + "sim_ref.hap.gz", "-l",
                                          data + "sim_ref.legend", "-m", data + "sim.map", "-int", "1000000",
                                          "1060000", "-buffer", "10", "-iter", "3", "-burnin", "0", "-k", "8",
                                          "-k_hap", "8", "-seed", "3", "-phase"};
    struct row {
        const char* name;
        std::vector<std::string> extra;
        int status;
        std::string shown;  // a line of standard output
    };
    // The run's own directory is made in /tmp, outside the test's directory, so its name must not
    // meet that of another run.
    const std::string stem = unique_name("v2left");
    const std::vector<row> rows{
        {"the run's own directory", {"-mem_save", "-o", dir.file(stem)}, 0, "Have a nice day!"},
        {"a user's prefix", {"-mem_save_str", dir.file("mine"), "-o", dir.file("b")}, 0, "Have a nice day!"},
        // The hap-sample file of the second iteration cannot be written (a
        // link into a directory that does not exist, which the start-up
        // checks of the names cannot see): the run ends after the temporary
        // file of the first.
        {"a run failing in the MCMC", {"-mem_save", "-o", dir.file(stem), "-hap_samp_out_g", dir.file("h")}, 1,
         "ERROR: Could not open the file [" + dir.file("h") + "_hapsamp2.gz] for writing."},
        {"a run failing while reading",
         {"-mem_save_str", dir.file("mine"), "-o", dir.file("c"), "-sample_g", dir.file("missing.sample")}, 1,
         "ERROR: The -sample_g file you specified [" + dir.file("missing.sample") + "] does not exist."},
    };
    ASSERT_EQ(0, symlink(dir.file("gone/h").c_str(), dir.file("h_hapsamp2.gz").c_str()));
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{PROGRAM_PATH};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const e2e::Result r = e2e::run(argv);
        EXPECT_EQ(c.status, r.status) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, c.shown));
        EXPECT_FALSE(exists("/tmp/" + stem + "_tmp_files"));
        // Both places are checked after each case, whichever option it used. The numbers 1 to 3
        // follow from "-iter 3".
        for (int k = 1; k <= 3; ++k) EXPECT_FALSE(exists(dir.file("mine_tmpsamp_iter" + std::to_string(k) + ".gz")));
    }
}
