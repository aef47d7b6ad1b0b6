#include "io/readers/filter_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include "fields.hpp"
#include "printable.hpp"

#include <climits>
#include <cstdint>
#include <string_view>

namespace {

// Reads one list file into `set`, parsing the first word of each line that
// has one with `parse`, and logs the title and the number of entries read
// (repeated ones included). A file of blank lines reads as an empty one.
template <typename T, typename Parse>
void read_list(const std::string& file, const std::string& option, std::set<T>& set, const std::string& title,
               const std::string& tail, Parse parse) {
    LOG.println(title + file + "]");
    ifile fd(file);
    file_checks::stream_content(fd, option);
    std::string line;
    int count = 0;
    for (long n = 1; getline(fd, line); n++) {
        // Blanks, tabs and carriage returns separate words, so that a list
        // written with CR LF line ends or trailing blanks reads the same.
        std::string_view word;
        if (!textio::field_cursor(line).next(word)) continue;
        count++;
        set.insert(parse(word, line, file, n, option));
    }
    fd.close();
    if (count > 0) LOG.println("  * " + sutils::int2str(count) + tail);
}

// The word is the position: a whole number from 0 to the 32-bit limit. Any
// other word (a site identifier, "chr:pos", a header, a number with text
// after it) stops the run rather than being read as 0 or as its leading
// digits, and so does a position beyond the 32-bit range rather than
// wrapping onto another variant.
int parse_position(std::string_view word, const std::string& line, const std::string& file, long n,
                   const std::string& option) {
    std::int64_t pos;
    const bool whole = textio::parse_whole(word, pos);
    if (whole && pos > INT_MAX) {
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\r' || shown.back() == ' ' || shown.back() == '\t'))
            shown.pop_back();
        LOG.error("The position [" + textio::printable(shown) +
                  "] is outside the range of base-pair positions (up to 2147483647)" + input_fields::at_line(file, n));
    }
    if (!whole || pos < 0)
        LOG.error("The entry [" + textio::printable(std::string(word)) +
                  "] is not a base-pair position (a whole number up to 2147483647)" + input_fields::at_line(file, n) +
                  " (a list given as " + option +
                  " holds one position per line, first on its line; site identifiers are not read)");
    return (int)pos;
}

std::string parse_id(std::string_view word, const std::string&, const std::string&, long, const std::string&) {
    return std::string(word);
}

// "n word" or "n words".
std::string count_of(size_t n, const std::string& word) {
    return sutils::int2str((int)n) + " " + word + (n == 1 ? "" : "s");
}

// "The list [file] given as --option".
std::string list_named(const std::string& file, const char* option) {
    return "The list [" + file + "] given as " + option;
}

}  // namespace

filter_reader::filter_reader()
    : from(0),
      to(0),
      excl_ind_met(0),
      incl_ind_met(0),
      excl_snp_met(0),
      incl_snp_met(0),
      snp_met(0),
      window_snp_met(0),
      incl_window_met(0) {}

filter_reader::~filter_reader() {}

void filter_reader::initialise(int _from, int _to) {
    from = _from;
    to = _to;
}

void filter_reader::readSnpIncludeList(std::string file) {
    incl_snp_file = file;
    read_list(file, "--include-snp", incl_snp, "\nReading SNPs to include from input file in [",
              " snps found in the include list", parse_position);
    // An empty include list restricts nothing.
    if (incl_snp.empty())
        LOG.warning("The list [" + file + "] given as --include-snp lists no site; every site is kept");
}

void filter_reader::readSnpExcludeList(std::string file) {
    excl_snp_file = file;
    read_list(file, "--exclude-snp", excl_snp, "\nReading SNPs to exclude from input file in [",
              " snps found in the exclude list", parse_position);
    if (excl_snp.empty())
        LOG.warning("The list [" + file + "] given as --exclude-snp lists no site; no site is excluded");
}

void filter_reader::readIndIncludeList(std::string file) {
    incl_ind_file = file;
    read_list(file, "--include-ind", incl_ind, "\nReading individuals to include from input file in [",
              " individuals found in the include list", parse_id);
    if (incl_ind.empty())
        LOG.warning("The list [" + file + "] given as --include-ind lists no individual; every individual is kept");
}

void filter_reader::readIndExcludeList(std::string file) {
    excl_ind_file = file;
    read_list(file, "--exclude-ind", excl_ind, "\nReading individuals to exclude from input file in [",
              " individuals found in the exclude list", parse_id);
    if (excl_ind.empty())
        LOG.warning("The list [" + file + "] given as --exclude-ind lists no individual; no individual is excluded");
}

bool filter_reader::checkSnp(int pos) {
    const bool excluded = !excl_snp.empty() && excl_snp.count(pos);
    const bool listed = !incl_snp.empty() && incl_snp.count(pos);
    const bool in_window = from <= pos && pos < to;
    excl_snp_met += excluded;
    incl_snp_met += listed;
    snp_met++;
    window_snp_met += in_window;
    incl_window_met += listed && in_window;
    if (excluded) return false;
    if (!incl_snp.empty() && !listed) return false;
    return in_window;
}

bool filter_reader::checkInd(std::string id) {
    const bool excluded = !excl_ind.empty() && excl_ind.count(id);
    const bool listed = !incl_ind.empty() && incl_ind.count(id);
    excl_ind_met += excluded;
    incl_ind_met += listed;
    if (excluded) return false;
    if (!incl_ind.empty() && !listed) return false;
    return true;
}

void filter_reader::check_snp_lists(const std::string& input, int n_kept) {
    if (n_kept == 0 && !incl_snp.empty() && incl_snp_met == 0)
        LOG.error(list_named(incl_snp_file, "--include-snp") + " names no SNP of the input (none of its " +
                  count_of(incl_snp.size(), "position") + " is in " + input +
                  "): no SNP is left to phase");
    // A variant inside the window that the inclusion list names is dropped
    // only by the exclusion list.
    if (n_kept == 0 && incl_window_met > 0)
        LOG.error("The SNPs of the list [" + incl_snp_file + "] given as --include-snp are all on the list [" +
                  excl_snp_file + "] given as --exclude-snp" +
                  (incl_window_met < incl_snp_met ? " or outside the position window" : "") + ": no SNP of " +
                  input + " is left to phase");
    // Without an inclusion list, only the exclusion list drops a variant
    // inside the window.
    if (n_kept == 0 && incl_snp.empty() && window_snp_met > 0)
        LOG.error(list_named(excl_snp_file, "--exclude-snp") + " excludes every SNP of " + input +
                  (window_snp_met < snp_met ? " inside the position window" : "") + ": no SNP is left to phase");
    if (!excl_snp.empty() && excl_snp_met == 0)
        LOG.warning(list_named(excl_snp_file, "--exclude-snp") + " names no SNP of the input (none of its " +
                    count_of(excl_snp.size(), "position") + " is in " + input + "): it excludes nothing");
}

void filter_reader::check_ind_lists(const std::string& input, int n_kept) {
    if (n_kept > 0) return;
    if (!incl_ind.empty() && incl_ind_met == 0)
        LOG.error(list_named(incl_ind_file, "--include-ind") + " names no individual of the input (none of its " +
                  count_of(incl_ind.size(), "ID") + " is in " + input +
                  "): no individual is left to phase");
    if (incl_ind_met > 0 && excl_ind_met > 0)
        LOG.error("The individuals of the list [" + incl_ind_file + "] given as --include-ind are all on the list [" +
                  excl_ind_file + "] given as --exclude-ind: no individual of " + input + " is left to phase");
    if (incl_ind.empty() && excl_ind_met > 0)
        LOG.error(list_named(excl_ind_file, "--exclude-ind") + " excludes every individual of " + input +
                  ": no individual is left to phase");
}

void filter_reader::warn_unmet_ind_list(const std::string& inputs) {
    if (!excl_ind.empty() && excl_ind_met == 0)
        LOG.warning(list_named(excl_ind_file, "--exclude-ind") + " names no individual of the input (none of its " +
                    count_of(excl_ind.size(), "ID") + " is in " + inputs + "): it excludes nothing");
}

void filter_reader::warn_no_reference(const std::string& samples, long incl_before, long excl_before) {
    const std::string what = " of the reference panel " + samples;
    std::string cause;
    if (!incl_ind.empty() && incl_ind_met == incl_before)
        cause = list_named(incl_ind_file, "--include-ind") + " names no individual" + what;
    else if (!incl_ind.empty())
        cause = "The individuals" + what + " on the list [" + incl_ind_file +
                "] given as --include-ind are all on the list [" + excl_ind_file + "] given as --exclude-ind";
    else if (excl_ind_met > excl_before)
        cause = list_named(excl_ind_file, "--exclude-ind") + " excludes every individual" + what;
    else
        return;
    LOG.warning(cause + ": the lists of individuals apply to the reference panel too, so no reference haplotype is "
                        "used and the run phases as without --input-ref");
}
