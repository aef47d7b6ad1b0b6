// The record of one site and the position-ordered tables that hold sites.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "alleles.hpp"

struct snp {
    std::string rsid;        // study: second column; reference: legend id
    std::string id;          // study: first column; reference: legend id
    std::string a0;          // label of allele code 0
    std::string a1;          // label of allele code 1
    int32_t ref_index = -1;     // carrier list of a reference site
    int32_t sample_index = -1;  // allele list of a study site
    int16_t strand = -1;        // -1 not listed, 0 listed "+", 1 listed "-"
    int32_t type = 0;           // 1 reference only, 2 both panels, 3 study only
    float freq = 0.0f;          // allele-1 frequency within its own panel
    int32_t compress_type = 0;  // 2 for reference-only sites once compressed
    int32_t block1 = 0;
    int32_t bit_pos = 0;
    int32_t block2 = 0;
    float weight1 = 0.0f;
    float weight2 = 0.0f;
    uint8_t write_flag = 0;     // include-test result of an interval site
};

// Sites keyed by base-pair position; equal positions keep insertion order.
using site_table = std::multimap<int64_t, snp>;

// True for the strand-ambiguous pairs A/T, T/A, C/G and G/C.
bool ambiguous(const std::string& a0, const std::string& a1);
