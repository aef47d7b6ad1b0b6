/*
 * Feeds a table-like input file to its reader one split line at a time. next_any fetches a line
 * and cuts it into fields, next passes over lines without fields, and the conversions then work on
 * the current line, ending the run through data::fail with the file and line named. The
 * constructor installs the content refusal before open is called, so a file in another format ends
 * the run with advice on how to convert it.
 */
#include "input/input_lines.h"

#include "data.h"
#include "printable.hpp"
#include "vcf_input.hpp"

std::string read_failure_message(const textio::read_failure& failure) {
    if (failure.what_failed() == textio::read_failure::io)
        return "ERROR: Could not read the file [" + failure.path() + "].";
    return "ERROR: Could not read the compressed file [" + failure.path() + "]: " + failure.detail() + ".";
}

std::string foreign_input_refusal(const std::string& name, const std::string& given_as,
                                  paths::foreign_content kind, bool regular_file) {
    const std::string text = "ERROR: The file [" + name + "] given as " + given_as + " " + paths::describe(kind);
    if (paths::is_vcf_family(kind))
        return text + "; veltrane2 does not read VCF/BCF: convert it first as " + vcf_recipe_page + " shows.";
    if (kind == paths::foreign_content::cr_line_ends) return text + "; " + paths::cr_line_ends_advice("veltrane2") + ".";
    if (kind == paths::foreign_content::bzip2)
        return text + "; veltrane2 reads no bzip2 data: decompress it (bunzip2), or compress it with gzip to a "
                      "name ending in .gz.";
    // The tests above have returned for their kinds, so what is left gets the gzip advice, which
    // depends on whether there is a file to rename.
    if (!regular_file)
        return text + "; veltrane2 reads gzip data only from a name that ends in \".gz\": decompress the data "
                      "before they reach veltrane2 (zcat), or give a file whose name ends in .gz.";
    return text + "; veltrane2 reads a file through gzip only when its name ends in \".gz\": rename it to end "
                  "in .gz.";
}

void refuse_foreign_content(data& run, textio::line_reader& input, const std::string& given_as) {
    // The callback runs later, when bytes are read, so it copies given_as but holds run and input
    // by reference; both must stay in place for as long as the reader is used.
    input.on_foreign_content([&run, &input, given_as](paths::foreign_content kind) {
        run.fail(foreign_input_refusal(input.path(), given_as, kind, input.regular_file()));
    });
}

input_lines::input_lines(data& run, std::string what) : run_(run), what_(std::move(what)) {
    // Start-up has looked at every regular file named on the command line;
    // the first bytes read catch the others (a pipe, a file named by a
    // prefix).
    refuse_foreign_content(run_, input_, "the " + what_);
}

bool input_lines::open(const std::string& name) { return input_.open(name); }

bool input_lines::next_any() {
    if (!input_.next(text_)) {
        // Without this, size() and field() would still show the last line after the end of the
        // file.
        fields_.clear();
        return false;
    }
    textio::split_fields(text_, fields_);
    return true;
}

bool input_lines::next() {
    while (next_any())
        if (!fields_.empty()) return true;
    return false;
}

void input_lines::expect_fields(std::size_t n) const {
    if (fields_.size() == n) return;
    run_.fail("ERROR: Line " + std::to_string(line_number()) + " of the " + what_ + " [" + name() +
              "] has " + std::to_string(fields_.size()) + " fields, but its first line has " +
              std::to_string(n) + ".");
}

void input_lines::not_a_number(std::size_t i, const char* kind) const {
    run_.fail("ERROR: Field " + std::to_string(i + 1) + " on line " + std::to_string(line_number()) +
              " of the " + what_ + " [" + name() + "] is '" + textio::printable(fields_[i]) +
              "', which is not " + kind + ".");
}

// The index counts from 0 and is not checked here, so the caller must know that size() exceeds i;
// messages show i + 1. not_a_number does not return, so a value comes back only from a field that
// converted.
long input_lines::whole_number(std::size_t i) const {
    long value = 0;
    if (!parse_whole_number(fields_[i], value)) not_a_number(i, "a whole number");
    return value;
}

double input_lines::number(std::size_t i) const {
    double value = 0;
    if (!parse_number(fields_[i], value)) not_a_number(i, "a number");
    return value;
}
