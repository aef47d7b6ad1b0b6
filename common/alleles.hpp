// Allele labels shared by the imputation programs.
#pragma once

#include <string>

// The strand complement of a one-letter base label ("A" <-> "T", "C" <-> "G");
// every other label is returned unchanged.
std::string flip(const std::string& label);
