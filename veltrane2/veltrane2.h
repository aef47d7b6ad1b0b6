// veltrane2: genotype imputation by MCMC over a haplotype copying model.
//
// The chief declarations of the program: the option record `parameters`, the
// site record `snp` and the run object `data`, whose methods are the steps
// of a run. The sources around this header each hold one concern (option
// table, command line, option validation, helpers, the random layer, the
// compressed-input layer, checked line fields, the reading sequence and one
// file per reader, site matching, site types, the genetic map, the allele
// frequency estimate); the set-up, engine and writers add their own files.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/iostreams/filtering_stream.hpp>

#include "random.h"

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

// Stored haplotype samples of one site: for each slot (a study individual)
// and each of its two haplotypes one bit per stored iteration, packed in one
// array so that a site costs one allocation however many individuals it has.
class sample_bits {
public:
    // `slots` slots of two rows of `iterations` bits, all clear.
    void resize(std::size_t slots, std::size_t iterations);
    bool get(std::size_t slot, int hap, std::size_t iteration) const;
    void set(std::size_t slot, int hap, std::size_t iteration, bool value);
    std::size_t slots() const { return slots_; }
    std::size_t iterations() const { return iterations_; }

private:
    std::size_t index(std::size_t slot, int hap, std::size_t iteration) const {
        return (slot * 2 + static_cast<std::size_t>(hap)) * iterations_ + iteration;
    }
    std::size_t slots_ = 0;
    std::size_t iterations_ = 0;
    std::vector<std::uint64_t> words_;
};

// One site across the three panels. Panel 0 = reference haplotypes, Panel 1 =
// second reference panel, Panel 2 = study panel. A panel lacks the site when
// its allele-0 label is "*" (all three labels "*", frequency -1.0).
//
// Per-panel vectors have three entries ([0] Panel 0, [1] Panel 1, [2]
// Panel 2); per-genotype-panel vectors two ([0] Panel 1, [1] Panel 2).
// Alleles and genotype calls are single bytes; genotype-probability triples
// are stored flat, three values per individual (individual i at 3i .. 3i+2).
struct snp {
    std::string rs_id;
    std::string snp_id;  // "---" for a site known from a legend only
    double map_position = 0;  // model units: 0.04 * Ne * cM
    std::vector<std::uint8_t> ref_input_haps;  // Panel 0 as read: 0, 1, 2 = missing
    std::vector<std::vector<std::uint8_t>> haps;  // per panel, per haplotype row: 0, 1 (2 = missing)
    std::string p0_a0, p0_a1, p0_strand;
    double p0_freq = -1.0;
    std::vector<std::vector<std::vector<bool>>> fwd_store_flags;
    std::array<bool, 3> gpanel_flags{{false, false, false}};  // per panel: alleles swapped
    bool in_gtcounts = false;
    std::vector<std::vector<float>> gen_probs;     // per genotype panel, 3 per individual
    std::vector<std::vector<double>> gen_probs_d;  // per genotype panel, 3 per individual
    std::string p2_a0, p2_a1, p2_strand;
    double p2_freq = -1.0;
    std::vector<std::vector<std::uint8_t>> gen_calls;  // per genotype panel: 0, 1, 2; 3 = no call
    std::string p1_a0, p1_a1, p1_strand;
    double p1_freq = -1.0;
    int type = -1;
    int hap_type = -1;
    bool p1_masked = false;
    bool ref_masked = false;
    // Transition terms of the copying model from this site to the next; their
    // shape is fixed by the switch-rate code and the sweeps together.
    std::vector<std::vector<std::vector<double>>> sw_terms_hap;
    std::vector<std::vector<double>> sw_terms_a;
    std::vector<std::vector<double>> sw_terms_b, sw_terms_c, sw_terms_d;
    std::vector<std::vector<std::vector<double>>> dip_terms;
    std::vector<std::vector<std::vector<std::vector<double>>>> dip_terms4;
    int dip_state_1 = -1, dip_state_2 = -1;
    int hap_state = -1;
    std::vector<std::vector<double>> fwd_dip;
    std::vector<double> fwd_hap;
    int cur_genotype = 0;
    std::vector<double> cur_allele_probs;
    std::vector<std::vector<int>> gt_counts;        // [0] heterozygous, [1] homozygous allele 1
    std::vector<std::vector<double>> gt_prob_sums;  // same layout
    std::vector<std::vector<double>> allele_prob_sums;  // [haplotype 0/1][individual]
    std::vector<std::vector<double>> selfcheck_allele_probs;
    std::vector<std::vector<std::vector<double>>> selfcheck_sums;
    double certainty_sum = 0;
    double fwd_scale = 1.0;
    int pgs_slot = 0;
    sample_bits hap_samples;  // [slot][haplotype][stored iteration]
    std::vector<double> pair_certainty;
    std::vector<bool> p2_phase_known;
    std::vector<bool> p1_phase_known;
    std::vector<bool> p2_in_known_haps;
    std::vector<bool> p1_in_known_haps;
    std::vector<bool> p2_init_set;
    std::vector<bool> p1_init_set;
};

// Thrown to end a run: the message (if any) has been written already, and
// main returns `status`.
struct run_end {
    int status;
};

// Whether an input file is read through gzip: its name ends in ".gz" and is
// longer than those three characters.
bool is_gzipped(std::string name);
// Whether a file of that name exists (stat succeeds).
bool file_exists(const std::string& name);

// The strand complement of a one-letter base label ("A" <-> "T", "C" <-> "G");
// every other label is returned unchanged.
std::string flip(const std::string& label);
// The unordered pair of two allele labels: their concatenation, with the
// one-letter pairs written in one fixed order ("TA" -> "AT", "GC" -> "CG",
// "CA" -> "AC", "GA" -> "AG", "TC" -> "CT", "TG" -> "GT").
std::string allele_comb(const std::string& a0, const std::string& a1);

using site_iterator = std::multimap<long, snp>::iterator;
using site_range = std::pair<site_iterator, site_iterator>;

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

// The run object: the whole state of one run. main builds one, copies the
// parsed options into `params` and calls vazuri(); every step of the run is
// a method working on these members. Never copied.
class data {
public:
    data();
    ~data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    // ---- The run ----------------------------------------------------------

    // Runs the whole imputation: option validation, summaries, reading,
    // set-up, the MCMC loop and the outputs.
    void vazuri();
    // Validates and completes the options, fixes the analysis region, builds
    // the output-type mask and creates the memory-saving directory.
    void process_input();
    // Creates the directory `wanted` (mode 0700), or, when that name is
    // taken, a fresh unique directory beside it; returns the path created,
    // with a final "/", or "" when neither could be made.
    std::string make_private_directory(const std::string& wanted);
    // Steps of the run whose bodies come with the summaries, the set-up and
    // the writers.
    void print_nomenclature();
    void print_files();
    void setup();
    void print_params();

    // ---- Reading the input --------------------------------------------------

    // Reads the genetic map, the side files and the three panels (study panel
    // first, then Panel 1, then Panel 0) into the site table, applies the
    // site rules and sizes the copying-state tables.
    void read_data();
    // The sections of read_data, in their order.
    void read_genetic_map();
    void read_genotype_panel(int panel);  // GEN file of Panel 2 ("-g") or Panel 1 ("-g_ref")
    void read_hap_sample_input(int panel);  // first hap-sample file of a panel
    void read_initial_haps();               // "-hap_init_g"
    // Matches the kept known-haplotypes samples to the kept -sample_g samples.
    void build_known_haps_sample_index();
    void read_known_haps();                 // "-known_haps_g"
    void align_panel_strand(int panel);     // strand step and report of a panel
    void read_reference_haps(int panel);    // "-h"/"-l" pair of Panel 0 or Panel 1
    void initialize_missing_ref_panel_snp_info();  // "-fill_holes" placeholders
    // Ends the run (status 0) when no site is left in the region.
    void stop_if_no_sites();
    // Removes or converts the sites that break the panel hierarchy and
    // applies the SNP inclusion list.
    void apply_site_hierarchy();
    // Copying-state counts per kind of update, their maxima and buffers.
    void size_copying_states();

    // Side files. read_side_files reads a panel's strand file, SNP
    // exclusion list, sample lists and sample file, in that order.
    void read_side_files(int panel);
    void read_strand_file(const std::string& file, int panel, std::map<long, std::string>& map);
    void read_snp_list(const std::string& file, std::set<std::string>& ids, int panel);
    void read_sample_inclusion_exclusion_list(const std::string& file, std::set<std::string>& ids,
                                              int panel, bool inclusion);
    void read_sample_file(const std::string& file, const std::set<std::string>& excluded,
                          const std::set<std::string>& included, std::vector<bool>& mask, int panel,
                          bool for_known_haps, bool is_main_diploid);

    // The strand step for one record of a panel: complements both labels
    // when strand_map lists the position with "-", and stores the listed
    // strand label. Labels other than A, C, G, T are never touched.
    void apply_strand_map(std::string& a0, std::string& a1, std::string& strand, long position);

    // Whether `ids` names a site by its snp_id, its rs_id or its position.
    bool site_listed(const std::set<std::string>& ids, const std::string& snp_id,
                     const std::string& rs_id, long position);

    // Finds the site of `range` (all at one position) that a record with the
    // labels a0/a1 of `panel` joins: 1 with `found` naming it, else 0.
    // Ambiguous matches of a reference record are recorded in `ambiguous`
    // and reported as a warning.
    int find_compatible_snp(std::string a0, std::string a1, int panel, site_iterator& found,
                            site_range range, std::set<long>& ambiguous);
    // Copies `src` over `dst` (keeping dst's pair certainties), clears the
    // panels not named in `panels` (none when it is empty) and recomputes the
    // site type from the panels left.
    void copy_snp(snp src, snp& dst, std::set<int> panels);

    // ---- Model quantities used while reading ------------------------------

    // Scaled genetic position (model units) of a base-pair position, from
    // the genetic map: interpolated between map points, extrapolated beyond
    // them; 0 when the map is empty.
    double phys2gen(long position) const;
    // Allele-1 frequency by EM under Hardy-Weinberg proportions from
    // genotype-probability triples stored flat (three per individual).
    // Takes one draw from the process-wide generator.
    double calculate_allele_freq_via_em(const std::vector<float>& triples);

    // ---- Messages ---------------------------------------------------------

    // Informational text, to standard output and then to the summary log.
    void say(const std::string& text);
    // One warning line to the warnings file (only while warnings are on);
    // counted in n_warnings.
    void warning(const std::string& message);
    // An error: an empty line, the message and two line ends on standard
    // output and in the summary log; then the run ends with status 1.
    [[noreturn]] void fail(const std::string& message);
    // The same for a message that carries its own layout: a line end, then
    // `text` as it stands.
    [[noreturn]] void fail_text(const std::string& text);
    // Writes `text` (after a line end) to both streams without ending the run.
    void show_error(const std::string& text);

    // Decimal text of an integer, for file names and messages.
    std::string stringify(long n);
    std::string stringify(int n);

    // ---- Site storage -----------------------------------------------------

    // Moves the site table, in position order (equal positions in insertion
    // order), into the contiguous `sites` / `site_positions` arrays and
    // empties `snps`. For the sweeps, once reading and set-up are done.
    void freeze_sites();

    // ---- Members ----------------------------------------------------------

    Random random;    // kit object; no draw goes through it
    Uniform uniform;  // every draw: the next value of Random::RNG
    parameters params;

    // The site table while reading and set-up edit it: position -> record,
    // equal positions in insertion order.
    std::multimap<long, snp> snps;
    // The same records once frozen (freeze_sites): contiguous, in table order.
    std::vector<snp> sites;
    std::vector<long> site_positions;
    bool sites_frozen = false;

    std::vector<double> map_gen;  // 0.04 * Ne * cM, parallel to map_pos
    std::vector<long> map_pos;
    long region_start = -1, region_end = -1;      // interval with its buffer
    long interval_start = -1, interval_end = -1;  // the "-int" interval
    std::vector<std::vector<int>> cond_states;    // [0] panel, [1] row of each state
    std::vector<int> state_draws;
    std::vector<std::vector<double>> dist_matrix;
    std::vector<std::vector<unsigned int>> dist_to_hap1, dist_to_hap2;
    std::vector<std::vector<unsigned int>> dist_combined;
    std::vector<std::vector<std::vector<double>>> dip_emission_1, dip_emission_2,
        dip_emission_3, dip_emission_4;
    int n_haps_panel0 = 0;
    int n_inds_panel1 = 0, n_haps_panel1 = 0;
    int n_inds_panel2 = 0, n_haps_panel2 = 0;
    int max_hap_states = 0, max_dip_states = 0;
    int type_bound = 4;
    bool has_reference = false;
    bool chrx_haploid_males = false;
    bool chrx_all_diploid = false;
    std::vector<int> n_haploid_inds{0, 0};  // [0] Panel 1, [1] Panel 2
    std::vector<int> n_diploid_inds{0, 0};
    std::vector<std::vector<int>> sex;        // per genotype panel: 1 male, 2 female
    std::vector<std::vector<int>> hap_index;  // per genotype panel: first haplotype row
    std::vector<int> stored_iters;
    std::vector<int> selfcheck_iters;
    int informed_start = -1;
    bool write_hap_samples = false;
    bool tmp_sample_files = false;
    bool vazuri_missing_typed = false;
    bool reference_only_run = false;
    bool update_panel2 = false, update_panel1 = false, update_panel0 = false;
    int fill_source_panel = -1;
    int fill_target_panel = -1;
    std::vector<bool> output_types;  // index = site type 0..3
    std::vector<bool> phase_known_g, phase_known_g_ref;
    std::vector<bool> update_inds_g, update_inds_g_ref, update_haps_h;
    std::vector<bool> setup_mask_1, setup_mask_2;
    // [0 haploid / 1 diploid][panel updated][panel drawn from]
    std::vector<std::vector<std::vector<int>>> n_states;
    std::vector<std::vector<std::vector<int>>> n_states_surrogate;
    std::vector<std::vector<std::vector<double>>> theta;
    std::vector<std::vector<std::vector<std::vector<std::vector<double>>>>> mutation_matrices;
    std::vector<std::string> legend_header;
    std::vector<std::string> filter_fields, filter_ops;
    std::vector<double> filter_num_values;
    std::vector<std::string> filter_str_values;
    std::vector<bool> filter_is_numeric;
    bool has_numeric_filter = false, has_text_filter = false;
    int dip_sampling_successes = 0, dip_sampling_failures = 0;
    int hap_sampling_successes = 0, hap_sampling_failures = 0;
    int n_warnings = 0;
    std::ofstream summary_log;
    std::ofstream warnings_log;
    boost::iostreams::filtering_ostream debug_weighting_stream;
    boost::iostreams::filtering_ostream ref_copy_probs_stream;
    boost::iostreams::filtering_ostream all_copy_probs_stream;
    std::set<std::string> excluded_samples_g, excluded_samples_g_ref, excluded_samples_h;
    std::set<std::string> included_samples_g, included_samples_g_ref, included_samples_h;
    std::vector<std::vector<std::string>> sample_ids_g;             // [0] ID_1, [1] ID_2
    std::vector<std::vector<std::string>> sample_ids_known_haps_g;  // [0] ID_1, [1] ID_2
    std::vector<long> intermed_posns;
    std::set<long> multi_match_posns;
    std::vector<std::vector<std::vector<double>>> mem_save_checkpoints;
    std::vector<std::vector<double>> hap_sweep_store;
    std::vector<std::vector<double>> dip_forward, dip_forward_2;
    std::vector<double> dip_work_1, dip_work_2, dip_work_3, dip_work_4;
    std::vector<double> hap_work;
    std::vector<std::vector<std::vector<std::vector<std::vector<int>>>>> copy_state_panel,
        copy_state_index, copy_state_dist1, copy_state_dist2;
    std::vector<std::vector<double>> terminal_fwd_sums;
    std::vector<std::vector<double>> ref_hap_likelihoods;
    std::vector<std::vector<double>> hap_likelihoods;
    std::vector<double> dip_likelihoods;

    // Working state of read_data (empty outside it).
    read_work reading;

    // The memory-saving directory this run created (with its final "/"), or
    // empty when it created none; the end of the run removes exactly this.
    std::string mem_save_dir;
};
