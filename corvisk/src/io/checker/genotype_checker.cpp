/*
 * Tallies missing calls and allele copies over the whole genotype matrix in one pass, then lets
 * those tallies drive all that follows: the log lines, the stop on empty individuals or variants,
 * the rewriting of one-allele variants and the two reports. The tallies are not refreshed, so the
 * reports describe the data as read, even where genotypes have since been filled in. Genotypes,
 * labels and reference haplotypes are changed in place through the shared reader, so they must all
 * be loaded before the check.
 */
#include "io/checker/genotype_checker.h"

#include "utils/lfile.h"
#include "utils/ofile.h"
#include "utils/sutils.h"

#include "printable.hpp"

#include <vector>

using sutils::int2str;

namespace {

// How many fully missing individuals or SNPs a message names.
const size_t NAMED = 5;

// "a, b, c" when those are all `total`, else "a, b, c and 4 more".
std::string listed(const std::vector<std::string>& names, int total) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    if (total > (int)names.size()) text += " and " + int2str(total - (int)names.size()) + " more";
    return text;
}

// "the one SNP" or "any of the 500 SNPs".
std::string all_of(int n, const std::string& what) {
    return n == 1 ? "the one " + what : "any of the " + int2str(n) + " " + what + "s";
}

}  // namespace

genotype_checker::genotype_checker(genotype_reader& r) : reader(r) {}

genotype_checker::~genotype_checker() {}

void genotype_checker::checkGenotypeData() {
    checkMissingAndMAF(false);
}

void genotype_checker::checkMissingAndMAF(bool tolerate_empty) {
    LOG.println("\nChecking missingness and MAF...");
    const int N = (int)reader.ind_ids.size();
    const int L = reader.snps->size();

    // Counts, taken before anything is changed; they are also what the
    // reports show.
    std::vector<int> ind_missing(N, 0), snp_missing(L, 0), count_A(L, 0), count_B(L, 0);
    for (int i = 0; i < N; i++) {
        const std::vector<bool>& a1 = reader.allele1[i];
        const std::vector<bool>& a2 = reader.allele2[i];
        const std::vector<bool>& mi = reader.missing[i];
        for (int k = 0; k < L; k++) {
            if (mi[k]) {
                ind_missing[i]++;
                snp_missing[k]++;
            } else {
                // The two bits add up to the copies of B: 0 for homozygous A, 1 for heterozygous,
                // 2 for homozygous B. Missing genotypes add to neither count, so count_A + count_B
                // is twice the number of individuals called at the variant.
                int b = (int)a1[k] + (int)a2[k];
                count_B[k] += b;
                count_A[k] += 2 - b;
            }
        }
    }

    int high_ind = 0, full_ind = 0, high_snp = 0, full_snp = 0;
    for (int i = 0; i < N; i++) {
        // The comparison is strict: with 100 SNPs, 5 missing calls are not high and 6 are. Without
        // any SNP, an individual has 0 missing of 0 and counts as fully missing.
        high_ind += ind_missing[i] > 0.05 * L;
        full_ind += ind_missing[i] == L;
    }
    for (int k = 0; k < L; k++) {
        high_snp += snp_missing[k] > 0.05 * N;
        full_snp += snp_missing[k] == N;
    }
    LOG.println("  * " + int2str(high_ind) + " individuals with high rates of missing data (>5%)");
    LOG.println("  * " + int2str(high_snp) + " SNPs with high rates of missing data (>5%)");
    if (!tolerate_empty) {
        if (full_ind > 0) {
            std::vector<std::string> names;
            // Collecting stops at NAMED names while full_ind keeps the real total, so 7 such
            // individuals give five IDs "and 2 more".
            for (int i = 0; i < N && names.size() < NAMED; i++)
                if (ind_missing[i] == L) names.push_back(textio::printable(reader.ind_ids[i]));
            LOG.error(int2str(full_ind) + " fully missing individuals (=100%): " + listed(names, full_ind) +
                      (full_ind == 1 ? " has" : " have") + " no genotype called at " + all_of(L, "SNP") +
                      "; a run needs at least one called genotype per individual: leave such individuals out with "
                      "--exclude-ind (a list of their IDs)");
        }
        if (full_snp > 0) {
            std::vector<std::string> sites;
            for (int k = 0; k < L && sites.size() < NAMED; k++)
                if (snp_missing[k] == N) {
                    const snp* s = reader.snps->getByIndex(k);
                    sites.push_back(int2str(s->bp) + " [" + textio::printable(s->id) + "]");
                }
            LOG.error(int2str(full_snp) + " fully missing SNPs (=100%): the SNP" + (full_snp == 1 ? " at " : "s at ") +
                      listed(sites, full_snp) + (full_snp == 1 ? " has" : " have") + " no genotype called in " +
                      all_of(N, "individual") +
                      "; a run needs at least one called genotype per SNP: leave such SNPs out with --exclude-snp (a "
                      "list of their positions)");
        }
    }

    // Variants with one allele: every genotype becomes that allele twice,
    // missing ones included, and the allele is named A.
    int n_monomorphic = 0, n_singleton = 0, n_filled = 0;
    for (int k = 0; k < L; k++) {
        int a = count_A[k], b = count_B[k];
        // Both alleles were seen, so genotypes and labels stay as they are. One copy of either
        // allele makes a singleton, as with one heterozygote among 10 called individuals (19 A, 1
        // B).
        if (a > 0 && b > 0) {
            n_singleton += a == 1 || b == 1;
            continue;
        }
        snp* s = reader.snps->getByIndex(k);
        // Makes the whole column homozygous A, which suits both cases below: when only B was seen,
        // the labels are exchanged rather than the genotypes.
        n_filled += reader.resetSnp(k);
        if (a > 0 || b == 0) {
            s->fill();
        } else {
            s->flip();
            // The reference haplotypes follow the labels: their allele codes
            // at this variant are exchanged too.
            for (std::vector<bool>& h : reader.ref_haps)
                if ((size_t)k < h.size()) h[k] = !h[k];
        }
        // Tested once the labels are settled: with labels 0 and G and only G seen, the exchange
        // leaves "0" as B, which then becomes G too. A test before the exchange would miss it.
        if (s->B == "0") s->B = s->A;
        n_monomorphic++;
    }
    if (n_monomorphic > 0) LOG.println("  * " + int2str(n_monomorphic) + " monomorphic SNPs");
    if (n_filled > 0)
        LOG.println("  * " + int2str(n_filled) + " missing genotypes automatically imputed at monomorphic SNPs");
    if (n_singleton > 0) LOG.println("  * " + int2str(n_singleton) + " singletons SNPs");

    std::string prefix = LOG.getPrefix();
    ofile ind_report(prefix + ".ind.mm");
    ind_report << "id\tmissing\n";
    for (int i = 0; i < N; i++) ind_report << reader.ind_ids[i] << "\t" << ind_missing[i] << "\n";
    ind_report.close();

    // Allele counts are those of the labels as written: a variant whose
    // labels were exchanged has its counts exchanged with them.
    ofile snp_report(prefix + ".snp.mm");
    snp_report << "id\tposition\tA\tB\tmissing\tcount_A_total\tcount_B_total\n";
    for (int k = 0; k < L; k++) {
        snp* s = reader.snps->getByIndex(k);
        // Same condition as the flip above, worked out again from the unchanged counts; the two
        // must stay alike. Counts of 0 A and 40 B are written as 40 and 0, under the exchanged
        // labels.
        bool exchanged = count_A[k] == 0 && count_B[k] > 0;
        snp_report << s->id << "\t" << s->bp << "\t" << s->A << "\t" << s->B << "\t" << snp_missing[k] << "\t"
                   << (exchanged ? count_B[k] : count_A[k]) << "\t" << (exchanged ? count_A[k] : count_B[k])
                   << "\n";
    }
    snp_report.close();
}
