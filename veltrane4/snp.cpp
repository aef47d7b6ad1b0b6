#include "snp.hpp"

std::string flip(const std::string& allele) {
    if (allele == "A") return "T";
    if (allele == "T") return "A";
    if (allele == "C") return "G";
    if (allele == "G") return "C";
    return allele;
}

bool ambiguous(const std::string& a0, const std::string& a1) {
    return (a0 == "A" && a1 == "T") || (a0 == "T" && a1 == "A") || (a0 == "C" && a1 == "G") ||
           (a0 == "G" && a1 == "C");
}
