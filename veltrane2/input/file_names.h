// Input file names: the gzip rule and existence.
#pragma once

#include <string>

#include "line_reader.hpp"

// Whether an input file is read through gzip: its name ends in ".gz" and is
// longer than those three characters.
using textio::is_gzipped;
// Whether a file of that name exists (stat succeeds).
bool file_exists(const std::string& name);
