/*
 * Admits variants and individuals one at a time through the filter and keeps their containers in
 * step, so that a rank means the same individual in each of them. Ranks follow input order. putInd
 * leaves the genotype rows empty: they need one bit per kept variant before resetSnp may index
 * them.
 */
#include "io/readers/genotype_reader.h"

#include "io/readers/input_fields.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include "alleles.hpp"
#include "printable.hpp"
#include "vcf_input.hpp"

genotype_reader::genotype_reader(filter_reader& f) : filter(&f), snps(new snp_set()), where_line(0) {}

std::string genotype_reader::where() const {
    return where_file.empty() ? std::string() : input_fields::at_line(where_file, where_line);
}

genotype_reader::~genotype_reader() {}

int genotype_reader::putSnp(int bp, std::string id, std::string, std::string, std::string A, std::string B) {
    if (bp < 0) return 0;
    // Compared with the last kept variant only: after 500, another 500 passes and 499 stops the
    // run. A negative position was skipped above, so it neither breaks the order nor reaches the
    // filter's counters.
    if (snps->size() > 0 && bp < snps->vec_snp.back()->bp)
        LOG.error("Wrong ordering in physical positions curr_pos=" + sutils::int2str(bp) +
                  " prev_pos=" + sutils::int2str(snps->vec_snp.back()->bp) + where() + " " +
                  positions_falling_back);
    if (!filter->checkSnp(bp)) return 0;
    // Labels are read in upper case, as VCF reads allele letters, so that "a"
    // matches "A" in the reference panel.
    if (differ_only_in_case(A, B))
        LOG.error("The allele labels [" + textio::printable(A) + "] and [" + textio::printable(B) +
                  "] of the variant at " + sutils::int2str(bp) +
                  " differ only in case: labels are read in upper case, so they name one allele" + where());
    snp* s = new snp(bp, upper_case(std::move(A)), upper_case(std::move(B)));
    s->id = id;
    snps->put(s);
    return 1;
}

int genotype_reader::putInd(std::string& id) {
    // Only kept IDs are in the index, so one that the filter drops may occur again without
    // stopping the run.
    if (ind_index.count(id))
        LOG.error("Two individuals or more have the following ID : " + textio::printable(id) + where());
    if (!filter->checkInd(id)) return 0;
    ind_index[id] = (int)ind_ids.size();
    ind_ids.push_back(id);
    allele1.emplace_back();
    allele2.emplace_back();
    missing.emplace_back();
    return 1;
}

int genotype_reader::getInd(std::string& id) {
    auto it = ind_index.find(id);
    return it == ind_index.end() ? -1 : it->second;
}

int genotype_reader::resetSnp(int s) {
    int n_missing = 0;
    for (size_t i = 0; i < ind_ids.size(); i++) {
        allele1[i][s] = false;
        allele2[i][s] = false;
        // Counted before the next line clears the flag, or the result would stay 0.
        if (missing[i][s]) n_missing++;
        missing[i][s] = false;
    }
    return n_missing;
}
