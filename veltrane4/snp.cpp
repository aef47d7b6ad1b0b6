/*
 * Compares whole labels exactly, so lower-case or multi-letter labels never match.
 */
#include "snp.hpp"

bool ambiguous(const std::string& a0, const std::string& a1) {
    return (a0 == "A" && a1 == "T") || (a0 == "T" && a1 == "A") || (a0 == "C" && a1 == "G") ||
           (a0 == "G" && a1 == "C");
}
