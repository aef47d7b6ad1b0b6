// The per-site result storage: which arrays a stored site receives, by its
// type and the run's options, and which sites receive any.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "phasing_fixture.hpp"
#include "setup/site_storage.h"

namespace {

// Three study individuals (six haplotypes), the second phase-known; four
// stored iterations; a reference panel (type bound 3); every type written;
// region [0, 1000] around the interval [100, 900].
void prepare(data& run) {
    // The flags mark which of the three individuals have known phase. Under -phase the cases below
    // split on them: the two unknown ones get certainties and samples, the known one gets
    // allele-probability sums.
    phasing_fixture::study_panel(run, {false, true, false});
    // These four entries are the last factor of the sample shapes, as in 2x2x4.
    run.stored_iterations = {6, 7, 8, 9};
    // Self-check starts off, so the "self" part of a shape stays "-/-" until a case turns it on.
    run.params.selfcheck = 0;
}

// Puts a bare site into the run and hands back a reference to the stored element, not to the local
// copy. Callers keep that reference across set_site_storage, and in the range test across further
// insertions, so the element has to stay where it is.
snp& add_site(data& run, long position, int type, int missing) {
    snp s;
    s.type = s.hap_type = type;
    s.haps.assign(3, {});
    s.gen_calls.assign(2, {});
    // A typed site brings its own three study calls, the last one missing (code 3). An untyped
    // site starts with an empty row, so a "calls 3" there can come only from the pass.
    if (type >= 2) s.gen_calls[1] = {0, 1, 3};
    // Going in, the field carries the number of missing entries: 2 leads to a 2x2 counts array and
    // 1 to a 2x1 sums array. The cases that check it afterwards expect 0 where such an array was
    // made, and the unchanged 1 where none was.
    s.missing_slot = missing;
    return run.snps.emplace(position, std::move(s))->second;
}

template <class Rows>
std::string rows(const Rows& r) {
    // The emptiness test has to come first, since r[0] does not exist in an empty array. An array
    // of two rows and three columns prints as "2x3".
    if (r.empty()) return "-";
    return std::to_string(r.size()) + "x" + std::to_string(r[0].size());
}

// The site's arrays in a few words: counts, sums, allele-probability sums,
// certainties, samples (slots x rows x iterations), study haplotypes and
// calls rows, self-check sums; "-" for an array the site does not have.
std::string shape_of(const snp& s) {
    std::string text = "counts " + rows(s.gt_counts) + " sums " + rows(s.gt_sums) + " probs " +
                       rows(s.allele_prob_sums);
    text += " cert " + (s.phase_certainty.empty() ? std::string("-") : std::to_string(s.phase_certainty.size()));
    text += " samples " + (s.phase_samples.slots() == 0
                               ? std::string("-")
                               : std::to_string(s.phase_samples.slots()) + "x" +
                                     std::to_string(s.phase_samples.rows()) + "x" +
                                     std::to_string(s.phase_samples.iterations()));
    // Index 2 is the study panel. Its full length is six, two haplotypes for each of three
    // individuals.
    text += " haps " + (s.haps[2].empty() ? std::string("-") : std::to_string(s.haps[2].size()));
    text += " calls " + (s.gen_calls[1].empty() ? std::string("-") : std::to_string(s.gen_calls[1].size()));
    // The index is the type the site is treated as, 0 or 1, so "-/2x3" means sums for type 1
    // alone.
    text += " self " + rows(s.selfcheck_gt_sums[0]) + "/" + rows(s.selfcheck_gt_sums[1]);
    return text;
}

// One row of the table: the site to add, the change to the prepared run, and the expected text of
// shape_of. A negative missing_after, the default, leaves the slot unchecked.
struct storage_case {
    const char* name;
    int type;
    int missing;
    std::function<void(data&)> options;
    std::string shape;
    int missing_after = -1;  // missing_slot after the pass, when checked
};

}  // namespace

TEST(SiteStorage, ArraysOfAStoredSiteByTypeAndOptions) {
    const auto none = [](data&) {};
    const std::vector<storage_case> cases{
        {"untyped site: summed probabilities of every individual", 1, 0, none,
         "counts - sums 2x3 probs - cert - samples - haps - calls - self -/-"},
        {"untyped site, -mc_vazuri: counts", 0, 0, [](data& r) { r.params.mc_vazuri = true; },
         "counts 2x3 sums - probs - cert - samples - haps - calls - self -/-"},
        {"reference-only run: counts over the missing entries", 0, 2,
         [](data& r) { r.reference_only_run = true; },
         "counts 2x2 sums - probs - cert - samples - haps - calls - self -/-", 0},
        {"reference-only run without missing entries: sums", 0, 0,
         [](data& r) { r.reference_only_run = true; },
         "counts - sums 2x3 probs - cert - samples - haps - calls - self -/-"},
        {"typed site without -pgs options: nothing", 2, 1, none,
         "counts - sums - probs - cert - samples - haps - calls 3 self -/-", 1},
        {"typed site, -pgs with known haplotypes and -print_allele_probs", 2, 0,
         [](data& r) {
             // With these three settings the typed site gets both sums and allele-probability sums
             // over three columns. The -phase case further down uses the same three and ends with
             // one probability column instead.
             r.params.pgs = true;
             r.params.known_haps_g = "k.haps";
             r.params.print_allele_probs = true;
         },
         "counts - sums 2x3 probs 2x3 cert - samples - haps - calls 3 self -/-"},
        {"typed site, -pgs_prob -mc_vazuri: counts", 2, 0,
         [](data& r) {
             r.params.pgs_prob = true;
             r.params.mc_vazuri = true;
         },
         "counts 2x3 sums - probs - cert - samples - haps - calls 3 self -/-"},
        {"typed site, -pgs_miss: sums over its missing entries", 2, 1, [](data& r) { r.params.pgs_miss = true; },
         "counts - sums 2x1 probs - cert - samples - haps - calls 3 self -/-", 0},
        {"typed site, -pgs_miss -nind 2: the third individual's missing call gets no entry", 2, 1,
         [](data& r) {
             // The missing call belongs to the individual at index 2, and nind = 2 admits indices
             // 0 and 1. No entry is left, so the sums array is absent although the site came in
             // with one missing entry.
             r.params.pgs_miss = true;
             r.params.nind = 2;
         },
         "counts - sums - probs - cert - samples - haps - calls 3 self -/-"},
        {"typed site, -pgs_miss without a missing entry: nothing", 2, 0,
         [](data& r) { r.params.pgs_miss = true; },
         "counts - sums - probs - cert - samples - haps - calls 3 self -/-"},
        {"-phase, untyped: allele probabilities of the phase-known one", 1, 0,
         [](data& r) { r.params.phase = true; },
         "counts - sums 2x3 probs 2x1 cert - samples - haps 6 calls - self -/-"},
        {"-phase -mc_vazuri, untyped: every individual sampled, missing calls", 0, 0,
         [](data& r) {
             // Samples 3x2x4 are three individuals, two haplotypes and four stored iterations. The
             // certainties number two even here, because they cover the individuals of unknown
             // phase while the samples cover all three.
             r.params.phase = true;
             r.params.mc_vazuri = true;
         },
         "counts 2x3 sums - probs - cert 2 samples 3x2x4 haps 6 calls 3 self -/-"},
        {"-phase, typed with -pgs: no allele-probability sums of the typed kind", 2, 0,
         [](data& r) {
             // Two slots now, not three: without -mc_vazuri the phase-known individual is not
             // sampled and has the one probability column instead.
             r.params.phase = true;
             r.params.pgs = true;
             r.params.known_haps_g = "k.haps";
             r.params.print_allele_probs = true;
         },
         "counts - sums 2x3 probs 2x1 cert 2 samples 2x2x4 haps - calls 3 self -/-"},
        {"-phase with temporary sample files: one slot", 2, 0,
         [](data& r) {
             // Two individuals of unknown phase remain, as the two certainties show, but they
             // share one slot of 2 rows by 4 iterations.
             r.params.phase = true;
             r.tmp_sample_files = true;
         },
         "counts - sums - probs 2x1 cert 2 samples 1x2x4 haps - calls 3 self -/-"},
        {"-phase with everyone phase-known: no samples, no certainties", 2, 0,
         [](data& r) {
             // Overrides the flags set by prepare. With no unknown phase left, the probability
             // sums widen from one column to three, and both the samples and the certainties
             // disappear.
             r.params.phase = true;
             r.phase_known_panel2.assign(3, true);
         },
         "counts - sums - probs 2x3 cert - samples - haps - calls 3 self -/-"},
        {"-phase -haploid_g -mc_vazuri: one row per slot", 2, 0,
         [](data& r) {
             // A haploid individual has one haplotype, so a slot shrinks from 2x4 to 1x4. As in
             // the untyped -mc_vazuri case there are three slots and two certainties.
             r.params.phase = true;
             r.params.haploid_g = true;
             r.params.mc_vazuri = true;
         },
         "counts - sums - probs - cert 2 samples 3x1x4 haps - calls 3 self -/-"},
        {"-selfcheck at a type 2 site: sums for types 0 and 1", 2, 0,
         [](data& r) { r.params.selfcheck = 0.1; },
         "counts - sums - probs - cert - samples - haps - calls 3 self 2x3/2x3"},
        {"-selfcheck with type 0 not written", 2, 0,
         [](data& r) {
             // Self-check treats the type 2 site as type 0 and as type 1, and an output type that
             // is switched off loses its array without affecting the other.
             r.params.selfcheck = 0.1;
             r.output_types[0] = false;
         },
         "counts - sums - probs - cert - samples - haps - calls 3 self -/2x3"},
        {"-selfcheck under -mc_vazuri: none", 2, 0,
         [](data& r) {
             r.params.selfcheck = 0.1;
             r.params.mc_vazuri = true;
         },
         "counts - sums - probs - cert - samples - haps - calls 3 self -/-"},
    };
    for (const storage_case& c : cases) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run);
        // The options go in before the pass, which reads them to choose the arrays, and after
        // prepare, whose settings they may override.
        c.options(run);
        snp& s = add_site(run, 500, c.type, c.missing);
        // An empty plan, so no checkpoint has a say in the shapes.
        checkpoint_plan none_planned;
        set_site_storage(run, none_planned);
        EXPECT_EQ(c.shape, shape_of(s));
        if (c.missing_after >= 0) {
            EXPECT_EQ(c.missing_after, s.missing_slot);
        }
        // Everything starts at zero (certainties at -1, samples clear).
        for (int v : s.gt_counts.values()) EXPECT_EQ(0, v);
        // Loops over an array the site does not have run zero times, so the same checks serve all
        // the cases.
        for (double v : s.gt_sums.values()) EXPECT_EQ(0.0, v);
        for (double v : s.phase_certainty) EXPECT_EQ(-1.0, v);
        // Study haplotypes created by the pass start as 2, which is neither allele 0 nor allele 1.
        for (auto h : s.haps[2]) EXPECT_EQ(2, h);
        // Typed sites are left out because their calls are the 0, 1, 3 of add_site; calls made for
        // an untyped site must all be missing.
        if (c.type <= 1) {
            for (auto g : s.gen_calls[1]) EXPECT_EQ(3, g);
        }
    }
}

TEST(SiteStorage, OnlySitesOfTheStorageRangeAndOutputTypesGetArrays) {
    const std::string nothing = "counts - sums - probs - cert - samples - haps - calls - self -/-";
    const std::string sums = "counts - sums 2x3 probs - cert - samples - haps - calls - self -/-";
    // The five sites stay the same in both rounds; the option changes the outcome for the one at
    // 50 alone, which lies in the region [0, 1000] but outside the interval [100, 900].
    for (const bool whole_region : {false, true}) {
        SCOPED_TRACE(whole_region ? "-include_buffer_in_output" : "interval only");
        data run;
        prepare(run);
        run.params.include_buffer_in_output = whole_region;
        // Switches type 1 off, which makes the site at 600 unwritten although its position lies in
        // the interval.
        run.output_types[1] = false;
        snp& buffer = add_site(run, 50, 0, 0);
        snp& inside = add_site(run, 500, 0, 0);
        snp& unwritten = add_site(run, 600, 1, 0);
        snp& bound = add_site(run, 700, 3, 0);  // the type bound: never stored
        snp& beyond = add_site(run, 2000, 0, 0);
        checkpoint_plan none_planned;
        set_site_storage(run, none_planned);
        EXPECT_EQ(whole_region ? sums : nothing, shape_of(buffer));
        EXPECT_EQ(sums, shape_of(inside));
        EXPECT_EQ(nothing, shape_of(unwritten));
        // The three calls are those add_site stored for a site of type 2 or above; the pass added
        // nothing to them.
        EXPECT_EQ("counts - sums - probs - cert - samples - haps - calls 3 self -/-", shape_of(bound));
        EXPECT_EQ(nothing, shape_of(beyond));
    }
}

TEST(SiteStorage, CopyStateTablesHoldEveryKindsSlots) {
    struct row {
        const char* name;
        bool diploid;
        // Expected table size: units are the individuals or haplotypes that get a row, slots the
        // copying states a row can hold.
        std::size_t units, slots;
    };
    for (const row& c : {row{"diploid: one row per study individual", true, 3, 4},
                         row{"haploid: per study haplotype, the larger of the two kinds", false, 6, 5}}) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run);
        (c.diploid ? run.params.show_diploid_copy_states : run.params.show_haploid_copy_states) = true;
        // The indices are diploid or haploid, updated panel, source panel. The diploid table takes
        // its 4 slots from this kind; the haploid one must take the larger of 3 and 5, or rows of
        // the Panel 0 kind would not fit.
        run.n_states[1][2][2] = 4;
        run.n_states[0][2][1] = 3;  // Panel 0 and Panel 1
        run.n_states[0][2][0] = 5;  // Panel 0 alone, more states
        checkpoint_plan none_planned;
        set_site_storage(run, none_planned);
        for (const copy_state_table* t : {&run.copy_state_panel, &run.copy_state_hap,
                                          &run.copy_state_mismatch_first, &run.copy_state_mismatch_second}) {
            EXPECT_EQ(c.units, t->units());
            EXPECT_EQ(c.slots, t->slots());
            // The last slot of the last unit of the last kind lies inside the table.
            EXPECT_EQ(0, t->row(1, 2, 2, c.units - 1)[c.slots - 1]);
        }
        // Rows of different kinds and units do not overlap.
        run.copy_state_panel.row(0, 2, 0, 1)[0] = 7;
        // The 7 went into unit 1 of source panel 0, so this looks at the same unit of the other
        // source panel. The next two lines look at the end of the unit before and the start of the
        // unit after, where rows laid out too tightly would show it.
        EXPECT_EQ(0, run.copy_state_panel.row(0, 2, 1, 1)[0]);
        EXPECT_EQ(0, run.copy_state_panel.row(0, 2, 0, 0)[c.slots - 1]);
        EXPECT_EQ(0, run.copy_state_panel.row(0, 2, 0, 2)[0]);
    }
    // Without either copy-state option the table is not allocated at all.
    data run;
    prepare(run);
    checkpoint_plan none_planned;
    set_site_storage(run, none_planned);
    EXPECT_TRUE(run.copy_state_panel.empty());
}
