/*
 * Describes the command line as data: the constructor gives a parameters object its starting
 * values, and a table then links each option word to a kind and, in nearly every entry, to the
 * parameters field it concerns. The links are pointers to members, so the table holds no settings
 * itself and one table serves whichever parameters object it is applied to. The table is built
 * once on first use, and find looks words up through an index of pointers into it, so the table
 * must stay unchanged after that. The to_ functions turn an argument's text into a number and
 * report no errors, so bad input has to be caught elsewhere.
 */
#include "run/option_table.h"

#include <cstdlib>
#include <unordered_map>

// The text fields start as the four-character string "NULL", not as a null pointer or an empty
// string, so empty() is false for them and only a comparison with that text recognises the
// starting value. The field o is the exception, with a path relative to the working directory.
// Braces matter for k_hap, a vector of int: {500} makes one element equal to 500, whereas (500)
// would make five hundred zeros. Fields that start true, such as warn and remove, are what give
// the table's false-valued flags an effect.
parameters::parameters()
    : g("NULL"),
      g_ref("NULL"),
      known_haps_g("NULL"),
      known_haps_g_ref("NULL"),
      hap_init_g("NULL"),
      hap_init_g_ref("NULL"),
      hap_init_h("NULL"),
      m("NULL"),
      strand_g("NULL"),
      strand_g_ref("NULL"),
      strand_h("NULL"),
      o("./test.veltrane2"),
      i("NULL"),
      r("NULL"),
      w("NULL"),
      sample_g("NULL"),
      sample_g_ref("NULL"),
      sample_h("NULL"),
      sample_known_haps_g("NULL"),
      sample_known_haps_g_ref("NULL"),
      exclude_samples_g("NULL"),
      exclude_samples_g_ref("NULL"),
      exclude_samples_h("NULL"),
      include_samples_g("NULL"),
      include_samples_g_ref("NULL"),
      include_samples_h("NULL"),
      exclude_snps_g("NULL"),
      exclude_snps_g_ref("NULL"),
      exclude_snps_h("NULL"),
      include_snps("NULL"),
      intermed_posns("NULL"),
      distances("NULL"),
      distances_by_hap("NULL"),
      hap_samp_out_g("NULL"),
      hap_samp_out_g_ref("NULL"),
      hap_samp_out_h("NULL"),
      hap_samp_in_g("NULL"),
      hap_samp_in_g_ref("NULL"),
      hap_samp_in_h("NULL"),
      hap_samp_dir("NULL"),
      mem_save_str("NULL"),
      merge_ref_panels_output_gen("NULL"),
      merge_ref_panels_output_ref("NULL"),
      theta(-1),
      int_lo(-1),
      int_hi(-1),
      buffer(250),
      Ne(20000),
      call_thresh(0.9),
      selfcheck(0.2),
      prob_g_thresh(-1),
      seed(-1),
      nind(0),
      model(10),
      outdp(3),
      iter(30),
      burnin(10),
      informed_burnin(-1),
      thin(1),
      k(80),
      k_hap{500},
      weight_vazurid_gt(-1),
      print_allele_probs(false),
      o_gz(false),
      align_by_maf_g(false),
      align_by_maf_g_ref(false),
      align_by_label_g(false),
      align_by_label_g_ref(false),
      remove(true),
      vazuri_excluded(false),
      pgs(false),
      pgs_miss(false),
      pgs_prob(false),
      pgs_types{false, false},
      prob_g_ref_used(false),
      prob_g(false),
      prob_g_ref(false),
      prob_g_norm(true),
      phase(false),
      prephase_g(false),
      use_prephased_g(false),
      mem_save(false),
      mem_save_1(false),
      mem_save_2(false),
      remove_mem_save_dir(true),
      chrX(false),
      Xpar(false),
      haploid_g(false),
      counts_per_iter(false),
      counts_wt_per_iter(false),
      warn(true),
      mc_vazuri(false),
      random_cond(false),
      post_samp(false),
      fill_holes(false),
      snp_qc_info(true),
      sample_qc_info(true),
      show_diploid_copy_states(false),
      show_haploid_copy_states(false),
      show_ref_copy_probs(false),
      show_all_copy_probs(false),
      stage_one(false),
      stage_two(false),
      allow_hap_samp_in_filters(false),
      choose_diploid_family(true),
      use_panel1_for_type0_imputation(false),
      keep_donut_snps(false),
      merge_ref_panels(false),
      suppress_imputation_output(false),
      include_buffer_in_output(false),
      include_buffer_in_output_haps_only(false),
      include_unphased_sites_in_output_haps(false),
      debug_weighting(false),
      allow_large_regions(false),
      choose_states_from_scaffold(false),
      restrict_buffer_to_scaffold(false),
      keep_buffer_ref_snps(false),
      strict_allele_matching(false),
      verbose(false),
      use_old_code(false) {}

namespace options {
namespace {

using P = parameters;

// A flag takes its value from the table entry, not from the command line, which lets one kind
// cover words that switch on and words that switch off. For example "-verbose" is paired with
// true, while "-no_warn" is paired with false on the field warn. The last argument gives an entry
// a display text of its own; null means that it has none.
option flag(const char* word, bool P::*member, bool value = true, const char* text = nullptr) {
    // The kind and the member pointer filled in below must agree, since the kind is what tells a
    // reader of the entry which pointer to use. The helpers that follow keep the same pairing for
    // their own types.
    option o{word, kind::flag};
    o.flag = member;
    o.flag_value = value;
    o.flag_text = text;
    return o;
}

// The kind can be overridden so that an option stored as a plain string can still be told apart
// from ordinary texts; the two "-merge_ref_panels_output" entries use this with text_listed.
option text(const char* word, std::string P::*member, kind what = kind::text) {
    option o{word, what};
    o.text = member;
    return o;
}

option real(const char* word, double P::*member) {
    option o{word, kind::real};
    o.real = member;
    return o;
}

// The field must be exactly an int, because a pointer to a double or long member does not convert;
// a mismatched table entry therefore fails to compile.
option integer(const char* word, int P::*member) {
    option o{word, kind::integer};
    o.integer = member;
    return o;
}

option text_list(const char* word, std::vector<std::string> P::*member) {
    option o{word, kind::text_list};
    o.text_list = member;
    return o;
}

// There is no default kind here because the two options stored as vectors of int have different
// ones: "-os" is a plain integer_list and "-k_hap" has its own kind.
option integer_list(const char* word, std::vector<int> P::*member, kind what) {
    option o{word, what};
    o.integer_list = member;
    return o;
}

// To add an option, add one entry with the full word, leading dash included, through the helper
// that matches the field's type. The order of entries is the order in which anyone walking the
// table meets them. "-int" and "-seed" are built directly with a kind and no member pointer, so
// code handling those kinds must choose the target fields itself and must not follow a pointer
// from the entry.
std::vector<option> build_table() {
    return {
        // Lists.
        text_list("-filt_rules_l", &P::filt_rules_l),
        text_list("-h", &P::h),
        text_list("-l", &P::l),
        integer_list("-os", &P::os, kind::integer_list),
        integer_list("-k_hap", &P::k_hap, kind::k_hap),

        // File names and other texts.
        text("-g", &P::g),
        text("-g_ref", &P::g_ref),
        text("-known_haps_g", &P::known_haps_g),
        text("-known_haps_g_ref", &P::known_haps_g_ref),
        text("-hap_init_g", &P::hap_init_g),
        text("-hap_init_g_ref", &P::hap_init_g_ref),
        text("-hap_init_h", &P::hap_init_h),
        text("-m", &P::m),
        text("-strand_g", &P::strand_g),
        text("-strand_g_ref", &P::strand_g_ref),
        text("-strand_h", &P::strand_h),
        text("-o", &P::o),
        text("-i", &P::i),
        text("-r", &P::r),
        text("-w", &P::w),
        text("-sample_g", &P::sample_g),
        text("-sample_g_ref", &P::sample_g_ref),
        text("-sample_h", &P::sample_h),
        text("-sample_known_haps_g", &P::sample_known_haps_g),
        text("-exclude_samples_g", &P::exclude_samples_g),
        text("-exclude_samples_g_ref", &P::exclude_samples_g_ref),
        text("-exclude_samples_h", &P::exclude_samples_h),
        text("-include_samples_g", &P::include_samples_g),
        text("-include_samples_g_ref", &P::include_samples_g_ref),
        text("-include_samples_h", &P::include_samples_h),
        text("-exclude_snps_g", &P::exclude_snps_g),
        text("-exclude_snps_g_ref", &P::exclude_snps_g_ref),
        text("-exclude_snps_h", &P::exclude_snps_h),
        text("-include_snps", &P::include_snps),
        text("-intermed_posns", &P::intermed_posns),
        text("-distances", &P::distances),
        text("-distances_by_hap", &P::distances_by_hap),
        text("-hap_samp_out_g", &P::hap_samp_out_g),
        text("-hap_samp_out_g_ref", &P::hap_samp_out_g_ref),
        text("-hap_samp_out_h", &P::hap_samp_out_h),
        text("-hap_samp_in_g", &P::hap_samp_in_g),
        text("-hap_samp_in_g_ref", &P::hap_samp_in_g_ref),
        text("-hap_samp_in_h", &P::hap_samp_in_h),
        text("-hap_samp_dir", &P::hap_samp_dir),
        text("-mem_save_str", &P::mem_save_str),
        text("-merge_ref_panels_output_gen", &P::merge_ref_panels_output_gen, kind::text_listed),
        text("-merge_ref_panels_output_ref", &P::merge_ref_panels_output_ref, kind::text_listed),

        // Numbers.
        real("-theta", &P::theta),
        option{"-int", kind::interval},
        real("-buffer", &P::buffer),
        real("-Ne", &P::Ne),
        real("-call_thresh", &P::call_thresh),
        real("-selfcheck", &P::selfcheck),
        real("-prob_g_thresh", &P::prob_g_thresh),
        option{"-seed", kind::seed},
        integer("-nind", &P::nind),
        integer("-model", &P::model),
        integer("-outdp", &P::outdp),
        integer("-iter", &P::iter),
        integer("-burnin", &P::burnin),
        integer("-informed_burnin", &P::informed_burnin),
        integer("-thin", &P::thin),
        integer("-k", &P::k),
        integer("-weight_vazurid_gt", &P::weight_vazurid_gt),

        // Flags.
        flag("-print_allele_probs", &P::print_allele_probs),
        flag("-o_gz", &P::o_gz),
        flag("-align_by_maf_g", &P::align_by_maf_g),
        flag("-align_by_maf_g_ref", &P::align_by_maf_g_ref),
        flag("-no_align_by_label_g", &P::align_by_label_g, false),
        flag("-no_align_by_label_g_ref", &P::align_by_label_g_ref, false),
        flag("-no_remove", &P::remove, false),
        flag("-vazuri_excluded", &P::vazuri_excluded),
        flag("-pgs", &P::pgs),
        flag("-pgs_miss", &P::pgs_miss),
        flag("-pgs_prob", &P::pgs_prob),
        flag("-prob_g", &P::prob_g),
        flag("-prob_g_ref", &P::prob_g_ref),
        flag("-no_prob_g_norm", &P::prob_g_norm, false),
        flag("-phase", &P::phase),
        flag("-prephase_g", &P::prephase_g),
        flag("-use_prephased_g", &P::use_prephased_g),
        flag("-mem_save", &P::mem_save),
        flag("-mem_save_1", &P::mem_save_1),
        flag("-mem_save_2", &P::mem_save_2),
        flag("-no_remove_mem_save_dir", &P::remove_mem_save_dir, false),
        flag("-chrX", &P::chrX),
        flag("-Xpar", &P::Xpar),
        flag("-haploid_g", &P::haploid_g),
        flag("-counts_per_iter", &P::counts_per_iter),
        flag("-counts_wt_per_iter", &P::counts_wt_per_iter),
        flag("-no_warn", &P::warn, false),
        flag("-mc_vazuri", &P::mc_vazuri),
        flag("-random_cond", &P::random_cond),
        flag("-post_samp", &P::post_samp, true, "-post_samp [NOT FULLY IMPLEMENTED]"),
        flag("-fill_holes", &P::fill_holes),
        flag("-no_snp_qc_info", &P::snp_qc_info, false),
        flag("-no_sample_qc_info", &P::sample_qc_info, false),
        flag("-show_diploid_copy_states", &P::show_diploid_copy_states),
        flag("-show_haploid_copy_states", &P::show_haploid_copy_states),
        flag("-show_ref_copy_probs", &P::show_ref_copy_probs),
        flag("-show_all_copy_probs", &P::show_all_copy_probs),
        flag("-stage_one", &P::stage_one),
        flag("-stage_two", &P::stage_two),
        flag("-allow_hap_samp_in_filters", &P::allow_hap_samp_in_filters),
        flag("-choose_diploid_family", &P::choose_diploid_family, false),
        flag("-use_panel1_for_type0_imputation", &P::use_panel1_for_type0_imputation),
        flag("-keep_donut_snps", &P::keep_donut_snps),
        flag("-merge_ref_panels", &P::merge_ref_panels),
        flag("-suppress_imputation_output", &P::suppress_imputation_output),
        flag("-include_buffer_in_output", &P::include_buffer_in_output),
        flag("-include_buffer_in_output_haps_only", &P::include_buffer_in_output_haps_only),
        flag("-include_unphased_sites_in_output_haps", &P::include_unphased_sites_in_output_haps),
        flag("-debug_weighting", &P::debug_weighting),
        flag("-allow_large_regions", &P::allow_large_regions),
        flag("-choose_states_from_scaffold", &P::choose_states_from_scaffold),
        flag("-restrict_buffer_to_scaffold", &P::restrict_buffer_to_scaffold),
        flag("-strict_allele_matching", &P::strict_allele_matching),
        flag("-verbose", &P::verbose),
        flag("-use_old_code", &P::use_old_code),
    };
}

}  // namespace

// The local static is built on the first call, which avoids depending on the order in which
// globals in different source files are initialised. Later calls return the same vector, so
// addresses of its elements stay valid until the program's statics are destroyed.
const std::vector<option>& table() {
    static const std::vector<option> all = build_table();
    return all;
}

// Matches the whole word, case included: "-k" does not find "-k_hap", and "-ne" does not find
// "-Ne". The returned pointer refers to the entry inside the table, so the caller must not delete
// it.
const option* find(const std::string& word) {
    // Building the index calls table() first, so the vector is complete before any address is
    // taken, and it is destroyed after the index that points into it.
    static const std::unordered_map<std::string, const option*> by_word = [] {
        std::unordered_map<std::string, const option*> index;
        // The loop variable must be a reference; with a copy, each stored pointer would refer to a
        // temporary that ends with its iteration. emplace leaves an existing key alone, so if a
        // word were entered twice the earlier entry would win.
        for (const option& o : table()) index.emplace(o.word, &o);
        return index;
    }();
    const auto it = by_word.find(word);
    // An unknown word gives null, which callers must test before using the result.
    return it == by_word.end() ? nullptr : it->second;
}

// Reads leading decimal digits and ignores whatever follows: "12abc" gives 12, "1e3" gives 1, and
// "abc" or an empty text gives 0, the same as a real "0". Where long has 64 bits, the cast keeps
// the low 32, so "4294967297" becomes 1.
int to_int(const std::string& text) {
    // strtol's long, kept in 32 bits as the option members are.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Parses like to_int but without narrowing, so the range is that of the platform's long. A number
// beyond it comes back as the nearest limit.
long to_long(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Accepts exponents, so "1e3" gives 1000 here. Text with no leading number gives 0, and the
// decimal separator follows the current C locale.
double to_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace options
