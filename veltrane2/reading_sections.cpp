// Sections of the reading sequence that the reference-panel, strand,
// placeholder, initial- and known-haplotype and hap-sample readers fill in.
// Until they land, each of these sections reads nothing and leaves the site
// table as it is.
#include "veltrane2.h"

void data::read_hap_sample_input(int /*panel*/) {}
void data::read_initial_haps() {}
void data::read_known_haps() {}
void data::align_panel_strand(int /*panel*/) {}
void data::read_reference_haps(int /*panel*/) {}
void data::initialize_missing_ref_panel_snp_info() {}
void data::read_strand_file(const std::string& /*file*/, int /*panel*/,
                            std::map<long, std::string>& /*map*/) {}
