// The run object of veltrane2: the whole state of one run and the steps of
// a run as its methods, and the exception that ends a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aligned_vector.h"
#include "engine/copy_state_records.h"
#include "engine/haploid_plan.h"
#include "engine/haploid_sparse.h"
#include "engine/pair_groups.h"
#include "engine/pair_records.h"
#include "input/read_work.h"
#include "output/result_file.h"
#include "packed_haplotypes.h"
#include "parameters.h"
#include "random.h"
#include "random_subset.h"
#include "setup/checkpoints.h"
#include "snp.h"

class input_lines;
class text_output;

// Thrown to end a run: the message (if any) has been written already, and
// main returns `status`.
struct run_end {
    int status;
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

    // Emission table of one update kind (see mutation_matrix).
    using emission_table = std::array<std::array<double, 4>, 3>;

    // The steps of a run, by stage; the folder that holds each stage's
    // sources is named in its heading.

    // ==== The run (data.cpp, run/) ==============================================

    // Runs the whole imputation: option validation, summaries, reading,
    // set-up, the MCMC loop and the outputs.
    void vazuri();

    // Validates and completes the options, fixes the analysis region, builds
    // the output-type mask and creates the memory-saving directory (not
    // under `validation_only`).
    void process_input();

    // Creates the directory `wanted` (mode 0700), or, when that name is
    // taken, a fresh unique directory beside it; returns the path created,
    // with a final "/", or "" when neither could be made.
    std::string make_private_directory(const std::string& wanted);

    // The summaries printed at the start of a run (run_summary.cpp).
    void print_nomenclature();
    void print_files();
    void print_params();

    // The run log banner, the distance matrix and the MCMC iterations over
    // the three panels, up to the last stored iteration.
    void run_mcmc();

    // Everything after the MCMC loop: sampling rates, the result files in
    // their fixed order, the warnings, temporary files and the logs.
    void end_of_run();

    // Temporary sample files of the memory-saving phasing.
    void output_current_haps_to_tmp(int iter);
    void read_current_haps_from_tmp(int ind);
    void remove_tmp_sampled_haps();
    // Their helpers: the file of an iteration, the copy by individual that
    // the first read of a phasing pass builds, and the quiet removal of
    // everything the run created there (the destructor calls it, so that a
    // run ending in an error leaves nothing behind).
    std::string tmp_sample_file(int iter);
    void build_tmp_sample_copy();
    void close_tmp_sample_copy();
    void discard_tmp_files();

    // ==== Reading the input (input/) ============================================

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
    // Opens a study haplotype file of the HAPS layout ("-hap_init_g" or
    // "-known_haps_g", named `option`) and reads its first row: returns the
    // number of individuals, sets `width` (the fields of every row; 5 for an
    // empty file, whose `any_row` is false). Ends the run when the file is
    // missing or its codes do not pair up.
    std::size_t open_study_haps(input_lines& lines, const std::string& file, const std::string& option,
                                bool& any_row, std::size_t& width);
    void align_panel_strand(int panel);     // strand step and report of a panel
    void read_reference_haps(int panel);    // "-h"/"-l" pair of Panel 0 or Panel 1
    // Legend filter rules ("-filt_rules_l"): parses them against
    // legend_header into the filter lists; each of the two tests returns true
    // when a numeric / text rule drops a legend row with these extra-column
    // values (one per legend_header entry).
    void parse_legend_filters();
    bool filter_legend_snp_by_num(const std::vector<std::string>& values, const long& position);
    bool filter_legend_snp_by_text(const std::vector<std::string>& values);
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

    // The sex (1 male, 2 female; 0 when not known) of the kept study
    // individual `rank`, and the row of its first haplotype.
    int study_sex(std::size_t rank) const;
    std::size_t study_hap_slot(std::size_t rank) const;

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

    // Scaled genetic position (model units) of a base-pair position, from
    // the genetic map: interpolated between map points, extrapolated beyond
    // them; 0 when the map is empty.
    double phys2gen(long position) const;

    // Distance matrix of "-distances_by_hap" (by_hap) or "-distances".
    void read_distances_file(bool by_hap);

    // Replaces a panel's haplotypes by those of its hap-sample input file for
    // iteration iter.
    void read_sampled_haps(int iter, int panel);

    // ==== Set-up and the model tables (setup/) ==================================

    // Turns the panels as read into a run the MCMC loop can sweep.
    void setup();

    // Allele-1 frequency by EM under Hardy-Weinberg proportions from
    // genotype-probability triples stored flat (three per individual).
    // Takes one draw from the process-wide generator.
    double calculate_allele_freq_via_em(const std::vector<float>& triples);

    // theta per update kind from the state counts (n_states, or the
    // whole-pool sizes n_states_family when `family`).
    void set_theta_panel(bool family);

    // Emission tables of every kind, the ordered-pair tables and, under
    // -prob_g / -prob_g_ref, each site's geno_probs.
    void set_mutation_matrix(bool family);

    // Transition weights of every kind at every site, from the genetic
    // distance to the previous site of the kind's level.
    void set_switch_rates(bool family);

    // With -fill_holes: the transitions of the panel with holes (stepping
    // over its holes) and of the hole-filling kind.
    void set_switch_rates_for_hole_filling(bool family);

    // Ends the run when a kind the MCMC will sweep has fewer than two copying
    // states, or when Panel 1 holds haploid individuals to update. Needs the
    // update flags and masks.
    void check_swept_kinds();

    // Which panels exist: Panel 0 with a "-h" file, Panel 1 with "-g_ref" or
    // two "-h" files; Panel 2 has haploid individuals under -haploid_g or
    // with males on chromosome X outside the pseudo-autosomal region.
    bool has_panel0() const;
    bool has_panel1() const;
    bool panel2_has_haploids() const;

    // Moves the site table, in position order (equal positions in insertion
    // order), into the contiguous `sites` / `site_positions` arrays and
    // empties `snps`. For the sweeps, once reading and set-up are done.
    void freeze_sites();
    // Calls visit(position, record) for every site in table order, on the
    // table as read or on the frozen arrays.
    template <class Visit>
    void for_each_site(Visit&& visit) {
        if (sites_frozen) {
            for (std::size_t k = 0; k < sites.size(); ++k) visit(site_positions[k], sites[k]);
        } else {
            for (auto& entry : snps) visit(entry.first, entry.second);
        }
    }

    // ==== The copying-model engine (engine/) ====================================

    // Every draw comes from the process-wide generator. c is the panel
    // updated, d the panel the copying states come from, ploidy 1 for an
    // update of a haplotype pair.

    // -- Choice of copying states --
    // Fill cond_states for unit a (a haplotype row, an individual's first
    // row, -1 for none): at random, nearest by mismatches to the unit's
    // current haplotype(s) (haploid: one haplotype), or by distance_matrix.
    void choose_random_conditioning_states(int a, int ploidy, int c, int d);
    void choose_informed_conditioning_states(int a, int ploidy, int c, int d, bool haploid);
    void choose_conditioning_states_from_dist_matrix(int a, int ploidy, int c, int d, bool by_haplotype);

    // The choosers fill cond_states with the K = n_states[ploidy][c][d] states in pool order
    // (Panel 0 haplotypes, then Panel 1, then Panel 2), -1 after the K-th
    // when the rows are longer; the matrix chooser's `a` is a haplotype row
    // (by_haplotype) or an individual of panel c.

    // M distinct numbers of start .. start + N - 1 (offsets immune1 and
    // immune2 left out), ascending, into state_draws; ends the run when
    // fewer than M are available.
    void draw_state_numbers(int N, int M, int start, int immune1, int immune2);
    // The common ranking: of the candidates listed in state_candidate_*,
    // marks the K nearest (every one below the K-th distance, ties at it
    // drawn at random; NaN distances rank last) in state_candidate_taken.
    void select_nearest_candidates(int K);
    // Global number of the first haplotype of panel p.
    int panel_offset(int p) const;
    // Lists in state_candidate_panel / _row, in pool order, the haplotypes
    // of the pool of an update of panel c drawn from panel d (panel d alone
    // when c < d, else panels 0 .. d), leaving out the global numbers
    // excluded1 and excluded2 (-1: none).
    void list_pool_candidates(int c, int d, int excluded1, int excluded2);
    // Writes the candidates marked in state_candidate_taken (all of them
    // when `all`) into cond_states, then the end marker after the K-th
    // entry; returns how many were written.
    int write_chosen_states(int K, bool all);
    // The rows r1 and r2 (-1: none) of panel c that the update after a
    // choice rewrites; the next informed choice re-reads their packed copies.
    void remember_updated_rows(int c, long r1, long r2);
    // Gives mismatches_first, _second and _best one row per panel of the
    // panel's haplotype count (when they do not have it yet).
    void size_mismatch_rows();

    // -- Haploid copying model --
    // Haplotype `hap` (individual `ind`) of panel c explained by the K states
    // of cond_states drawn from panels up to d (hole filling: panel d alone).

    // Forward sweep: keeps each visited site's forward values (fwd_hap,
    // fwd_scale); the second form returns the log10 likelihood of the data.
    void forward_sweep_haploid(int ind, int hap, int c, int d);
    double forward_sweep_haploid_store_prob(int ind, int hap, int c, int d);

    // Turns the kept forward values of the same update into posterior weights.
    void backward_sweep_haploid(int ind, int hap, int c, int d);

    // Draws a copying path backwards, then the alleles to be filled or imputed.
    void sample_haplotype(int ind, int hap, int c, int d, bool count);

    // Draws the hole alleles of a panel's haplotype from the driver's
    // hole-filling forward values; the flag is not read.
    void sample_haplotype_hole_filling(int hap, int c, int d, bool flag);

    // Allele-1 probability per output site from the posterior weights.
    void calculate_allele_probs(int hap, int c, int d, int slot, bool selfcheck);

    // One backward walk that samples, turns forward values into posteriors and
    // adds genotype sums and allele probabilities, as its flags ask.
    void infer_recursive_haploid(const bool& sample, const bool& posterior, const bool& store,
                                 const bool& allele_probs, const int& ind, const int& hap,
                                 const int& hap_slot, const int& sum_slot, const int& c, const int& d,
                                 const bool& count_draws, const bool& self_check);

    // -- Diploid copying model --
    // Diploid sweeps of individual ind of panel p (1 or 2).
    void forward_sweep_phasing(int ind, int p);
    double forward_sweep_phasing_store_prob(int ind, int p);
    void forward_sweep_phasing_ordered(int ind, int hap_a, int p);
    void backward_sweep_phasing(int ind, int p);
    void backward_sweep_phasing_ordered(int ind, int hap_a, int p);
    void calculate_genotype_probs(int ind, int dip, int p, int src);
    void calculate_genotype_probs_ordered(int ind, int hap_a, int dip, int p, int src, int pk);
    void sample_diplotype(const int& ind, const int& h, const int& p);
    void sample_diplotype_ordered(const int& ind, const int& h, const int& p);
    void sample_diplotype_mem_save(const int& ind, const int& h, const int& p);
    void infer_recursive_diploid(const bool& sample, const bool& posterior, const bool& genotype_probs,
                                 const int& ind, const int& h, const int& p);

    // The unordered forward sweep of an individual of unknown phase keeps
    // each visited site's pair matrix in fwd_dip (only the checkpoints under
    // -mem_save_1); the phase-known sweeps keep K rows of K ordered pairs
    // there. forward_sweep_phasing_local recomputes the matrices of the n
    // informative sites after the site `start` (an index into sweep_sites, whose
    // fwd_dip holds a stored matrix) into pair_forward_buffer[0..n-1];
    // row = p - 1; use_holes false skips the reference holes; E is the
    // caller's emission table.
    void forward_sweep_phasing_local(const int& ind, const int& p, const int& row, const int& K,
                                     const bool& use_holes, const bool& use_probs, const std::size_t& start,
                                     const int& n, const emission_table& E);

    // -- Results of the stored iterations and the final phasing --
    // Adds the current state of one individual to the per-site results at a
    // stored iteration (p 2: a study individual; p 0: a Panel 0 haplotype of
    // a reference-only run).
    void store_counts_or_haps(int ind, int h, int diploid, int p, int stored_index, bool selfcheck,
                              int known_rank, int unknown_rank, bool phase_known);

    // Consensus haplotypes at the end of a "-phase" run.
    void phase_fixed();            // consensus haplotypes of phase-known individuals
    void phase_pairwise();         // consensus haplotypes of the others

    // ==== Outputs (output/) =====================================================

    // Result files written after the loop.
    void output_mcmc();            // imputed genotypes ("-o")
    void mcmc_info();              // info table
    void mcmc_info_by_sample();    // per-sample info table
    void mcmc_accuracy();          // accuracy block of the run summary
    void output_pairwise_certainties();
    void output_phased_haps();
    void output_allele_probs();
    void output_merged_ref();
    void output_merged_gen();

    // Files written during the loop.
    void output_current_gtype_counts(int iter, int k);
    void output_current_gtype_counts_wt(int iter, int k);
    void output_ref_copy_probs(int ind, int k);
    void output_all_copy_probs(int ind, int hap);
    void output_current_copy_states(int iter, int dip, int upd, int src);

    // Writes the current haplotypes of every panel that has a hap-sample
    // output prefix ("-hap_samp_out_h", "-hap_samp_out_g_ref",
    // "-hap_samp_out_g") and an input, as file number iter + 1; set-up writes
    // the initial guesses as number 0 in a run without iterations.
    void output_current_haps(int iter);

    // ==== Messages (data.cpp, helpers.cpp) ======================================

    // Informational text, to standard output and then to the summary log.
    // A summary log that refuses it (a full disk) ends the run at once.
    void say(const std::string& text);
    // Ends the run on a summary log that could not be written: the message
    // goes to standard output only, and the log is removed.
    [[noreturn]] void summary_failed();
    // One warning line to the warnings file (only while warnings are on);
    // counted in n_warnings. A warnings file that refuses it ends the run.
    void warning(const std::string& message);
    // Ends the run on a warnings file that could not be written (as fail
    // does), removing it.
    [[noreturn]] void warnings_failed();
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

    // ---- Members ----------------------------------------------------------

    Random random;    // kit object; no draw goes through it
    Uniform uniform;  // every draw: the next value of Random::RNG
    parameters params;
    // The options as the command line gave them, before the derived names
    // and validation: which option named each output (set by the entry point).
    parameters given_options;
    // A run object that only validates a copy of the options, so that the
    // entry point knows every file of the run before it opens any: it writes
    // no message or warning and creates no directory.
    bool validation_only = false;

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
    // Candidate distances for the informed choice of copying states: a
    // distance file's matrix, or per-panel mismatch counts (work_storage.h).
    std::vector<std::vector<double>> distance_matrix;
    std::vector<std::vector<unsigned int>> mismatches_first, mismatches_second, mismatches_best;
    // Emission of an ordered observed allele pair (suffix: first haplotype's
    // allele, second's) given the alleles of the two copying states:
    // [0 Panel 1, 1 Panel 2][first state's allele][second state's allele].
    using ordered_emission_table = std::array<std::array<std::array<double, 2>, 2>, 2>;
    ordered_emission_table ordered_emission_00{}, ordered_emission_01{}, ordered_emission_10{},
        ordered_emission_11{};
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
    std::vector<int> stored_iterations;     // 0-based, increasing (schedules.h)
    std::vector<int> selfcheck_iterations;  // a subsequence of stored_iterations
    int informed_start = -1;
    bool write_hap_samples = false;
    bool tmp_sample_files = false;
    bool vazuri_missing_typed = false;
    // Set while the study updates of a stored iteration run: only then do
    // the samplers count their draws at missing study genotypes
    // (-mc_vazuri with -pgs_miss), as the counts are read per stored
    // iteration.
    bool counting_missing_draws = false;
    bool reference_only_run = false;
    bool update_panel2 = false, update_panel1 = false, update_panel0 = false;
    int fill_source_panel = -1;
    int fill_target_panel = -1;
    std::vector<bool> output_types;  // index = site type 0..3
    // Who the MCMC updates and who is phase-known (update_masks.h).
    std::vector<bool> to_update_panel0;  // per Panel 0 haplotype
    std::vector<bool> to_update_panel1, phase_known_panel1;  // per Panel 1 individual (haplotype with two -h files)
    std::vector<bool> to_update_panel2, phase_known_panel2;  // per study individual
    std::vector<bool> setup_mask_1, setup_mask_2;
    // [0 haploid / 1 diploid][panel updated][panel drawn from]
    std::vector<std::vector<std::vector<int>>> n_states;
    std::vector<std::vector<std::vector<int>>> n_states_family;  // whole-pool sizes
    // theta of each kind (-1: fewer than 2 states), 0.0 until computed.
    std::array<std::array<std::array<double, 3>, 3>, 2> theta{};
    // Emission table of each kind: rows = allele of the copying state
    // (haploid, rows 0-1) or copies of allele 1 in the two states (diploid,
    // rows 0-2); columns = observed allele or genotype, then missing (haploid
    // column 2, diploid column 3).
    std::array<std::array<std::array<emission_table, 3>, 3>, 2> mutation_matrix{};
    std::vector<std::string> legend_header;
    std::vector<std::string> filter_fields, filter_ops;
    std::vector<double> filter_num_values;
    std::vector<std::string> filter_str_values;
    std::vector<bool> filter_is_numeric;
    bool has_numeric_filter = false, has_text_filter = false;
    int dip_sampling_successes = 0, dip_sampling_failures = 0;
    // Haploid engine: the visit plan of the current update, the backward values
    // of the recursive inference, the sites of a hole-filling walk, and the
    // path draws that kept their state (stays) or switched.
    haploid_plan hap_plan;
    // Imputation from Panel 0 over the observed sites only (haploid_sparse.h).
    sparse_imputation sparse_imp;
    std::vector<double> hap_backward;
    std::vector<snp*> hole_fill_sites;
    std::vector<long> hole_fill_positions;
    long long hap_sampling_successes = 0, hap_sampling_failures = 0;
    int n_warnings = 0;
    std::ofstream summary_log;
    std::ofstream warnings_log;
    // The files the two logs opened: a log that could not be written is
    // removed (result_file.h).
    opened_output summary_file, warnings_file;
    // Per-iteration file of "-debug_weighting": always allocated, opened by
    // the MCMC driver for the passes that write it (text_output.h).
    std::unique_ptr<text_output> debug_weighting_stream;
    // Per-iteration files of "-show_ref_copy_probs" and
    // "-show_all_copy_probs" (result_file.h): created by the MCMC driver
    // around the passes that write them, empty otherwise.
    std::unique_ptr<result_file> ref_copy_probs_stream;
    std::unique_ptr<result_file> all_copy_probs_stream;
    std::set<std::string> excluded_samples_g, excluded_samples_g_ref, excluded_samples_h;
    std::set<std::string> included_samples_g, included_samples_g_ref, included_samples_h;
    std::vector<std::vector<std::string>> sample_ids_g;             // [0] ID_1, [1] ID_2
    std::vector<std::vector<std::string>> sample_ids_known_haps_g;  // [0] ID_1, [1] ID_2
    std::vector<long> intermed_positions;  // "-intermed_posns", in file order
    std::set<long> multi_match_posns;
    // HMM work storage, shaped once by set-up (work_storage.h).
    std::vector<double> hap_forward;  // one entry per haploid copying state
    // Pair matrix, flat: unordered pairs as a lower triangle row after row,
    // or K rows of K for the phase-known sweeps (pair_steps.h).
    std::vector<double> pair_forward;
    aligned_vector<double> pair_state_sums, pair_state_sums_next, pair_diagonal, pair_diagonal_next;
    // -mem_save_1 recomputation buffers: copies of hap_forward / pair_forward.
    std::vector<std::vector<double>> hap_forward_buffer;
    std::vector<std::vector<double>> pair_forward_buffer;
    // The diploid backward walks' own arrays (diploid_walk.h): the backward
    // triangle, its per-state sums and the states' alleles at two sites.
    std::vector<double> pair_backward, pair_backward_sums;
    std::vector<std::uint8_t> walk_alleles, walk_alleles_next;
    // The site table by index for the sweeps (sweep_sites), and the
    // per-state scratch of the pair sweeps: the allele each copying state
    // copies at the site in hand, and the same as a bit mask.
    std::vector<std::uint8_t> pair_alleles;
    // The sweep by groups of states: its work, and the states' alleles over a stretch.
    pair_groups pair_group_work;
    std::vector<std::uint8_t> pair_group_alleles;
    aligned_vector<std::int64_t> pair_allele_masks;
    // The panels and haplotypes of a forward sweep's copying states in
    // (panel, haplotype) order, and the addresses of what the next visits
    // read (the states' alleles at the next site in that order first), which
    // the pair step requests between its rows.
    struct state_ref {
        int panel, row;
    };
    std::vector<state_ref> pair_state_order;
    std::vector<const void*> pair_prefetch;
    // Where a sweep reads its states' alleles from the packed study-site
    // copies (packed_haps): each state's row of bits, and each state's word
    // of them for the study sites of one word.
    std::vector<const std::uint64_t*> pair_state_bits;
    std::vector<std::uint64_t> pair_state_words;
    site_index sweep_order;
    // The sites each rule of the diploid sweeps visits, on the frozen table
    // (visited_sites in diploid_sweeps.h).
    struct site_visit_list {
        int panel = 0, type_bound = 0;
        bool skip_holes = false;
        const snp* first = nullptr;
        std::size_t table_size = 0;
        std::vector<std::size_t> sites;
    };
    std::deque<site_visit_list> diploid_visit_lists;  // a deque: the lists stay put as rules are added
    // The copying states' alleles per site of the current diploid update, as
    // its forward sweep gathered them; the walks of the same update read
    // them from here instead of every state's row again (diploid_sweeps.cpp).
    struct state_allele_cache {
        bool on = false;
        int K = 0;
        std::vector<int> panel, row;
        std::vector<std::uint8_t> alleles, filled;
    } pair_allele_cache;
    // What the last unordered forward sweep kept for its walk in place of
    // every site's matrix (pair_records.h); keep_every_pair_matrix makes the
    // sweeps keep them all instead (for comparisons).
    pair_sweep_records pair_records;
    bool keep_every_pair_matrix = false;
    // Which checkpoint bits exist (the same at every site; checkpoints.h).
    checkpoint_layout checkpoint_shape;
    // Copy-state records of the informed chooser (copy_state_records.h):
    // panel, index within the panel and mismatch counts of every state slot.
    copy_state_table copy_state_panel, copy_state_hap, copy_state_mismatch_first,
        copy_state_mismatch_second;
    // Forward likelihoods for the -weight_vazurid_gt weighting.
    std::vector<std::vector<double>> terminal_fwd_current;  // 2 x 2
    std::vector<double> terminal_fwd_diploid;               // -nind
    std::vector<std::vector<double>> terminal_fwd_sums;     // 2 x -nind
    std::vector<std::vector<double>> terminal_fwd_baseline; // 2 x -nind

    // MCMC loop progress: stored iterations completed so far.
    int stored_iterations_done = 0;

    // Choice of copying states: the subset draws, the packed haplotypes of
    // the mismatch counts and the work lists of one choice (reused, so that
    // a choice does not allocate). Whatever replaces haplotypes in bulk
    // during the MCMC (the hap-sample re-reads) calls packed_haps.invalidate().
    RandomCombination2 random_base;
    packed_haplotypes packed_haps;
    std::vector<int> state_candidate_panel, state_candidate_row;
    std::vector<double> state_candidate_distance, state_ranked_distance;
    std::vector<char> state_candidate_taken, state_tie_mask;
    std::vector<int> state_row_owner;
    std::vector<std::uint64_t> packed_query_first, packed_query_second, packed_site_mask;
    // The sites one pass of the informed choice visits, and what they were
    // listed for: the updated panel, the type bound, the panels of the rows
    // to re-read and the packed copies' build (the list follows from these
    // alone on the frozen table). Never built: builds 0.
    std::vector<std::size_t> informed_visits;
    struct informed_visits_key {
        int panel = -1, type_bound = -1;
        std::uint8_t pending = 0;
        std::size_t builds = 0;
        bool operator==(const informed_visits_key& o) const {
            return panel == o.panel && type_bound == o.type_bound && pending == o.pending && builds == o.builds;
        }
    } informed_visits_for;

    // Working state of read_data (empty outside it).
    read_work reading;

    // Hap-sample inputs, per panel: the character of the allele string each
    // haplotype row reads (excluded individuals and a male's "-" skipped), and
    // the length of the allele strings of the first file.
    std::array<std::vector<std::size_t>, 3> hap_sample_columns;
    std::array<std::size_t, 3> hap_sample_width{};

    // Temporary sample files: those this run created, and the copy of their
    // alleles by individual (an unlinked file open on fd): the sites the
    // files hold, split into groups, each group's byte offset within the
    // block of one iteration, and the bytes of that block.
    struct tmp_sample_copy {
        int fd = -1;
        std::vector<snp*> sites;
        std::vector<bool> diploid;  // per study individual
        std::vector<std::size_t> group_start, group_offset;
        std::size_t iteration_bytes = 0;
    };
    std::vector<std::string> tmp_files_created;
    tmp_sample_copy tmp_copy;

    // The memory-saving directory this run created (with its final "/"), or
    // empty when it created none; the end of the run removes exactly this.
    std::string mem_save_dir;
};
