// Strand alignment between panels: Panel 1's labels onto Panel 0's strand,
// then the study panel's onto the strand of the reference panel that has the
// site. Only labels change; which allele is 0 and which 1 is settled by the
// allele-label alignment afterwards.
#include "setup/setup_steps.h"

namespace {

// Stands both for a missing allele label and for a strand that was not given.
const std::string absent = "*";

// A/T and C/G are their own complements: flipping the strand of such a pair gives the same two
// letters, so labels alone cannot tell the strands apart.
bool strand_ambiguous(const std::string& pair) { return pair == "AT" || pair == "CG"; }

// A frequency the decision may use: an allele-1 frequency in [0, 1]. Panels
// without data at a site carry -1.
bool known(double f) { return f >= 0.0 && f <= 1.0; }

// The label pairs that name the other strand of each other.
bool complementary(const std::string& m, const std::string& r, bool m_equal) {
    // Every pair is spelled in alphabetical order: A/C read on the other strand is T/G, which
    // appears here as GT.
    static const char* const differing[][2] = {{"AC", "GT"}, {"GT", "AC"}, {"AG", "CT"}, {"CT", "AG"}};
    // A panel showing one letter twice matches when its complement is among the reference letters:
    // AA flips to TT, and T occurs in CT and GT. The pairs AT and CG are left out because
    // strand_decision handles them before it comes here.
    static const char* const equal[][2] = {{"AA", "CT"}, {"AA", "GT"}, {"CC", "AG"}, {"CC", "GT"},
                                           {"GG", "AC"}, {"GG", "CT"}, {"TT", "AC"}, {"TT", "AG"}};
    if (m_equal) {
        for (const auto& pair : equal)
            if (m == pair[0] && r == pair[1]) return true;
    } else {
        for (const auto& pair : differing)
            if (m == pair[0] && r == pair[1]) return true;
    }
    return false;
}

// Both labels flip together and keep their places, so the stored allele-1 frequency still belongs
// to the second label.
void flip_labels(std::string& a0, std::string& a1) {
    a0 = flip(a0);
    a1 = flip(a1);
}

// The counts of one step.
struct strand_counts {
    // The sites field also counts sites skipped for lack of labels; it is the "out of" figure in
    // the report.
    long sites = 0, label_flips = 0, frequency_flips = 0;
};

// Applies the decision to panel m's labels; a label flip of a panel with an
// explicit strand is reported as a conflict.
void align_site(data& run, std::string& a0, std::string& a1, const std::string& strand, double freq,
                const panel_view& r, bool by_frequency, strand_counts& counts,
                const std::string& conflict) {
    switch (strand_decision({a0, a1, strand, freq}, r, by_frequency)) {
        case strand_call::keep:
            return;
        case strand_call::frequency_flip:
            ++counts.frequency_flips;
            break;
        case strand_call::label_flip:
            ++counts.label_flips;
            // Only a label flip can contradict a given strand, because strand_decision returns a
            // frequency flip only when the strand is absent.
            if (strand != absent) run.warning(conflict);
            break;
    }
    flip_labels(a0, a1);
}

void report(data& run, const std::string& pair_words, const std::string& panel,
            const strand_counts& counts, bool by_frequency) {
    const std::string out_of = " out of " + run.stringify(counts.sites) + " SNPs in Panel " + panel + "\n";
    run.say(" --flipped strand due to allele mismatch at " + run.stringify(counts.label_flips) + out_of);
    // Without the frequency test no frequency flip can be decided, so its count would be zero and
    // its lines are left out.
    if (!by_frequency) return;
    run.say("\n-checking strand alignment between " + pair_words +
            " by MAF at A/T and C/G SNPs lacking explicit strand info\n");
    run.say(" --flipped strand due to allele frequency discordance at " +
            run.stringify(counts.frequency_flips) + out_of);
}

std::string conflict_start(data& run, long position, const std::string& panel) {
    return "WARNING: An explicit +/- strand alignment was provided for the SNP at position " +
           run.stringify(position) + " in Panel " + panel + ", but this alignment";
}

}  // namespace

// Tries three cases in order: an ambiguous pair in m, a single letter in m against an ambiguous
// reference, and everything else by the complement tables. The first two need frequencies and give
// way to an explicit strand of m; the last looks at labels alone and can overrule that strand.
strand_call strand_decision(const panel_view& m, const panel_view& r, bool by_frequency) {
    const std::string cm = allele_comb(m.a0, m.a1);
    const bool given_strand = m.strand != absent;
    if (strand_ambiguous(cm)) {
        if (!by_frequency || given_strand || !known(m.freq) || !known(r.freq))
            return strand_call::keep;
        // Both frequencies of the same letter, the one other than `letter`.
        const std::string letter = cm == "AT" ? "T" : "G";
        // The frequency belongs to a1, so it is turned round when a1 is the other letter. With m =
        // A/T at 0.2, fm becomes 0.8, the frequency of A; with r = T/A at 0.3, fr stays 0.3.
        const double fm = m.a1 == letter ? 1.0 - m.freq : m.freq;
        const double fr = r.a1 == letter ? 1.0 - r.freq : r.freq;
        // The value apart is the difference as labelled, and same is the difference once m is
        // flipped, fm - (1 - fr). For fm = 0.8 and fr = 0.3 they are -0.5 and 0.1, so flipping
        // brings the panels closer. Squaring drops the sign, and a tie, such as fm = 0.25 with fr
        // = 0.5, keeps the labels.
        const double same = fm + fr - 1.0, apart = fr - fm;
        return same * same < apart * apart ? strand_call::frequency_flip : strand_call::keep;
    }
    const bool m_equal = m.a0 == m.a1;
    const std::string cr = allele_comb(r.a0, r.a1);
    if (m_equal && strand_ambiguous(cr)) {
        // The frequency of m is not needed here, since its one letter is compared with the
        // reference's commoner allele. For r = A/T at 0.1 that is A, so TT flips and AA stays; at
        // exactly 0.5 a1 counts as the commoner.
        if (!by_frequency || given_strand || !known(r.freq)) return strand_call::keep;
        const std::string& common = r.freq < 0.5 ? r.a0 : r.a1;
        return common != m.a0 ? strand_call::frequency_flip : strand_call::keep;
    }
    return complementary(cm, cr, m_equal) ? strand_call::label_flip : strand_call::keep;
}

void align_strands(data& run) {
    const parameters& p = run.params;
    const bool panel0 = run.has_panel0(), panel1 = run.has_panel1();

    if (panel0 && panel1) {
        const bool by_frequency = p.align_by_maf_g_ref;
        run.say("\n-checking strand alignment between Panel 1 and Panel 0 by allele labels\n");
        strand_counts counts;
        for (auto& [position, s] : run.snps) {
            // This step takes the sites of types 1 and 2, the study step below those of types 2
            // and 3.
            if (s.type != 1 && s.type != 2) continue;
            ++counts.sites;
            if (s.p1_a0 == absent || s.p1_a1 == absent || s.p0_a0 == absent || s.p0_a1 == absent)
                continue;
            const std::string conflict =
                s.p1_strand == absent
                    ? std::string()
                    : conflict_start(run, position, "1") +
                          " conflicts with the observed alleles in Panel 1 and Panel 0. VELTRANE2 "
                          "will perform the alignment itself and ignore the input strand info at "
                          "this site.";
            align_site(run, s.p1_a0, s.p1_a1, s.p1_strand, s.p1_freq,
                       {s.p0_a0, s.p0_a1, s.p0_strand, s.p0_freq}, by_frequency, counts, conflict);
        }
        report(run, "Panel 1 and Panel 0", "1", counts, by_frequency);
    }

    if (!panel0 && !panel1) return;
    const std::string word = panel0 && panel1 ? "0+1" : panel0 ? "0" : "1";
    const bool by_frequency = p.align_by_maf_g;
    run.say("\n-checking strand alignment between Panel 2 and Panel " + word + " by allele labels\n");
    strand_counts counts;
    for (auto& [position, s] : run.snps) {
        if (s.type != 2 && s.type != 3) continue;
        ++counts.sites;
        const bool r0 = s.p0_a0 != absent && s.p0_a1 != absent;
        const bool r1 = s.p1_a0 != absent && s.p1_a1 != absent;
        if (!r0 && !r1) continue;
        // Panel 0 is preferred whenever it has both labels. Panel 1 therefore serves as reference
        // only at sites where the step above left its labels alone, so no label flipped there is
        // used here.
        const panel_view r = r0 ? panel_view{s.p0_a0, s.p0_a1, s.p0_strand, s.p0_freq}
                                : panel_view{s.p1_a0, s.p1_a1, s.p1_strand, s.p1_freq};
        // Left empty when no strand was given; align_site tests the same condition before it uses
        // the text.
        const std::string conflict =
            s.p2_strand == absent
                ? std::string()
                : conflict_start(run, position, "2") +
                      " conflicts with the observed alleles in Panel 2 and " + word +
                      ". VELTRANE2 will perform the alignment itself and ignore the input strand "
                      "info at this site.";
        align_site(run, s.p2_a0, s.p2_a1, s.p2_strand, s.p2_freq, r, by_frequency, counts, conflict);
    }
    report(run, "Panel 2 and Panel " + word, "2", counts, by_frequency);
}
