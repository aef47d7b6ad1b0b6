// The files a run will write and read, checked at start-up: an output that
// would overwrite an input is refused before any output (the logs included)
// is opened, and a bad output name stops the run before its work, not after
// it.
#pragma once

#include <string>
#include <utility>
#include <vector>

class data;
class parameters;

// A file name with the option it comes from: {file, option}.
using named_file = std::pair<std::string, std::string>;

// Every file the run will write under its validated options, each with the
// option that makes it: the logs, the result files (with the ".gz" of
// "-o_gz"), the merged panels, every per-iteration file (copy states,
// genotype counts, copying probabilities, debug weights, hap-sample files)
// and the temporary sample files of a "-mem_save_str" prefix. A name derived
// from "-o" is attributed to "-o" unless its own option ("-i", "-r", "-w")
// was given (run.given_options).
std::vector<named_file> planned_outputs(const data& run);
// Every file a run may read: each input file option of `given` (the command
// line as given) and the hap-sample files of every "-hap_samp_in_" prefix of
// `given` and of `validated` (which may add the ones "-stage_two" finds),
// for iterations 1 to "-iter", with and without ".gz" (the reader takes the
// plain name when it exists).
std::vector<named_file> planned_inputs(const parameters& given, const parameters& validated);
// The message that refuses the first output that is one of the inputs, or ""
// when none is. An output is an input when both names lead to one file
// (links and other spellings included), or, for a file that does not exist
// yet, when both name the same entry of one directory.
std::string output_input_clash(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs);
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
