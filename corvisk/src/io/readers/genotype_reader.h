// Unphased genotypes of the main panel and the reference haplotypes of a run:
// the kept individuals, the kept variants and, per individual, three bit
// vectors with one bit per kept variant. Genotype coding (allele1, allele2,
// missing): homozygous A = (0, 0, 0), heterozygous = (0, 1, 0), homozygous
// B = (1, 1, 0), missing = (0, 0, 1). The two allele bits carry no phase.
#pragma once

#include "containers/snp_set.h"
#include "io/readers/filter_reader.h"

#include <map>
#include <string>
#include <vector>

class genotype_reader {
public:
    filter_reader* filter;  // not owned
    std::map<std::string, int> ind_index;
    std::vector<std::string> ind_ids;
    snp_set* snps;  // created here; handed over to the caller, who deletes it
    std::vector<std::vector<bool>> allele1;
    std::vector<std::vector<bool>> allele2;
    std::vector<std::vector<bool>> ref_haps;
    std::vector<std::vector<bool>> missing;
    // The input line being read (file empty: none), named by the errors of
    // putSnp and putInd.
    std::string where_file;
    long where_line;

    explicit genotype_reader(filter_reader& f);
    ~genotype_reader();
    genotype_reader(const genotype_reader&) = delete;
    genotype_reader& operator=(const genotype_reader&) = delete;

    // Offers a variant: 1 when added, 0 when skipped (negative position, or
    // dropped by the filter). A position below the last one added stops the
    // run, before the filter is asked.
    int putSnp(int bp, std::string id, std::string, std::string, std::string A, std::string B);
    // Offers an individual: 1 when added, 0 when the filter drops it. An ID
    // already kept stops the run.
    int putInd(std::string& id);
    // Rank of a kept individual, -1 when unknown.
    int getInd(std::string& id);
    // Every genotype at variant rank s becomes homozygous A, not missing;
    // returns how many were missing there.
    int resetSnp(int s);

    // PLINK BED/BIM/FAM (SNP-major or individual-major).
    void readGenotypeBed(std::string bed, std::string bim, std::string fam);
    // GEN/SAMPLE genotype probabilities, called with `threshold`.
    void readGenotypeVeltrane(std::string gen, std::string sample, double threshold);
    // Reference haplotypes (haplotype file, legend, sample list) aligned on the
    // main panel's variants.
    void readHaplotypeVeltrane(std::string hap, std::string legend, std::string sample);

private:
    // " in [file], line n" for the line being read, or "".
    std::string where() const;
};

// Calls one genotype from its probabilities (AA, AB, BB): the first at or
// above `threshold` (compared in single precision, as the probabilities are
// held). The chosen probability becomes 1 and the others 0, and
// n_pass grows by 1; returns 0, 1 or 2. Without a call, returns -1, leaves the
// probabilities as they are and adds 1 to n_fail.
int hard_call(float& p0, float& p1, float& p2, double threshold, long& n_fail, long& n_pass);
