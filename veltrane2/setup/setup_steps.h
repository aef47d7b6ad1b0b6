// The first phases of data::setup, each a step over the whole site table:
// buffer clean-up, the split of study sites that matched several reference
// sites, strand alignment, allele-label alignment with the removal of sites
// that stay unaligned, and the data summary with its site checks.
#pragma once

#include <string>

#include "data.h"

// Buffer sites (outside the "-int" interval) that the run does not use:
// with "-restrict_buffer_to_scaffold" those without study data, then, when
// a reference panel exists and the run does not keep them, the
// reference-only ones (types 0 and 1).
void remove_buffer_snps(data& run);
// Each study site that matched several reference sites at its position
// becomes a study-only record (type 3) followed by a reference record, both
// after the other records of that position.
void convert_multi_match_snps(data& run);

// What the strand alignment does with one panel's labels at one site.
enum class strand_call { keep, label_flip, frequency_flip };
// One panel's view of a site: allele labels, strand field ("*" when no
// strand was given) and allele-1 frequency.
struct panel_view {
    const std::string& a0;
    const std::string& a1;
    const std::string& strand;
    double freq;
};
// Whether panel m goes onto the other strand to agree with its reference r.
// A/T and C/G sites are decided by frequency (`by_frequency`, no explicit
// strand, both frequencies known), the others by their labels.
strand_call strand_decision(const panel_view& m, const panel_view& r, bool by_frequency);
// Panel 1 onto Panel 0's strand, then the study panel onto the reference's.
void align_strands(data& run);

// Whether a panel's labels (a0, a1) name the reference pair (r0, r1) in the
// opposite allele order (for equal labels: the label is r1).
bool labels_reversed(const std::string& a0, const std::string& a1, const std::string& r0,
                     const std::string& r1);
// Exchanges allele 0 and allele 1 of the study panel / of Panel 1 at one
// site: labels, frequency and every stored code.
void recode_panel2(snp& s);
void recode_panel1(data& run, snp& s);
// Re-codes the study panel and Panel 1 where their labels stand in the
// reference's reverse order, then (with a reference panel, unless
// "-no_remove") removes the typed sites whose allele pairs still differ.
void align_allele_labels(data& run);

// Prints the data summary, ends the runs that have nothing to impute or to
// write, and with "-fill_holes" chooses the panel whose holes are filled and
// the panel that fills them.
void summarise_data(data& run);
