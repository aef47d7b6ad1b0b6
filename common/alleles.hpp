// Allele labels shared by the programs.
#pragma once

#include <string>
#include <string_view>

// The strand complement of a one-letter base label ("A" <-> "T", "C" <-> "G");
// every other label is returned unchanged.
std::string flip(const std::string& label);

// Base letters are read case-insensitively, as VCF reads them: a label made
// only of the letters A, C, G, T and N, in either case, is held in upper case
// ("a" as "A", "acgt" as "ACGT"). Any other label ("<DEL>", "I", "rs1") is
// kept as written.
void upper_case_bases(std::string& label);

// True when the two labels, as written, differ only in the case of their
// base letters ("a" and "A"): one allele written twice, which a site with two
// alleles cannot hold.
bool differ_only_in_case(std::string_view a, std::string_view b);
