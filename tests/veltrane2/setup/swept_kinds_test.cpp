// The check of the update kinds a run will sweep: a swept kind with fewer
// than two copying states, or haploid Panel 1 individuals to update, end the
// run at set-up; the same counts in kinds the run never sweeps do not.
#include <gtest/gtest.h>

#include "model_run.hpp"

// Each case changes a run that would pass the check, and names the message it must end with. The
// cases that go on show that a low count does no harm in a kind the run does not sweep.
TEST(SweptKinds, KindsWithTooFewStates) {
    // Panels of 4 haplotypes, 2 individuals each; every kind has 10 states
    // unless the case says otherwise. Output types 0-3 are all asked for.
    struct {
        const char* name;
        std::function<void(data&)> run;
        // Compared as the beginning of the output, so a case may give just the part that names the
        // kind and the count.
        const char* error;  // "" when the run goes on
    } const cases[] = {
        {"nothing updated", [](data&) {}, ""},
        {"diploid study individuals updated, one state",
         [](data& r) {
             r.update_panel2 = true;
             // The indices of n_states are diploid or haploid, updated panel, source panel; this
             // is the diploid update of the study from itself. One state is just below the minimum
             // of 2.
             r.n_states[1][2][2] = 1;
         },
         "ERROR: The updates of Panel 2 individuals would copy from 1 conditioning haplotype, but the copying "
         "model needs at least 2. Please supply more haplotypes to copy from, or raise -k."},
        {"... but no iteration to run",
         [](data& r) {
             r.update_panel2 = true;
             r.n_states[1][2][2] = 1;
             // The same low count passes, because with zero iterations no update is ever swept.
             r.params.iter = 0;
         },
         ""},
        {"... but not marked for updates",
         [](data& r) {
             r.update_panel2 = true;
             // The general switch is on, but neither individual is marked, so the kind has nothing
             // to sweep.
             r.to_update_panel2 = {false, false};
             r.n_states[1][2][2] = 1;
         },
         ""},
        {"haploid study individuals, no state",
         [](data& r) {
             r.update_panel2 = true;
             r.params.haploid_g = true;
             // With haploid_g the study moves to the haploid kind, first index 0, and the message
             // points to -k_hap instead of -k. A count of 0 also takes the plural "haplotypes".
             r.n_states[0][2][2] = 0;
         },
         "ERROR: The updates of haploid Panel 2 individuals would copy from 0 conditioning haplotypes, but the "
         "copying model needs at least 2. Please supply more haplotypes to copy from, or raise the -k_hap "
         "values."},
        {"haploid study individuals: the diploid kind is not swept",
         [](data& r) {
             r.update_panel2 = true;
             r.params.haploid_g = true;
             // The mirror image of the case above: the haploid kind keeps its 10 states, and the
             // empty diploid kind is ignored.
             r.n_states[1][2][2] = 0;
         },
         ""},
        {"Panel 0 haplotypes updated", [](data& r) {
             r.update_panel0 = true;
             r.n_states[0][0][0] = 1;
         },
         "ERROR: The updates of Panel 0 haplotypes would copy from 1"},
        {"hole filling", [](data& r) {
             r.params.fill_holes = true;
             r.fill_target_panel = 0;
             r.fill_source_panel = 2;
             // The kind follows from the two panels set above: target 0, source 2.
             r.n_states[0][0][2] = 0;
         },
         "ERROR: The hole filling of Panel 0 from Panel 2 would copy from 0"},
        {"type 0 of Panel 1 from Panel 0", [](data& r) {
             r.params.use_panel1_for_type0_imputation = true;
             r.n_states[0][1][0] = 1;
         },
         "ERROR: The imputation of Panel 1 haplotypes from Panel 0 would copy from 1"},
        {"study haplotypes imputed from Panel 1", [](data& r) { r.n_states[0][2][1] = 1; },
         "ERROR: The imputation of Panel 2 haplotypes from the reference panels would copy from 1"},
        {"... type 1 not an output type", [](data& r) {
             r.n_states[0][2][1] = 1;
             // With type 1 not written, the imputation from Panel 1 is not needed, so its single
             // state no longer matters.
             r.output_types[1] = false;
         },
         ""},
        {"study haplotypes imputed from Panel 0", [](data& r) { r.n_states[0][2][0] = 1; },
         "ERROR: The imputation of Panel 2 haplotypes from Panel 0 would copy from 1"},
        {"... type 0 taken from Panel 1 instead", [](data& r) {
             r.n_states[0][2][0] = 1;
             // Type 0 now comes from Panel 1, and self-check, on by default in this test, is off
             // too, so the kind with one state is not swept.
             r.params.use_panel1_for_type0_imputation = true;
             r.params.selfcheck = 0;
         },
         ""},
        {"Panel 1 individuals updated", [](data& r) {
             r.update_panel1 = true;
             r.n_states[1][1][1] = 0;
         },
         "ERROR: The updates of Panel 1 individuals would copy from 0"},
        {"haploid Panel 1 individual updated", [](data& r) {
             r.update_panel1 = true;
             r.chrx_haploid_males = true;
             r.sex = {{2, 1}, {2, 2}};
             // In the first list of sex the second individual has code 1, the male. He is the one
             // marked for an update here, and in the next case the mark moves to the other
             // individual. The state counts are all sufficient, so the error is due to him alone.
             r.to_update_panel1 = {false, true};
         },
         "ERROR: Panel 1 holds haploid individuals (males on chromosome X outside the pseudo-autosomal region) "
         "that need updates, and the program cannot update haploid individuals of Panel 1. Please supply "
         "their haplotypes complete, or leave them out of the -g_ref panel."},
        {"... the male not updated", [](data& r) {
             r.update_panel1 = true;
             r.chrx_haploid_males = true;
             r.sex = {{2, 1}, {2, 2}};
             r.to_update_panel1 = {true, false};
         },
         ""},
    };
    for (const auto& c : cases) {
        model_run m;
        // The counts and the settings below must be in place before the case runs, since it
        // overwrites single values of them.
        m.set_counts(10);
        m.run.params.iter = 5;
        m.run.params.selfcheck = 0.2;
        m.run.n_haps_panel0 = m.run.n_haps_panel1 = m.run.n_haps_panel2 = 4;
        m.run.n_inds_panel1 = m.run.n_inds_panel2 = 2;
        c.run(m.run);
        // The call gives -1 when the check returns normally and the exit status when it ends the
        // run.
        const int status = m.call([](data& r) { r.check_swept_kinds(); });
        if (std::string(c.error).empty()) {
            EXPECT_EQ(-1, status) << c.name << ": " << m.out;
        } else {
            EXPECT_EQ(1, status) << c.name;
            // Position 0 means the output starts with a line break and the expected text; whatever
            // follows is not compared.
            EXPECT_EQ(0u, m.out.find(std::string("\n") + c.error)) << c.name << ": " << m.out;
        }
    }
}
