// The options of a run and the command-line scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class parameters {
public:
    std::string ref_hap_file = "NULL";    // -h
    std::string study_haps_file = "NULL"; // -g
    std::string sample_file = "NULL";     // -s
    std::string map_file = "NULL";        // -m
    std::string legend_file = "NULL";     // -l
    std::string strand_file = "NULL";     // -strand
    std::string include_file = "NULL";    // -include, -include_new
    std::string out_prefix = "NULL";      // -o
    std::string debug_file = "NULL";      // -d
    std::string debug_file2 = "NULL";     // -d2
    double int_start = -1, int_end = -1;  // -int
    double buffer = 250;                  // -buffer, kb
    double epsilon = -1;                  // -epsilon, -1 = off
    double jumplim = 0.00001;             // -jumplim
    float Ne = 20000;                     // -Ne
    float theta = -1;                     // -theta, -1 = derive from the panel size
    float block_rec = 0.01f;              // -block_rec
    int32_t nind = 0;                     // -nind, 0 = no cap
    int32_t debug = 0;                    // -debug
    int32_t chr = 0;                      // -chr
    int32_t include_mode = 0;             // 1 -include, 2 -include_new
    bool maf_align = false;               // -maf_align / -no_maf_align
    bool warn = false;                    // -nowarn
    bool o_gz = false;                    // -o_gz
    bool snp_blocks = true;               // -snp_blocks, -xv
    bool xv = false;                      // -xv
    bool outhaps = false;                 // -outhaps
    bool detail = false;                  // -detail
    bool flip = false;                    // -flip
    bool out_included_only = false;       // -out_included_only
    bool cp = false;                      // -cp
    bool maxhap = false;                  // -maxhap
    bool maxgen = false;                  // -maxgen
    bool outped = false;                  // -outped
    bool outphase = false;                // -outphase
    bool approxF = true;                  // -approxF
    bool predict = true;                  // no option
    bool no_gen = false;                  // -no_gen
    bool chrX = false;                    // -chrX
};

// How messages name the input file of each option.
namespace input_names {
inline constexpr const char* ref_haps = "-h (reference haplotypes, HAP)";
inline constexpr const char* legend = "-l (reference legend)";
inline constexpr const char* study_haps = "-g (phased study haplotypes, HAPS)";
inline constexpr const char* map = "-m (genetic map)";
inline constexpr const char* sample = "-s (sample file)";
inline constexpr const char* strand = "-strand (strand file)";
// "-include (include list)" or "-include_new (include list)", by the mode.
inline const char* include(int include_mode) {
    return include_mode == 2 ? "-include_new (include list)" : "-include (include list)";
}
}  // namespace input_names

// Applies every recognised option word of the command line, in order, to
// `p`. Value words are examined in their own turn too. A value option
// without its value(s), or whose value is not wholly a number of its kind,
// ends the run. Returns the words that are neither an option nor the value
// of one, in order (the run ignores them).
std::vector<std::string> scan_command_line(int argc, const char* const* argv, parameters& p);

// True when a word is "-help" or "--help".
bool help_requested(int argc, const char* const* argv);
// What "-help" prints: a usage line and where the options are described.
std::string help_text();
// The one WARNING line that names the ignored words; "" when there are none.
std::string unknown_words_warning(const std::vector<std::string>& unknown);

// True when a word starting with '-' equals `name` as a whole.
bool check_option(const std::string& name, int argc, const char* const* argv);

// Ends the run when `path` is not "NULL" and cannot be read: it does not
// exist, is a directory or may not be read (the reason given). The file is
// not opened, so that a named pipe keeps its data for its reader.
void check_file(const std::string& path, const std::string& label);

// The start-up checks: required options, option values in range, input
// files present and readable, inputs that hold data of another kind (VCF,
// BCF, compressed data the name does not announce), and debug and output files that must not be one of the
// inputs (compared by file identity, so links and other spellings count).
void check_start_up(const parameters& p, int argc, const char* const* argv);

// Ends the run when a numeric option holds a value it cannot take.
void check_ranges(const parameters& p);

// An output name: the -o stem, `suffix`, and ".gz" when `gz`.
std::string output_name(const parameters& p, const char* suffix, bool gz);
// Every file the run will write, given its options.
std::vector<std::string> output_files(const parameters& p);
