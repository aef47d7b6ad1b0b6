// One variant of the main panel: identifier, allele labels (A = code 0,
// B = code 1), genetic and physical position, rank in the panel.
#pragma once

#include <string>

class snp {
public:
    std::string id;  // the decimal position until the reader sets the identifier
    std::string A;
    std::string B;
    double cm;  // centiMorgan; -1 until the map gives it (a map may run below 0)
    int bp;
    int idx;      // rank in input order; -1 until snp_set::indexing
    bool in_ref;  // matched by a row of the reference legend

    snp(int bp, std::string A, std::string B);
    explicit snp(snp* other);

    // Both labels one character long and different.
    bool isSNP();
    // An empty second label becomes the first.
    void fill();
    std::string get(bool b);
    // Exchanges the two labels.
    void flip();
    // Records `label` as A or B if free; returns its code, or -1 when it is
    // neither label.
    int put(std::string& label);
    // Compares a reference row's labels with this variant's: 0 = same coding,
    // 1 = swapped, -1 = no match. Exact, case-sensitive strings.
    int strand(std::string& a, std::string& b);
};
