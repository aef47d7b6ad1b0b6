// The sites one haploid update visits, laid out for the sweeps: built by the
// forward sweep and read again by the backward walks of the same update, so
// that every pass over the K copying states runs over contiguous arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct snp;

struct haploid_plan {
    // The update the plan was built for: haplotype `hap` (individual `ind`)
    // of panel c copying panel d with K states; `holes`: hole sites skipped.
    int ind = -1, hap = -1, c = -1, d = -1, K = 0;
    bool holes = false;
    bool frozen = false;  // built over the frozen site array (else the table as read)
    std::vector<int> state_panel, state_row;  // the K copying states
    std::vector<int> gather_order;            // the states by panel, then row

    // One entry per visited site, in position order.
    std::vector<snp*> sites;
    std::vector<long> positions;
    std::vector<std::uint8_t> observed;  // the updated haplotype's allele: 0, 1, 2 = missing
    std::vector<std::uint8_t> kept;      // 1: the forward sweep keeps its values at the site
    // K alleles per visited site: the alleles of the copying states (0, 1,
    // or 2 where a state's allele is unknown), and whether a site has a 2.
    std::vector<std::uint8_t> alleles;
    std::vector<std::uint8_t> unknown;

    std::size_t size() const { return sites.size(); }
    const std::uint8_t* row(std::size_t k) const {
        return alleles.data() + k * static_cast<std::size_t>(K);
    }
};
