// The files a run will write, checked at start-up (after the options are
// validated, before any input is read): a bad output name then stops the run
// before its work, not after it.
#pragma once

#include <string>
#include <utility>
#include <vector>

class data;

// Every result file the run will write under its validated options, each
// with the option that names it: {file, option}. Files written once per
// iteration appear with the name of the first one.
std::vector<std::pair<std::string, std::string>> planned_outputs(const data& run);
// Why the output `name` (from `option`) cannot be written, as the message
// that refuses it, or "" when it can: it must not be empty nor a directory
// (nor end in "/"), and must lie in a directory that exists and is writable.
std::string output_path_refusal(const std::string& name, const std::string& option);
// Ends the run unless `name` can be written (see output_path_refusal).
void check_output_path(data& run, const std::string& name, const std::string& option);
// Checks every planned output, and that no temporary sampled-haplotypes file
// of the run (-mem_save_str prefix) is left from an earlier run: those files
// are only ever created new.
void check_output_paths(data& run);
