// The accuracy block of the run summary: the self-check imputations of the
// typed type 2 sites (masked as if they were type 0 or type 1) against the
// typed genotypes, tabulated by the confidence of the imputed call.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "data.h"
#include "documentation.h"
#include "output/result_window.h"
#include "output/study_results.h"
#include "output/typed_comparison.h"

namespace {


// Counts of evaluated genotypes by confidence bin (the largest probability,
// in tenths).
struct confidence_bins {
    // The ten counts add up to total, and concordant[b] never exceeds count[b].
    std::array<long, 10> count{}, concordant{};
    long total = 0;

    void add(const typed_call& call) {
        // A largest probability of 0.87 falls in bin 8. Exactly 1.0 would give 10, so the clamp
        // puts it in bin 9, whose interval is closed at the top.
        int b = static_cast<int>(std::floor(10.0 * call.largest));
        b = std::min(9, std::max(0, b));
        ++count[static_cast<std::size_t>(b)];
        if (call.concordant()) ++concordant[static_cast<std::size_t>(b)];
        ++total;
    }
};

template <class Number>
void append_padded(std::string& text, const char* format, Number v) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, v);
    // snprintf returns the length the full text would have had, which can exceed the buffer; the
    // minimum appends only what was written. A negative result, an encoding error, appends
    // nothing.
    if (n > 0) text.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// The ten rows of one table.
std::string table_rows(const confidence_bins& bins) {
    std::string text;
    std::array<long, 10> cum_count{}, cum_concordant{};
    long count = 0, concordant = 0;
    // Summing from the top bin down gives each row the genotypes at or above its lower bound. With
    // 50 in bin 9 and 30 in bin 8, row 8 has 80, and row 0 ends with all of them.
    for (int b = 9; b >= 0; --b) {
        count += bins.count[static_cast<std::size_t>(b)];
        concordant += bins.concordant[static_cast<std::size_t>(b)];
        cum_count[static_cast<std::size_t>(b)] = count;
        cum_concordant[static_cast<std::size_t>(b)] = concordant;
    }
    // An empty bin gives 0.0 instead of a division by zero, so its concordance prints as 0.0.
    const auto rate = [](long part, long whole) {
        return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    for (std::size_t b = 0; b < 10; ++b) {
        const double low = 0.1 * static_cast<double>(b), high = 0.1 * static_cast<double>(b + 1);
        text += "  [";
        append_padded(text, "%.1f", low);
        text += '-';
        append_padded(text, "%.1f", high);
        text += "] ";
        append_padded(text, "%10ld", bins.count[b]);
        text += "     ";
        // This column looks at the bin alone: 30 concordant of 40 prints 75.0. The last column of
        // the row uses the sums from this bin upwards.
        append_padded(text, "%8.1f", 100.0 * rate(bins.concordant[b], bins.count[b]));
        text += "         [ >= ";
        append_padded(text, "%.1f", low);
        text += "] ";
        // No evaluated genotype: the share called is not defined.
        if (cum_count[0] > 0)
            append_padded(text, "%7.1f", 100.0 * static_cast<double>(cum_count[b]) /
                                             static_cast<double>(cum_count[0]));
        else
            text += "      -";
        text += ' ';
        append_padded(text, "%12.1f", 100.0 * rate(cum_concordant[b], cum_count[b]));
        text += '\n';
    }
    return text;
}

}  // namespace

// Gathers both tables in a single walk over the sites, then prints the introduction and one table
// for each type still written. Index k is the type a typed site was masked as: 0 or 1.
void data::mcmc_accuracy() {
    const parameters& p = params;
    const std::array<bool, 2> used{{written_type(*this, 0), written_type(*this, 1)}};
    if (p.mc_vazuri || (!used[0] && !used[1])) return;

    // The stored values are sums over the self-check iterations; this factor scales them to
    // averages before they are compared with the calls.
    const double qs = per_entry(selfcheck_iterations.size());
    const std::size_t n = listed_study_count(*this);
    const std::vector<std::uint8_t> is_haploid = study_haploid_flags(*this, n);
    std::array<confidence_bins, 2> bins;
    // The self-check sums exist only at sites of written types, so the walk
    // visits those alone: without type 2 among them no genotype is evaluated.
    for_each_written_site(*this, genotype_window(*this), [&](long position, snp& s) {
        // Sites whose Panel 1 was filled in by apply_site_hierarchy are left out, as are sites
        // without a Panel 2 entry in gen_calls, which would leave nothing to compare with.
        if (s.type != 2 || s.p1_masked || s.gen_calls.size() < 2) return;
        const std::vector<std::uint8_t>& calls = s.gen_calls[1];
        for (std::size_t k = 0; k < 2; ++k) {
            if (!used[k]) continue;
            const site_rows<double>& rows = s.selfcheck_gt_sums[k];
            // The inner loop reads rows 0 and 1 up to column n - 1, so sums of a smaller shape end
            // the run here instead of being read past their end.
            if (rows.size() < 2 || rows.cols() < n) fail_uncovered(*this, position);
            for (std::size_t i = 0; i < n && i < calls.size(); ++i) {
                // Entries coded 3 are passed over before anything is counted, so they lower
                // neither the concordance nor the share called.
                if (calls[i] == 3) continue;
                // With both types in use, the same genotype is added once to each table.
                bins[k].add(compare_typed(calls[i], rows[0][i] * qs, rows[1][i] * qs, is_haploid[i] != 0));
            }
        }
    });

    // The larger total is taken, not the sum, because both tables evaluate the same typed
    // genotypes: 1000 in each is reported as 1000, not 2000.
    const long evaluated = std::max({0L, bins[0].total, bins[1].total});
    const bool two = used[0] && used[1];
    const std::string s = two ? "s" : "";
    std::string text = "\n\n--------------------------------\n Imputation accuracy assessment \n"
                       "--------------------------------\n\n";
    text += "The table" + s + " below " + (two ? "are" : "is") +
            " based on an internal cross-validation that is performed during each VELTRANE2 run. For "
            "this analysis, the program masks the genotypes of one variant at a time in the study data "
            "(Panel 2) and imputes the masked genotypes by using the remaining study and reference data. "
            "The imputed genotypes are then compared with the original genotypes to produce the "
            "concordance statistics shown in the table" +
            s + ". You can learn more about this procedure and the contents of the table" + s + " at " +
            readme_accuracy_assessment + ".\n\n";
    text += "In the current analysis, VELTRANE2 masked, imputed, and evaluated " + std::to_string(evaluated) +
            " genotypes that were called with high confidence (maximum probability >= ";
    append_fixed(text, p.call_thresh, 2);
    text += ") in the Panel 2 input file (-g or -known_haps_g).\n";
    say(text);

    // Merged reference panels impute from Panels 0+1 together: type 0 is no
    // longer written, here and by every writer after this one.
    if (p.merge_ref_panels && output_types.size() > 0) output_types[0] = false;

    // This only words the heading of the type 1 table: "Panels 0+1" when both panels are given,
    // "Panel 1" when g_ref comes without any entry in p.h. The type 0 table names Panel 0 in
    // either case.
    const bool two_panels = p.h.size() >= 2 || (p.h.size() == 1 && p.g_ref != "NULL");
    for (std::size_t k = 0; k < 2; ++k) {
        // Asked again instead of reading used, which was filled before output_types[0] could be
        // switched off above.
        if (!written_type(*this, static_cast<int>(k))) continue;
        text = "\nWhen the masked study genotypes were imputed with reference data from Panel";
        text += two_panels && k == 1 ? "s 0+1" : " " + stringify(static_cast<int>(k));
        text += ", the concordance between original and imputed genotypes was as follows:\n\n";
        text += "  Interval  #Genotypes %Concordance         Interval  %Called %Concordance\n";
        text += table_rows(bins[k]);
        say(text);
    }
}
