// The memory-saving modes change how a "-phase" run keeps its work, never
// what it writes: on a fixed seed, "-mem_save" (checkpointed forward sweeps
// and the stored samples in temporary files), each of its two halves alone,
// and a user's "-mem_save_str" prefix give the imputed genotypes, the phased
// haplotypes and their certainties byte for byte as the run without them, and
// leave no temporary directory or file behind. The study is a small cut of
// the example's simulated data: 12 study individuals, 40 reference
// haplotypes, some 300 reference and 100 typed sites.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "input_edits.hpp"

namespace {

using strings = std::vector<std::string>;

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

// Every line of `text` cut to its first `lead` fields and the `keep` after
// them.
std::string first_columns(const std::string& text, std::size_t lead, std::size_t keep) {
    std::string out;
    for (const auto& fields : edits::rows_of(text)) {
        for (std::size_t f = 0; f < lead + keep && f < fields.size(); ++f) out += (f ? " " : "") + fields[f];
        out += "\n";
    }
    return out;
}

// The names in directory `path` that start with `stem`.
strings entries_starting(const std::string& path, const std::string& stem) {
    strings found;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name).compare(0, stem.size(), stem) == 0) found.emplace_back(e->d_name);
        closedir(d);
    }
    return found;
}

constexpr std::size_t n_study = 12, n_ref_haps = 40;

}  // namespace

TEST(MemSavePhasing, SameFilesAsWithoutItAndNothingLeftBehind) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("study.gen"), first_columns(e2e::read_file(example + "sim_study.gen"), 5, 3 * n_study));
    e2e::write_file(dir.file("study.sample"), edits::head(e2e::read_file(example + "sim_study.sample"), 2 + n_study));
    // Known phase at every other typed site: the individuals are updated
    // over ordered pairs.
    std::string known;
    const auto typed = edits::lines(first_columns(e2e::read_file(example + "sim_study_typed.haps"), 5, 2 * n_study));
    for (std::size_t k = 0; k < typed.size(); k += 2) known += typed[k] + "\n";
    e2e::write_file(dir.file("known.haps"), known);
    e2e::write_file(dir.file("ref.hap"), first_columns(e2e::read_file(example + "sim_ref.hap.gz"), 0, n_ref_haps));
    const strings inputs{"-g", dir.file("study.gen"), "-sample_g", dir.file("study.sample"), "-h", dir.file("ref.hap"),
                         "-l", example + "sim_ref.legend", "-m", example + "sim.map", "-int", "1000000", "1300000",
                         "-buffer", "20", "-iter", "6", "-burnin", "2", "-k", "16", "-k_hap", "16", "-seed", "5",
                         "-phase"};
    // A name of this test's own: the run's memory-saving directory is made
    // in /tmp from the output name.
    const std::string stem = "v2memsave" + std::to_string(getpid());
    const std::string deleting = "\n-deleting temporary files used to reduce memory requirements\n";

    struct row {
        const char* name;
        strings phasing;                // options of both runs
        std::vector<strings> savings;   // each compared with the run without memory saving
    };
    const std::vector<row> rows{
        {"individuals of unknown phase",
         {},
         {{"-mem_save"}, {"-mem_save_1"}, {"-mem_save_2"}, {"-mem_save_str", dir.file("mine")}}},
        {"orientation by the samples (-mc_vazuri)", {"-mc_vazuri"}, {{"-mem_save"}}},
        {"phase known at half of the typed sites", {"-known_haps_g", dir.file("known.haps")}, {{"-mem_save"}}},
    };
    int n = 0;
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        const std::string plain = stem + "_" + std::to_string(++n);
        strings argv{PROGRAM_PATH};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        argv.insert(argv.end(), c.phasing.begin(), c.phasing.end());
        strings first = argv;
        first.insert(first.end(), {"-o", dir.file(plain)});
        const e2e::Result without = e2e::run(first);
        ASSERT_EQ(0, without.status) << without.out;
        const std::string gen = e2e::read_file(dir.file(plain));
        const std::string haps = e2e::read_file(dir.file(plain + "_haps"));
        ASSERT_GT(std::count(gen.begin(), gen.end(), '\n'), 250);
        ASSERT_GT(std::count(haps.begin(), haps.end(), '\n'), 80);
        const bool certainties = e2e::file_exists(dir.file(plain + "_haps_confidence"));

        for (const strings& saving : c.savings) {
            SCOPED_TRACE(saving.front());
            const std::string name = stem + "_" + std::to_string(++n);
            strings again = argv;
            again.insert(again.end(), saving.begin(), saving.end());
            again.insert(again.end(), {"-o", dir.file(name)});
            const e2e::Result with = e2e::run(again);
            ASSERT_EQ(0, with.status) << with.out;
            // Every mode but "-mem_save_1" alone keeps the samples in files.
            EXPECT_EQ(saving.front() != "-mem_save_1", with.out.find(deleting) != std::string::npos);
            EXPECT_TRUE(e2e::same_text(gen, e2e::read_file(dir.file(name))));
            EXPECT_TRUE(e2e::same_text(haps, e2e::read_file(dir.file(name + "_haps"))));
            EXPECT_EQ(certainties, e2e::file_exists(dir.file(name + "_haps_confidence")));
            if (certainties) {
                EXPECT_TRUE(e2e::same_text(e2e::read_file(dir.file(plain + "_haps_confidence")),
                                           e2e::read_file(dir.file(name + "_haps_confidence"))));
            }
            EXPECT_EQ(strings{}, entries_starting("/tmp", name + "_tmp_files"));
            EXPECT_EQ(strings{}, entries_starting(dir.path(), "mine_tmpsamp"));
        }
    }
}
