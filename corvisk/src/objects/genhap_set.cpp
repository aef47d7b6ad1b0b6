#include "objects/genhap_set.h"

#include "utils/lfile.h"
#include "utils/sutils.h"

#include <algorithm>
#include <limits>

genhap_set::genhap_set() : set(nullptr) {}

genhap_set::~genhap_set() {
    for (genotype_graph* g : vecG) delete g;
}

void genhap_set::initialise(std::vector<genotype_graph*>& graphs, snp_set* s) {
    set = s;
    vecG = graphs;
    const unsigned int n_snp = (unsigned int)s->size();
    vecH.reserve(vecH.size() + 2 * graphs.size());
    for (size_t i = 0; i < 2 * graphs.size(); i++) vecH.emplace_back(n_snp);
}

void genhap_set::initialise(genotype_reader& reader) {
    // A reference haplotype has a bit per legend row, but only those of the
    // main variants (the first ones) can be set, and only they are ever
    // compared: the copy reads no further.
    const unsigned int used = set ? (unsigned int)set->size() : std::numeric_limits<unsigned int>::max();
    vecH.reserve(vecH.size() + reader.ref_haps.size());
    for (const std::vector<bool>& h : reader.ref_haps) vecH.emplace_back(h, used);
    packReference();
}

void genhap_set::packReference() {
    // The reference haplotypes may be longer than the study ones (the reader
    // sizes them by the reference rows); only the study's sites are compared.
    const int first = 2 * (int)vecG.size();
    const int count = std::max(0, (int)vecH.size() - first);
    size_t n_bytes = 0;
    if (first > 0 && first <= (int)vecH.size())
        n_bytes = vecH[0].bytes.size();
    else if (count > 0)
        n_bytes = vecH[first].bytes.size();
    reference.pack(vecH, first, count, n_bytes);
}

void genhap_set::summarise() {
    long n_seg = 0, n_trans = 0;
    for (const genotype_graph* g : vecG) {
        n_seg += (long)g->seg_nhap.size();
        for (unsigned int c : g->trans_count) n_trans += c;
    }
    if (n_seg == 0) return;
    const long n_snp = set ? (long)set->size() : 0;
    const long per_segment = n_snp * (long)vecG.size() / n_seg;
    LOG.println("  * " + sutils::long2str((long)vecG.size()) + " graphs / " + sutils::long2str(n_seg) +
                " segments / ~" + sutils::long2str(per_segment) + " SNPs per segment / " +
                sutils::long2str(n_trans) + " transitions");
}
