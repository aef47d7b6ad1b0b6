// Driver base class of the program. A run is one mode object driven through a
// fixed sequence of steps; this base owns what every mode needs: the option
// description, the parsed option values and the filter lists. It declares the
// basic and subsetting options, parses the command line, prints the banner
// and the help, opens the log, checks and logs the common options and files,
// reads the filter lists and seeds the shared random generator.
#pragma once

#include "io/readers/filter_reader.h"

#include <boost/program_options.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace bpo = boost::program_options;

// Wall-clock time at which the program started; set first thing by main.
extern time_t START_DATE;

class corvisk {
public:
    filter_reader filter;
    bpo::options_description descriptions;
    bpo::variables_map options;

    corvisk();
    virtual ~corvisk();

    virtual void declare_options();
    virtual void check_options();
    virtual void check_files();
    virtual void verbose_mode();
    virtual void verbose_options();
    virtual void read_files_and_initialise();
    virtual void write_files_and_finalise();

    // Parses `args` (the words after the program name). Returns only when the
    // options parsed, no help was asked for and the log file is open.
    void parse_command_line(std::vector<std::string>& args, std::string mode);

    // Upper bound of "thread": more threads only cost memory and start-up time.
    static const int MAX_THREADS = 1024;

protected:
    // An input file named on the command line and the option that names it
    // ("--input-gen").
    struct named_file {
        std::string option;
        std::string file;
    };
    // Every input file named on the command line, as given (one prefix of
    // several files yields each file), in the order of the checks.
    virtual std::vector<named_file> named_inputs() const;
    // The names alone. An output may be none of them.
    std::vector<std::string> input_files() const;

    // An option group: its title (in yellow on a terminal), 80 columns,
    // descriptions at 40.
    static bpo::options_description group(const std::string& title);
    // The option has an entry in the map (a default counts).
    bool given(const char* name) const;
    // The option has an entry that does not come from its default.
    bool explicitly_given(const char* name) const;
};
