/*
 * Compares and converts allele labels by exact ASCII text; flip knows only single upper-case
 * letters, so a lower-case label must go through upper_case first.
 */
#include "alleles.hpp"

std::string flip(const std::string& label) {
    if (label == "A") return "T";
    if (label == "T") return "A";
    if (label == "C") return "G";
    if (label == "G") return "C";
    return label;
}

std::string upper_case(std::string label) {
    for (char& c : label)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return label;
}

bool differ_only_in_case(const std::string& a, const std::string& b) {
    return a != b && upper_case(a) == upper_case(b);
}
