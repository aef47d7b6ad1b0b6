// Allele labels shared by the imputation programs.
#pragma once

#include <string>

// The strand complement of a one-letter base label ("A" <-> "T", "C" <-> "G");
// every other label is returned unchanged.
std::string flip(const std::string& label);
// The label with every ASCII letter in upper case ("a" -> "A", "ac" -> "AC",
// "<del>" -> "<DEL>"). Allele letters do not depend on case (VCF compares
// them case-insensitively), so the readers fold labels before comparing
// them across panels.
std::string upper_case(std::string label);
// True when two labels differ as written but not once folded ("a" and "A"):
// one allele written twice, which a site of two alleles cannot hold.
bool differ_only_in_case(const std::string& a, const std::string& b);
