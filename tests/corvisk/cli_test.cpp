// The program's entry, option parsing, banner, help and log file.
#include "corvisk_test_util.hpp"
#include "e2e.hpp"

#include <dirent.h>


namespace {

const std::string ERROR_PREFIX = "ERROR: ";

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

}  // namespace

// Help ends with status 0; an option the library rejects is one line and
// status 1 (the run failed). Neither writes a log.
TEST(cli, HelpEndsWithStatusZeroParseErrorsWithOneAndNeitherWritesALog) {
    e2e::TempDir dir;
    std::vector<e2e::Case> cases = {
        {"help", {"--help"}, 0, {"\n", "  * Version : v3.r100\n", "Basic options:", "Subsetting options",
                                  "Input files options", "MCMC options", "Model options", "Output file options",
                                  "  -T [ --thread ] arg (=1)", "--input-thr arg (=0.9)", "-W [ --window ] arg (=2)",
                                  "-c [ --cluster_burn ] arg (=1)"}},
        {"help_with_bad_values", {"-H", "--thread", "0", "-L", "{dir}/never"}, 0, {"  * Version : v3.r100"}, {}, {}, {},
         {"{dir}/never.log"}},
        {"unknown_option", {"--foo"}, 1, {}, {}, std::string("Phaser mode : unrecognised option '--foo'\n")},
        {"unknown_with_help", {"--help", "--foo"}, 1, {}, {}, std::string("Phaser mode : unrecognised option '--foo'\n")},
        {"bad_value", {"--seed", "abc"}, 1, {}, {},
         std::string("Phaser mode : the argument ('abc') for option '--seed' is invalid\n")},
        // A word that is neither an option nor an option's value, wherever it
        // stands; help does not excuse it.
        {"stray_word_first", {"stray", "-B", "s", "-M", "m", "-O", "out"}, 1, {}, {},
         std::string("Phaser mode : unexpected word 'stray': it is neither an option nor an option's value\n")},
        {"stray_words_after_a_value", {"-B", "s", "-M", "m", "x", "y", "-O", "out"}, 1, {}, {},
         std::string("Phaser mode : unexpected words 'x', 'y': they are neither options nor options' values\n")},
        {"stray_word_with_help", {"--help", "stray"}, 1, {}, {},
         std::string("Phaser mode : unexpected word 'stray': it is neither an option nor an option's value\n")},
        {"shared_alias", {"-c", "3"}, 1, {}, {},
         std::string("Phaser mode : option '-c' is ambiguous and matches '--cluster_burn', '--cluster_main', and "
                     "'--cluster_prune'\n")},
    };
    for (auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// The seed's help says when a seed reproduces a run (the help wraps its
// descriptions, so the words are compared with their spacing collapsed).
TEST(cli, TheSeedHelpSaysOnlyOneThreadRepeatsARun) {
    e2e::Result r = e2e::run({PROGRAM_PATH, "--help"});
    ASSERT_EQ(0, r.status);
    std::string words;
    for (char ch : r.out) {
        const bool blank = ch == ' ' || ch == '\n';
        if (!blank) words += ch;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    EXPECT_TRUE(e2e::contains(words, "Seed of the random number generator. With one thread, a seed repeats a run "
                                     "exactly; with several, the threads share the generator in the order they ask, "
                                     "so runs differ."));
}

TEST(cli, ErrorsGoToTheConsoleAndTheLogWithStatusOne) {
    e2e::TempDir dir;
    std::vector<e2e::Case> cases = {
        {"thread_zero", {"-L", "run", "--thread", "0"}, 1, {ERROR_PREFIX + "You must use at least 1 thread\n"}, {}, {},
         {{"{dir}/run.log", "Mode    : Phaser\nOptions : -L run --thread 0\nERROR: You must use at least 1 thread\n"}}},
        {"log_extension_kept", {"-L", "kept.log", "--seed", "-1"}, 1,
         {ERROR_PREFIX + "Random number generator needs a positive seed value\n"}, {}, {},
         {{"{dir}/kept.log", "Mode    : Phaser\nOptions : -L kept.log --seed -1\n"
                             "ERROR: Random number generator needs a positive seed value\n"}}},
        {"log_other_extension", {"-L", "run.LOG", "-T", "-3"}, 1, {}, {}, {},
         {{"{dir}/run.LOG.log", "Mode    : Phaser\nOptions : -L run.LOG -T -3\nERROR: You must use at least 1 thread\n"}}},
        {"window_equal", {"-L", "w", "--input-from", "5", "--input-to", "5"}, 1,
         {ERROR_PREFIX + "The input window coordinates are incorrect (must have --input-from >= 0 & --input-to > 0 & "
                         "--input-from < input-to\n"}},
        {"window_to_zero", {"-L", "w", "--input-to", "0"}, 1, {"The input window coordinates are incorrect"}},
        {"no_map", {"-L", "r"}, 1,
         {ERROR_PREFIX + "You did not specify a genetic map! --input-map (-M) is required\n"}},
        {"missing_list", {"-L", "r", "-M", "m", "--include-ind", "none.txt"}, 1,
         {ERROR_PREFIX + "[none.txt] is impossible to open, check file existence or reading permissions\n"}},
        // What stands in the way of the log, once, as an error (there is no
        // log to hold it).
        {"unwritable_log", {"-L", "{dir}/no/such/run"}, 1, {}, {},
         "\ncorvisk -- haplotype estimation from unphased genotypes\n"
         "  * Method  : MCMC over genotype graphs with a windowed copying model\n"
         "  * Input   : PLINK BED/BIM/FAM or GEN/SAMPLE, genetic map, reference haplotypes\n"
         "  * Output  : HAPS/SAMPLE haplotypes and a run log\n"
         "  * Version : v3.r100\n" +
             ERROR_PREFIX +
             "The log file [{dir}/no/such/run.log] cannot be created: the directory [{dir}/no/such] does not exist, "
             "choose another log file name\n"},
    };
    // Standard error stays empty: every message goes through the console.
    for (auto& c : cases) EXPECT_EQ("", e2e::check(PROGRAM_PATH, c, dir).err) << c.name;
}

TEST(cli, TheDefaultLogNameIsDatedAndUnique) {
    e2e::TempDir dir;
    for (int run = 0; run < 2; run++) {
        e2e::Result r = e2e::run({PROGRAM_PATH}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_TRUE(e2e::contains(r.out, "You did not specify a genetic map!"));
    }
    std::vector<std::string> names = files_in(dir.path());
    ASSERT_EQ(2u, names.size());
    EXPECT_NE(names[0], names[1]);
    // The date (D: a digit) and a random UUID (x: a lower-case hex digit, y:
    // one of 8, 9, a, b); every other character stands for itself.
    const std::string pattern = "corvisk_DDDDDDDD_DDhDDmDDs_xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx.log";
    const auto fits = [&pattern](const std::string& name) {
        if (name.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i], p = pattern[i];
            const bool digit = c >= '0' && c <= '9', hex = digit || (c >= 'a' && c <= 'f');
            if (p == 'D' ? !digit : p == 'x' ? !hex : p == 'y' ? std::string("89ab").find(c) == std::string::npos
                                                                : c != p)
                return false;
        }
        return true;
    };
    for (auto& name : names) EXPECT_TRUE(fits(name)) << name;
}
