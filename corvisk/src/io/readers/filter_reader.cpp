#include "io/readers/filter_reader.h"

#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include "printable.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Reads one list file into `set`, parsing each line with `parse`, and logs the
// title and the number of lines read.
template <typename T, typename Parse>
void read_list(const std::string& file, std::set<T>& set, const std::string& title, const std::string& tail,
               Parse parse) {
    LOG.println(title + file + "]");
    ifile fd(file);
    std::string line;
    int count = 0;
    while (getline(fd, line)) {
        count++;
        set.insert(parse(line, file, count));
    }
    fd.close();
    if (count > 0) LOG.println("  * " + sutils::int2str(count) + tail);
}

// The leading integer of the line is the position; anything after it is
// ignored and a line without one gives 0. A position beyond the 32-bit range
// stops the run rather than wrapping onto another variant.
int parse_position(const std::string& line, const std::string& file, int n) {
    errno = 0;
    long pos = strtol(line.c_str(), nullptr, 10);
    if (errno == ERANGE || pos < INT_MIN || pos > INT_MAX)
        LOG.error("The position [" + textio::printable(line) +
                  "] is outside the range of base-pair positions (up to 2147483647)" + input_fields::at_line(file, n));
    return (int)pos;
}

std::string parse_id(const std::string& line, const std::string&, int) {
    return line;
}

}  // namespace

filter_reader::filter_reader() : from(0), to(0) {}

filter_reader::~filter_reader() {}

void filter_reader::initialise(int _from, int _to) {
    from = _from;
    to = _to;
}

void filter_reader::readSnpIncludeList(std::string file) {
    read_list(file, incl_snp, "\nReading SNPs to include from input file in [", " snps found in the include list",
              parse_position);
    // An empty include list restricts nothing.
    if (incl_snp.empty())
        LOG.warning("The list [" + file + "] given as --include-snp lists no site; every site is kept");
}

void filter_reader::readSnpExcludeList(std::string file) {
    read_list(file, excl_snp, "\nReading SNPs to exclude from input file in [", " snps found in the exclude list",
              parse_position);
}

void filter_reader::readIndIncludeList(std::string file) {
    read_list(file, incl_ind, "\nReading individuals to include from input file in [",
              " individuals found in the include list", parse_id);
    if (incl_ind.empty())
        LOG.warning("The list [" + file + "] given as --include-ind lists no individual; every individual is kept");
}

void filter_reader::readIndExcludeList(std::string file) {
    read_list(file, excl_ind, "\nReading individuals to exclude from input file in [",
              " individuals found in the exclude list", parse_id);
}

bool filter_reader::checkSnp(int pos) {
    if (excl_snp.count(pos)) return false;
    if (!incl_snp.empty() && !incl_snp.count(pos)) return false;
    return from <= pos && pos < to;
}

bool filter_reader::checkInd(std::string id) {
    if (excl_ind.count(id)) return false;
    if (!incl_ind.empty() && !incl_ind.count(id)) return false;
    return true;
}
