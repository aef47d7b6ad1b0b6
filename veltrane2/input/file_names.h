// Input file names: the gzip rule and existence.
#pragma once

#include <string>

#include "line_reader.hpp"

// Whether an input file is read through gzip: its name ends in ".gz" and is
// longer than those three characters.
using textio::is_gzipped;
// Whether a file of that name exists (stat succeeds).
bool file_exists(const std::string& name);

class data;
// Ends the run when the input file `name`, given with `option`, cannot be
// read: "ERROR: The <option> file you specified [<name>] does not exist."
// (or "is a directory", "cannot be read (...)"), or when it names standard
// input that the caller closed.
void expect_input_file(data& run, const std::string& option, const std::string& name);
