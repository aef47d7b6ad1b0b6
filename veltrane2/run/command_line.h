// The entry of veltrane2: the command-line scan and the start-up sequence
// that leads into data::vazuri.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "parameters.h"

// What the scan found besides the options it wrote into the record.
struct command_line {
    std::string text;  // "Command-line input:" and " " + each element
    std::vector<std::string> unrecognized;    // words beginning with '-', in order
    std::vector<std::string> missing_values;  // value options without their value(s)
    // Numeric values that are not wholly a number of their kind: the option
    // word, the value and the kind ("a number", "a whole number").
    struct bad_value {
        std::string option, value;
        const char* kind;
    };
    std::vector<bad_value> bad_values;
    long seed = -1;
    bool seed_given = false;
};

// Examines every element (the program name included): an element that
// begins with '-' is an option word or is reported as not recognised; a value
// option takes the next element(s) as its value without skipping them.
command_line scan_command_line(int argc, const char* const* argv, parameters& p);

// "-i", "-r" and "-w" default to "-o" plus "_info", "_summary" and
// "_warnings"; without warnings ("-no_warn") "-w" is "NULL".
void derive_output_names(parameters& p);

// Every input file the options name (given ones only), each with its
// option: {file, option}.
std::vector<std::pair<std::string, std::string>> named_inputs(const parameters& p);

// The banner that opens standard output and the summary log.
std::string banner(long seed, const std::string& command_text);

// The whole program; returns the exit status.
int veltrane2_main(int argc, const char* const* argv);
