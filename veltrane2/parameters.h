// The option record of veltrane2: one member per command-line option (file
// names, numbers, flags) and the few values derived from them.
#pragma once

#include <array>
#include <string>
#include <vector>

class parameters {
public:
    parameters();

    // Words of the flag options given (and of the two merge outputs), in
    // command-line order, for the run summary.
    std::vector<std::string> active_flags;

    // Files and names. A file option that is not given holds "NULL".
    std::vector<std::string> filt_rules_l;
    std::vector<std::string> h;
    std::string g;
    std::string g_ref;
    std::string known_haps_g;
    std::string known_haps_g_ref;
    std::string hap_init_g;
    std::string hap_init_g_ref;
    std::string hap_init_h;
    std::string m;
    std::vector<std::string> l;
    std::string strand_g;
    std::string strand_g_ref;
    std::string strand_h;
    std::string o;
    std::string i;
    std::string r;
    std::string w;
    std::string sample_g;
    std::string sample_g_ref;
    std::string sample_h;
    std::string sample_known_haps_g;
    std::string sample_known_haps_g_ref;  // set by no option
    std::string exclude_samples_g;
    std::string exclude_samples_g_ref;
    std::string exclude_samples_h;
    std::string include_samples_g;
    std::string include_samples_g_ref;
    std::string include_samples_h;
    std::string exclude_snps_g;
    std::string exclude_snps_g_ref;
    std::string exclude_snps_h;
    std::string include_snps;
    std::string intermed_posns;
    std::string distances;
    std::string distances_by_hap;
    std::string hap_samp_out_g;
    std::string hap_samp_out_g_ref;
    std::string hap_samp_out_h;
    std::string hap_samp_in_g;
    std::string hap_samp_in_g_ref;
    std::string hap_samp_in_h;
    std::string hap_samp_dir;
    std::string mem_save_str;
    std::string merge_ref_panels_output_gen;
    std::string merge_ref_panels_output_ref;

    // Numbers.
    double theta;
    double int_lo;
    double int_hi;
    double buffer;  // kilobases on each side of the interval
    double Ne;
    double call_thresh;
    double selfcheck;
    double prob_g_thresh;
    long seed;  // the seed actually used, written by main
    int nind;
    int model;
    int outdp;
    std::vector<int> os;
    int iter;
    int burnin;
    int informed_burnin;
    int thin;
    int k;
    std::vector<int> k_hap;
    int weight_vazurid_gt;

    // Flags.
    bool print_allele_probs;
    bool o_gz;
    bool align_by_maf_g;
    bool align_by_maf_g_ref;
    bool align_by_label_g;
    bool align_by_label_g_ref;
    bool remove;
    bool vazuri_excluded;
    bool pgs;
    bool pgs_miss;
    bool pgs_prob;
    std::array<bool, 2> pgs_types;  // [0] type 2 sites, [1] type 3 sites; derived
    bool prob_g_ref_used;           // derived
    bool prob_g;
    bool prob_g_ref;
    bool prob_g_norm;
    bool phase;
    bool prephase_g;
    bool use_prephased_g;
    bool mem_save;
    bool mem_save_1;
    bool mem_save_2;
    bool remove_mem_save_dir;
    bool chrX;
    bool Xpar;
    bool haploid_g;
    bool counts_per_iter;
    bool counts_wt_per_iter;
    bool warn;
    bool mc_vazuri;
    bool random_cond;
    bool post_samp;
    bool fill_holes;
    bool snp_qc_info;
    bool sample_qc_info;
    bool show_diploid_copy_states;
    bool show_haploid_copy_states;
    bool show_ref_copy_probs;
    bool show_all_copy_probs;
    bool stage_one;
    bool stage_two;
    bool allow_hap_samp_in_filters;
    bool choose_diploid_family;
    bool use_panel1_for_type0_imputation;
    bool keep_donut_snps;
    bool merge_ref_panels;
    bool suppress_imputation_output;
    bool include_buffer_in_output;
    bool include_buffer_in_output_haps_only;
    bool include_unphased_sites_in_output_haps;
    bool debug_weighting;
    bool allow_large_regions;
    bool choose_states_from_scaffold;
    bool restrict_buffer_to_scaffold;
    bool keep_buffer_ref_snps;  // derived
    bool strict_allele_matching;
    bool verbose;
    bool use_old_code;
};
