// The forward pass of hole filling: one haplotype of the panel with holes
// copying the states in cond_states of the filling panel, over the sites
// that panel holds; the sampler of the missing alleles then walks back over
// the values it keeps.
#pragma once

class data;

// Forward pass for haplotype `row` of panel c (0 or 1) with the states of
// panel d: at every site of type d..2 (and, when d is 1, present in
// Panel 1) in position order it leaves the K forward values in the site's
// fwd_hap and, after the first site, the rescaling factor in fwd_scale
// (the sum when it fell below 1e-50 and the values were divided by it, else
// 1). A masked site (ref_masked) or a missing allele counts as unobserved.
// A forward sum of zero ends the run as an internal error.
void hole_filling_forward(data& run, int row, int c, int d);
