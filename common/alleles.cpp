#include "alleles.hpp"

namespace {

bool is_base_letter(char c) {
    switch (c) {
    case 'A': case 'C': case 'G': case 'T': case 'N':
    case 'a': case 'c': case 'g': case 't': case 'n':
        return true;
    default:
        return false;
    }
}

bool spells_bases(std::string_view label) {
    if (label.empty()) return false;
    for (char c : label)
        if (!is_base_letter(c)) return false;
    return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string flip(const std::string& label) {
    if (label == "A") return "T";
    if (label == "T") return "A";
    if (label == "C") return "G";
    if (label == "G") return "C";
    return label;
}

void upper_case_bases(std::string& label) {
    bool lower = false;
    for (char c : label) {
        if (!is_base_letter(c)) return;
        lower |= c >= 'a';
    }
    if (!lower) return;
    for (char& c : label) c = upper(c);
}

bool differ_only_in_case(std::string_view a, std::string_view b) {
    if (a == b || a.size() != b.size() || !spells_bases(a) || !spells_bases(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}
