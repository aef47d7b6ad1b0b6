/*
 * Turns the in-memory panel into two text files whose orders must agree: row j of the sample list
 * describes the j-th pair of allele columns in the haplotype file.
 */
#include "io/writer/haplotype_writer.h"

#include "utils/lfile.h"
#include "utils/ofile.h"

void haplotype_writer::writeHaplotypeHap(std::string haps, std::string sample) {
    LOG.println("\nWriting sample information in [" + sample + "] in VELTRANE2 format");
    {
        ofile fd(sample);
        fd << "ID_1 ID_2 missing\n0 0 0\n";
        for (const genotype_graph* g : GH.vecG) fd << g->id << " " << g->id << " 0\n";
        fd.close();
    }

    LOG.println("\nWriting haplotypes in [" + haps + "] in VELTRANE format");
    ofile fd(haps);
    const int n_ind = (int)GH.vecG.size();
    // Without a variant set the count is 0, so the loop is skipped and no variant lines are
    // written.
    const int n_snp = GH.set ? GH.set->size() : 0;
    // One line at a time: the leading columns, then " a b" per individual.
    std::string line;
    for (int i = 0; i < n_snp; i++) {
        const snp* s = GH.set->vec_snp[i];
        line.clear();
        line += s->id;
        line += ' ';
        line += s->id;
        line += ' ';
        line += std::to_string(s->bp);
        line += ' ';
        line += s->A;
        line += ' ';
        line += s->B;
        // Individual j owns haplotypes 2j and 2j+1, so j = 3 reads vecH[6] and vecH[7]; vecH must
        // hold two entries per graph.
        for (int j = 0; j < n_ind; j++) {
            line += ' ';
            line += (char)('0' + GH.vecH[2 * j][i]);
            line += ' ';
            line += (char)('0' + GH.vecH[2 * j + 1][i]);
        }
        line += '\n';
        fd.write(line.data(), (std::streamsize)line.size());
        fd.check();
    }
    fd.close();
}
