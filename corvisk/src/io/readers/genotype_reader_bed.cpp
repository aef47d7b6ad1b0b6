// PLINK BED/BIM/FAM input. The BED file is 0x6C 0x1B, a mode byte (bit 0 set:
// SNP-major, clear: individual-major) and then one block per variant (or per
// individual) of two bits per genotype, four genotypes to a byte, low bits
// first. Blocks cover every line of the BIM and FAM files, kept or not.
#include "io/readers/genotype_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/futils.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

namespace {

const char* const BIM_FIELDS =
    "a BIM line holds 6 fields: chromosome, variant identifier, genetic position, base-pair position, allele 1, "
    "allele 2";
const char* const FAM_FIELDS =
    "a FAM line holds 6 fields: family ID, individual ID, father ID, mother ID, sex, phenotype";

// Reads a BIM or FAM file: every line must have 6 tokens (`fields` names
// them, for the message); `offer` decides whether line N is kept. Returns
// one keep flag per line.
template <typename Offer>
std::vector<bool> read_plink_text(const std::string& file, const char* fields, Offer offer, int& kept,
                                  int& skipped) {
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
            LOG.error(input_fields::field_count(count, "6", file, N) + " (" + fields + ")");
        bool k = offer(tokens, N) != 0;
        keep.push_back(k);
        if (k) kept++;
        else skipped++;
    }
    fd.close();
    return keep;
}

// The three files of a fileset and their counts, for the messages on a BED
// file that does not fit the BIM and FAM files.
struct bed_layout {
    const std::string &bed, &bim, &fam;
    int n_snps, n_inds;
    bool snp_major;

    // One block per SNP of ceil(individuals / 4) bytes, or one per
    // individual of ceil(SNPs / 4) bytes.
    int n_blocks() const { return snp_major ? n_snps : n_inds; }
    int n_pairs() const { return snp_major ? n_inds : n_snps; }
    size_t block_size() const { return ((size_t)n_pairs() + 3) / 4; }

    std::string counts() const {
        const std::string blocks = snp_major ? "SNP" : "individual";
        return "the " + sutils::int2str(n_snps) + " SNPs of [" + bim + "] and the " + sutils::int2str(n_inds) +
               " individuals of [" + fam + "] need 3 + " + sutils::int2str(n_blocks()) + " x " +
               sutils::int2str((int)block_size()) + " = " + sutils::long2str(3 + (long)n_blocks() * (long)block_size()) +
               " bytes in " + blocks + "-major mode (a block of ceil(" + sutils::int2str(n_pairs()) + " / 4) bytes per " +
               blocks + ")";
    }

    [[noreturn]] void wrong_size(unsigned long long found) const {
        const std::string ext = futils::extensionFile(bed);
        LOG.error("The BED file [" + bed + "] holds " + std::to_string(found) + " bytes" +
                  (ext == "gz" || ext == "bz2" ? " once decompressed" : "") + ", but " + counts() +
                  ": the three files do not belong together (a line too many or too few in [" + bim + "] or [" +
                  fam + "], or another BED file)");
    }

    void warn_padding(int n_padded) const {
        // SNP-major: the padding follows the last individual of every SNP's
        // block; individual-major: the last SNP of every individual's block.
        const std::string pairs = snp_major ? "individuals" : "SNPs", list = snp_major ? fam : bim;
        const std::string blocks = snp_major ? "SNP" : "individual";
        LOG.warning("The BED file [" + bed + "] has genotype bits set in the padding after the " +
                    sutils::int2str(n_pairs()) + " " + pairs + " of [" + list + "] in " +
                    sutils::int2str(n_padded) + " of its " + sutils::int2str(n_blocks()) + " " +
                    blocks + " blocks: it may have been written for more " + pairs + " than [" + list +
                    "] lists; if a line is missing there, every " + (snp_major ? "individual" : "SNP") +
                    " after it is given the genotypes of another");
    }
};

}  // namespace

void genotype_reader::readGenotypeBed(std::string bed, std::string bim, std::string fam) {
    int kept, skipped;

    // Variants.
    LOG.println("\nReading SNPs in [" + bim + "] in Plink BIM format");
    where_file = bim;
    std::vector<bool> keep_snp = read_plink_text(
        bim, BIM_FIELDS,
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
        fam, FAM_FIELDS,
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

    // The counts of the BIM and FAM files give the size of the BED file,
    // which must be exactly that.
    const bed_layout layout{bed, bim, fam, n_snp_lines, n_ind_lines, snp_major};
    const int n_blocks = layout.n_blocks(), n_pairs = layout.n_pairs();
    const size_t block_size = layout.block_size();
    std::vector<char> block(block_size);
    // Genotypes beyond the last pair of a block's last byte: that byte holds
    // only padding after them.
    const unsigned padding = n_pairs % 4 == 0 ? 0u : (0xFFu << (2 * (n_pairs % 4))) & 0xFFu;
    int padded_blocks = 0;
    for (int b = 0; b < n_blocks; b++) {
        fd.read(block.data(), (std::streamsize)block_size);
        if ((size_t)fd.gcount() != block_size) {
            const unsigned long long found = 3 + (unsigned long long)b * block_size + (unsigned long long)fd.gcount();
            fd.close();
            layout.wrong_size(found);
        }
        if (block_size > 0 && ((unsigned char)block[block_size - 1] & padding) != 0) padded_blocks++;
        if (snp_major) {
            if (!keep_snp[b]) continue;
            for (int i = 0; i < n_ind_lines; i++)
                if (rank[i] >= 0) append(rank[i], ((unsigned char)block[i / 4] >> (2 * (i % 4))) & 3u);
        } else {
            if (rank[b] < 0) continue;
            for (int s = 0; s < n_snp_lines; s++)
                if (keep_snp[s]) append(rank[b], ((unsigned char)block[s / 4] >> (2 * (s % 4))) & 3u);
        }
    }

    char extra;
    if (fd.get(extra)) {
        // Count what is left, for the message.
        unsigned long long found = 3 + (unsigned long long)n_blocks * block_size + 1;
        do {
            fd.ignore(1 << 20);
            found += (unsigned long long)fd.gcount();
        } while (fd.good());
        fd.close();
        layout.wrong_size(found);
    }
    fd.close();
    if (padded_blocks > 0) layout.warn_padding(padded_blocks);
}
