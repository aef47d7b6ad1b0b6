// Command line, start-up checks, banner and model settings, end to end.
#include "fixture.hpp"

namespace {

using e2e::Case;

// A valid run: 4 reference haplotypes, typed sites at 1000 and 3000, a
// reference-only site at 2000, 2 study haplotypes.
void write_small_inputs(const e2e::TempDir& dir) {
    v4test::panel ref;
    ref.add(1000, "A", "G", "0 1 0 1");
    ref.add(2000, "C", "T", "0 0 1 1");
    ref.add(3000, "A", "C", "1 1 0 0");
    std::string study = v4test::study_line("s1", 1000, "A", "G", "0 1") + v4test::study_line("s3", 3000, "A", "C", "1 0");
    v4test::write_inputs(dir, ref, study);
}

const std::vector<std::string> kFiles = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt"};

std::vector<std::string> with_files(std::vector<std::string> args) {
    args.insert(args.begin(), kFiles.begin(), kFiles.end());
    return args;
}

}  // namespace

TEST(Veltrane4Options, RequiredOptionsAndMissingFiles) {
    const std::string missing_tail = "] does not exist. Please check the file, and try again.\n\n";
    const std::vector<Case> cases = {
        {"no alignment choice", {"-int", "1", "2"}, 1, {}, {},
         std::string("ERROR : you must supply either -maf_align or -no_maf_align (one of the two is required)\n")},
        {"no interval", {"-no_maf_align"}, 1, {}, {},
         std::string("ERROR : you must supply the -int option (it is required: -int START END)\n")},
        {"alignment checked before interval", {"-o", "x"}, 1, {}, {},
         std::string("ERROR : you must supply either -maf_align or -no_maf_align (one of the two is required)\n")},
        {"missing -h", {"-no_maf_align", "-int", "1", "2", "-h", "nothere.hap"}, 1, {}, {},
         "\nERROR: The -h file you provided [nothere.hap" + missing_tail},
        {"missing -l", {"-maf_align", "-int", "1", "2", "-l", "no.legend"}, 1, {}, {},
         "\nERROR: The -l file you provided [no.legend" + missing_tail},
        {"missing -g", {"-maf_align", "-int", "1", "2", "-g", "no.haps"}, 1, {}, {},
         "\nERROR: The -g file you provided [no.haps" + missing_tail},
        {"missing -m", {"-maf_align", "-int", "1", "2", "-m", "no.map"}, 1, {}, {},
         "\nERROR: The -m file you provided [no.map" + missing_tail},
        {"missing -s", {"-maf_align", "-int", "1", "2", "-s", "no.sample"}, 1, {}, {},
         "\nERROR: The -s file you provided [no.sample" + missing_tail},
        {"missing -include_new", {"-maf_align", "-int", "1", "2", "-include_new", "no.list"}, 1, {}, {},
         "\nERROR: The -include file you provided [no.list" + missing_tail},
        // A value option at the end has no value: an error, never a read past
        // the arguments.
        {"-int with one value", {"-maf_align", "-int", "1000"}, 1, {}, {},
         std::string("ERROR : the option -int needs two values\n")},
        {"-o at the end", {"-maf_align", "-int", "1", "2", "-o"}, 1, {}, {},
         std::string("ERROR : the option -o needs a value\n")},
        {"-epsilon 0", {"-maf_align", "-int", "1", "2", "-epsilon", "0"}, 1,
         {"ERROR : the -epsilon value must be at least 1e-100 (or -1, which turns it off)"}},
        // The panels and the map are required: a run without one stops
        // before it starts, naming the option.
        {"no files at all", {"-no_maf_align", "-int", "1000", "2000"}, 1, {}, {},
         std::string("ERROR : you must supply the option -h (the reference haplotypes); it is required\n")},
    };
    for (const auto& c : cases) {
        e2e::TempDir dir;
        e2e::check(PROGRAM_PATH, c, dir);
    }
}

TEST(Veltrane4Options, ScanBannerAndModelSettings) {
    const std::vector<Case> cases = {
        {"later alignment option wins (off)", with_files({"-maf_align", "-no_maf_align", "-int", "1000", "3000"}), 0,
         {" -no_maf_align \n"}},
        {"later alignment option wins (on)", with_files({"-no_maf_align", "-maf_align", "-int", "1000", "3000"}), 0,
         {" -maf_align \n"}},
        {"value word acting as option", with_files({"-maf_align", "-int", "1000", "3000", "-o", "-outhaps"}), 0,
         {" -o -outhaps.gen + -outhaps.hap\n"}},
        {"gzip names", with_files({"-maf_align", "-int", "1000", "3000", "-o", "out", "-o_gz", "-outhaps"}), 0,
         {" -o out.gen.gz  + out.hap.gz \n"}},
        // An interval of whole numbers in any spelling (a fraction is
        // refused: bad-input test); a buffer's fraction is dropped.
        {"interval spelt 1e3 and 3000.0, truncated buffer",
         with_files({"-maf_align", "-int", "1e3", "3000.0", "-buffer", "12.7", "-chrX", "-s", "samples"}), 0,
         {" -chrX \n", " -int 1000 3000\n -buffer 12\n\n\n"}},
        {"unknown words ignored", with_files({"-maf_align", "-bogus", "stray", "-int", "1000", "3000"}), 0,
         {"WARNING: ignored 2 words that are neither an option nor the value of one: [-bogus] [stray]; the options "
          "are listed in docs/options-veltrane4.md\n=======\nVELTRANE4\n",
          "    Ne = 20000\n theta = 0.545455\n n_ind = 2\n\n"}},
        {"theta 0.5 used, -Ne and -nind", with_files({"-maf_align", "-int", "1000", "3000", "-theta", "0.5", "-Ne",
                                                      "11418.5", "-nind", "1"}),
         0, {"    Ne = 11418.5\n theta = 0.5\n n_ind = 1\n\n"}},
        {"theta 1 ignored", with_files({"-maf_align", "-int", "1000", "3000", "-theta", "1"}), 0,
         {" theta = 0.545455\n"}},
    };
    for (const auto& c : cases) {
        e2e::TempDir dir;
        write_small_inputs(dir);
        e2e::write_file(dir.file("samples"), "ID_1 ID_2 missing sex\n0 0 0 D\ni1 i1 0 2\n");
        Case run = c;
        run.stdout_has.push_back("\nfinito\n");
        e2e::check(PROGRAM_PATH, run, dir);
    }
}

// "-d" and "-d2" receive nothing: an existing file keeps its content, and a
// name that is one of the inputs is refused before anything is read.
TEST(Veltrane4Options, DebugFilesNeverDestroyData) {
    e2e::TempDir dir;
    write_small_inputs(dir);
    e2e::write_file(dir.file("keep.txt"), "precious\n");
    const std::string study = e2e::read_file(dir.file("study.haps"));
    const std::vector<Case> cases = {
        {"existing -d file", with_files({"-maf_align", "-int", "1000", "3000", "-d", "keep.txt", "-d2", "new.txt"}), 0,
         {"finito"}, {}, std::nullopt, {{"{dir}/keep.txt", "precious\n"}}, {"{dir}/new.txt"}},
        {"-d names the study file", with_files({"-maf_align", "-int", "1000", "3000", "-d", "study.haps"}), 1,
         {"ERROR : the -d file [study.haps] is one of the input files; choose another name\n"}, {}, std::nullopt,
         {{"{dir}/study.haps", study}}},
        {"-d2 names the map by another path", with_files({"-maf_align", "-int", "1000", "3000", "-d2", "./gmap.txt"}),
         1, {"ERROR : the -d2 file [./gmap.txt] is one of the input files"}},
    };
    for (const auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
}

// "-help" and "--help" print where the options are described and end the run
// with status 0, before any check and without reading or writing a file.
TEST(Veltrane4Options, HelpNamesTheOptionReference) {
    const std::string help =
        "veltrane4: imputation of untyped sites from pre-phased study haplotypes and a reference panel\n"
        "usage: veltrane4 -h REF.hap -l REF.legend -g STUDY.haps -m MAP -int START END (-maf_align | -no_maf_align) "
        "-o OUT [options]\n"
        "Every option is described in docs/options-veltrane4.md, and the run in the section \"veltrane4\" of "
        "README.md (both in the source tree).\n";
    const std::vector<Case> cases = {
        {"--help alone", {"--help"}, 0, {}, {}, help},
        {"-help alone", {"-help"}, 0, {}, {}, help},
        // Nothing else on the line is checked: neither the required options
        // nor a missing file nor a value left out.
        {"--help among a run's options", with_files({"-no_maf_align", "-int", "1000", "3000", "-o", "out", "--help"}),
         0, {}, {}, help, {}, {"{dir}/out.gen"}},
        {"--help with a missing file and a value left out", {"--help", "-h", "nothere.hap", "-int", "1000"}, 0, {}, {},
         help},
    };
    for (const auto& c : cases) {
        e2e::TempDir dir;
        write_small_inputs(dir);
        e2e::check(PROGRAM_PATH, c, dir);
    }
}

// Words that are neither an option nor the value of one are ignored, and
// named in one WARNING line before the banner; value words, also those that
// are options themselves, are not named.
TEST(Veltrane4Options, UnknownWordsNamedInOneWarning) {
    const std::string tail = "; the options are listed in docs/options-veltrane4.md\n";
    const std::vector<Case> cases = {
        // A misspelt option: the run goes on, without the file it asked for.
        {"misspelt -outhaps", with_files({"-maf_align", "-int", "1000", "3000", "-o", "out", "-outhap"}), 0,
         {"WARNING: ignored 1 word that is neither an option nor the value of one: [-outhap]" + tail +
          "=======\nVELTRANE4\n"},
         {}, std::nullopt, {}, {"{dir}/out.hap"}},
        {"stray words between options",
         with_files({"-maf_align", "--int", "-int", "1000", "3000", "x", "-o", "out", "-nind", "2", "y"}), 0,
         {"WARNING: ignored 3 words that are neither an option nor the value of one: [--int] [x] [y]" + tail}},
        // A misspelt required option is named before the error it causes.
        {"misspelt required option", with_files({"-no_maf_alignn", "-int", "1000", "3000"}), 1,
         {"WARNING: ignored 1 word that is neither an option nor the value of one: [-no_maf_alignn]" + tail +
          "ERROR : you must supply either -maf_align or -no_maf_align"}},
    };
    for (const auto& c : cases) {
        e2e::TempDir dir;
        write_small_inputs(dir);
        e2e::check(PROGRAM_PATH, c, dir);
    }
    // Values are not unknown words: file names, numbers, the two of -int, a
    // value that is an option word or that begins with '-'.
    const std::vector<std::vector<std::string>> quiet = {
        with_files({"-maf_align", "-int", "1000", "3000", "-o", "out", "-nind", "2", "-Ne", "1e4", "-buffer", "1"}),
        with_files({"-maf_align", "-int", "1000", "3000", "-o", "-outhaps"}),
        with_files({"-maf_align", "-int", "1000", "3000", "-o", "-strange", "-chr", "20", "-debug", "0"}),
    };
    for (const auto& args : quiet) {
        e2e::TempDir dir;
        write_small_inputs(dir);
        std::vector<std::string> argv = {PROGRAM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const e2e::Result r = e2e::run(argv, dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("WARNING")) << r.out;
    }
}
