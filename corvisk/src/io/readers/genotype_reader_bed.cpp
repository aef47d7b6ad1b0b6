// PLINK BED/BIM/FAM input. The BED file is 0x6C 0x1B, a mode byte (bit 0 set:
// SNP-major, clear: individual-major) and then one block per variant (or per
// individual) of two bits per genotype, four genotypes to a byte, low bits
// first. Blocks cover every line of the BIM and FAM files, kept or not.
#include "io/readers/genotype_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

namespace {

// Reads a BIM or FAM file: every line must have 6 tokens; `offer` decides
// whether line N is kept. Returns one keep flag per line.
template <typename Offer>
std::vector<bool> read_plink_text(const std::string& file, Offer offer, int& kept, int& skipped) {
    std::vector<bool> keep;
    std::vector<std::string> tokens;
    std::string line;
    kept = skipped = 0;
    ifile fd(file);
    file_checks::stream_content(fd, "--input-bed");
    input_fields::line_source lines(fd);
    int N = 0;
    while (lines.next(line)) {
        N++;
        int count = sutils::tokenize(line, tokens);
        if (count != 6)
            LOG.error("Line=" + sutils::int2str(N) + " found=" + sutils::int2str(count) + " fields expected=6 in [" +
                      file + "]");
        bool k = offer(tokens, N) != 0;
        keep.push_back(k);
        if (k) kept++;
        else skipped++;
    }
    fd.close();
    return keep;
}

}  // namespace

void genotype_reader::readGenotypeBed(std::string bed, std::string bim, std::string fam) {
    int kept, skipped;

    // Variants.
    LOG.println("\nReading SNPs in [" + bim + "] in Plink BIM format");
    where_file = bim;
    std::vector<bool> keep_snp = read_plink_text(
        bim,
        [this, &bim](std::vector<std::string>& t, int N) {
            where_line = N;
            int bp = input_fields::position(input_fields::token_of(t[3]), bim, N, 4);
            return putSnp(bp, t[1], t[0], "", t[4], t[5]);
        },
        kept, skipped);
    snps->indexing();
    LOG.println("  * " + sutils::int2str(kept) + " SNPs included");
    if (skipped > 0) LOG.println("  * " + sutils::int2str(skipped) + " SNPs excluded");
    int n_kept_snp = kept;

    // Individuals.
    LOG.println("\nReading individuals in [" + fam + "] in Plink FAM format");
    where_file = fam;
    std::vector<bool> keep_ind = read_plink_text(
        fam,
        [this](std::vector<std::string>& t, int N) {
            where_line = N;
            return putInd(t[1]);
        },
        kept, skipped);
    where_file.clear();
    LOG.println("  * " + sutils::int2str(kept) + " individuals included");
    if (skipped > 0) LOG.println("  * " + sutils::int2str(skipped) + " individuals excluded");

    // Rank among the kept individuals of every FAM line (-1 when dropped).
    std::vector<int> rank(keep_ind.size(), -1);
    for (size_t i = 0, r = 0; i < keep_ind.size(); i++)
        if (keep_ind[i]) rank[i] = (int)r++;
    for (size_t r = 0; r < ind_ids.size(); r++) {
        allele1[r].reserve(n_kept_snp);
        allele2[r].reserve(n_kept_snp);
        missing[r].reserve(n_kept_snp);
    }

    // Genotypes.
    LOG.println("\nReading genotypes in [" + bed + "] in Plink BED format");
    ifile fd(bed, true);
    file_checks::stream_content(fd, "--input-bed");
    char magic[2];
    fd.read(magic, 2);
    if (fd.gcount() != 2 || (unsigned char)magic[0] != 0x6C || (unsigned char)magic[1] != 0x1B)
        LOG.error("Binary file format unsupported");
    char mode;
    if (!fd.get(mode)) LOG.error("Binary file format unsupported");
    bool snp_major = (mode & 1) != 0;
    if (snp_major) LOG.println("  * Plink binary file SNP-major mode");
    else LOG.println("  * Plink binary file individual-major mode");

    int n_snp_lines = (int)keep_snp.size();
    int n_ind_lines = (int)keep_ind.size();
    // Appends the genotype coded by the two bits v of a kept pair.
    auto append = [this](int r, unsigned v) {
        allele1[r].push_back(v == 3);
        allele2[r].push_back(v >= 2);
        missing[r].push_back(v == 1);
    };

    if (snp_major) {
        std::vector<char> block((n_ind_lines + 3) / 4);
        for (int s = 0; s < n_snp_lines; s++) {
            fd.read(block.data(), (std::streamsize)block.size());
            if ((size_t)fd.gcount() != block.size())
                LOG.error("Binary file SM corrupted ind=" + sutils::int2str(4 * (int)fd.gcount()) +
                          " snp=" + sutils::int2str(s));
            if (!keep_snp[s]) continue;
            for (int i = 0; i < n_ind_lines; i++)
                if (rank[i] >= 0) append(rank[i], ((unsigned char)block[i / 4] >> (2 * (i % 4))) & 3u);
        }
    } else {
        std::vector<char> block((n_snp_lines + 3) / 4);
        for (int i = 0; i < n_ind_lines; i++) {
            fd.read(block.data(), (std::streamsize)block.size());
            if ((size_t)fd.gcount() != block.size())
                LOG.error("Binary file IM corrupted ind=" + sutils::int2str(i) +
                          " snp=" + sutils::int2str(4 * (int)fd.gcount()));
            if (rank[i] < 0) continue;
            for (int s = 0; s < n_snp_lines; s++)
                if (keep_snp[s]) append(rank[i], ((unsigned char)block[s / 4] >> (2 * (s % 4))) & 3u);
        }
    }

    char extra;
    if (fd.get(extra)) LOG.error("Binary file corrupted : end-bit");
    fd.close();
}
