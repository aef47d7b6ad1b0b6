// Working state of one reading of the panels (data::read_data).
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "snp.h"

// Working state of one data::read_data call, shared by its sections and
// released when the call returns.
struct read_work {
    // The record every reader fills for the current site and copies into the
    // table; its per-panel vectors are sized before the first section.
    snp site_template;
    std::map<long, std::string> strand_map;  // position -> strand label of one panel
    int strand_found = 0;    // sites of the panel found in strand_map
    int strand_flipped = 0;  // ... of them listed "-"
    std::vector<bool> sample_mask;  // per sample-file entry: excluded
    std::array<std::set<std::string>, 3> excluded_snp_ids;  // per panel
    std::set<std::string> included_snp_ids;
    bool input_prob_flag = false;  // keep the Panel 2 probability triples
    double effective_ne = 0;       // Ne, times 0.75 on chrX outside the PAR
    // Per kept known-haplotypes sample: its index among the kept -sample_g
    // samples, or -1.
    std::vector<int> known_haps_sample_index;
};
