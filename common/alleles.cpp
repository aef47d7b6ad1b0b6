#include "alleles.hpp"

std::string flip(const std::string& label) {
    if (label == "A") return "T";
    if (label == "T") return "A";
    if (label == "C") return "G";
    if (label == "G") return "C";
    return label;
}
