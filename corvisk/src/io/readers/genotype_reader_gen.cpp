// GEN/SAMPLE input. The SAMPLE file has two header lines, then one line per
// individual whose second column is its ID. Each GEN line is one variant: five
// leading columns (SNP id, rs id, position, allele A, allele B) or six (an
// extra first column), chosen line by line from the token count, then three
// genotype probabilities (AA, AB, BB) per SAMPLE individual. Genotypes are
// called with a probability threshold; the others are missing.
#include "io/readers/genotype_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

using sutils::token;

int hard_call(float& p0, float& p1, float& p2, double threshold, long& n_fail, long& n_pass) {
    // Probabilities are held in single precision: the threshold is compared
    // at the same precision, so that a probability written as the threshold
    // itself (0.9 against 0.9) reaches it.
    const float t = (float)threshold;
    int g;
    if (p0 >= t) g = 0;
    else if (p1 >= t) g = 1;
    else if (p2 >= t) g = 2;
    else {
        n_fail++;
        return -1;
    }
    p0 = g == 0 ? 1.0f : 0.0f;
    p1 = g == 1 ? 1.0f : 0.0f;
    p2 = g == 2 ? 1.0f : 0.0f;
    n_pass++;
    return g;
}

void genotype_reader::readGenotypeVeltrane(std::string gen, std::string sample, double threshold) {
    std::vector<token> tokens;
    std::string line;

    // Individuals: rank among the kept ones of every SAMPLE line, -1 when dropped.
    LOG.println("\nReading individuals in [" + sample + "] in Veltrane2 sample format");
    std::vector<int> rank;
    int n_rejected = 0;
    {
        ifile fd(sample);
        file_checks::stream_content(fd, "--input-gen");
        for (int h = 0; h < 2 && getline(fd, line); h++) {}
        where_file = sample;
        input_fields::line_source lines(fd);
        for (int n = 1; lines.next(line); n++) {
            // n counts the lines after the two header lines.
            where_line = n + 2;
            int count = sutils::tokenize(line, tokens);
            if (count <= 2)
                LOG.error(input_fields::field_count(count, "at least 3", sample, n + 2) +
                          " (after the two header lines, a SAMPLE line holds ID_1, ID_2 and missing, then any "
                          "further columns)");
            std::string id = tokens[1].str();
            if (putInd(id)) {
                rank.push_back((int)ind_ids.size() - 1);
            } else {
                rank.push_back(-1);
                n_rejected++;
            }
        }
        fd.close();
    }
    where_file.clear();
    LOG.println("  * " + sutils::int2str((int)ind_ids.size()) + " individuals included");
    if (n_rejected > 0) LOG.println("  * " + sutils::int2str(n_rejected) + " individuals excluded");

    // Variants and genotypes.
    LOG.println("\nReading SNPs and genotypes in [" + gen + "] in Veltrane2 format with calling threshold = " +
                sutils::double2str(threshold, 4));
    const int N = (int)rank.size();
    const int old_count = 5 + 3 * N, new_count = 6 + 3 * N;
    int n_included = 0, n_excluded = 0;
    long n_pass = 0, n_fail = 0;
    bool new_format = false;
    ifile fd(gen);
    file_checks::stream_content(fd, "--input-gen");
    where_file = gen;
    input_fields::line_source lines(fd);
    for (int n = 1; lines.next(line); n++) {
        where_line = n;
        int count = sutils::tokenize(line, tokens);
        if (count != old_count && count != new_count)
            LOG.error(input_fields::field_count(count,
                                                sutils::int2str(old_count) + " or " + sutils::int2str(new_count),
                                                gen, n) +
                      " (5 or 6 leading columns, then 3 probabilities for each of the " + sutils::int2str(N) +
                      " individuals of [" + sample + "])");
        new_format = count == new_count;
        const int lead = new_format ? 1 : 0;
        // t[0] .. t[4]: the columns before the alleles' ID, position and labels.
        const token* t = tokens.data() + lead;
        int bp = input_fields::position(t[2], gen, n, 3 + lead);
        if (!putSnp(bp, t[1].str(), t[0].str(), new_format ? tokens[0].str() : std::string(), t[3].str(),
                    t[4].str())) {
            n_excluded++;
            continue;
        }
        n_included++;
        // A line naming the same label twice holds one allele only.
        bool same = t[3] == t[4];
        const token* p = t + 5;
        for (int j = 0; j < N; j++, p += 3) {
            int r = rank[j];
            if (r < 0) continue;
            // 1-based column of p[0]
            const int field = 6 + lead + 3 * j;
            float p0 = (float)input_fields::probability(p[0], gen, n, field);
            float p1 = (float)input_fields::probability(p[1], gen, n, field + 1);
            float p2 = (float)input_fields::probability(p[2], gen, n, field + 2);
            float sum = p0 + p1 + p2;
            int g = -1;
            if (sum != 0.0f) {
                p0 = (float)((double)p0 / sum);
                p1 = (float)((double)p1 / sum);
                p2 = (float)((double)p2 / sum);
                g = hard_call(p0, p1, p2, threshold, n_fail, n_pass);
            } else {
                n_fail++;  // no probability mass: nothing to call
            }
            if (same && g > 0) g = 0;
            allele1[r].push_back(g == 2);
            allele2[r].push_back(g >= 1);
            missing[r].push_back(g < 0);
        }
    }
    fd.close();
    where_file.clear();
    snps->indexing();
    LOG.println(new_format ? "  * New GEN/SAMPLE format detected" : "  * Old GEN/SAMPLE format detected");
    LOG.println("  * " + sutils::int2str(n_included) + " SNPs included");
    if (n_excluded > 0) LOG.println("  * " + sutils::int2str(n_excluded) + " SNPs excluded");
    double n_called = (double)(n_pass + n_fail);
    if (n_pass > 0)
        LOG.println("  * genotypes passing the threshold (= " + sutils::double2str(100.0 * n_pass / n_called, 1) +
                    " %)");
    if (n_fail > 0)
        LOG.println("  * genotypes NOT passing the threshold (= " +
                    sutils::double2str(100.0 * n_fail / n_called, 1) + " %)");
}
