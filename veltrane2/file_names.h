// Input file names: the gzip rule and existence.
#pragma once

#include <string>

// Whether an input file is read through gzip: its name ends in ".gz" and is
// longer than those three characters.
bool is_gzipped(std::string name);
// Whether a file of that name exists (stat succeeds).
bool file_exists(const std::string& name);
