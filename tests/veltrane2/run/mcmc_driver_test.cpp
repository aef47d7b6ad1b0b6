// The MCMC loop as a whole, on a run read and set up in process: its
// iteration lines, the surrogate-family reset at the informed start, the end
// at the last stored iteration, the progress lines and the debug-weighting
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

const std::string run_log = "\n---------\n Run log \n---------\n";
const std::string reset =
    "\nRESETTING PARAMETERS FOR \"SURROGATE FAMILY\" MODELING\n\n-setting mutation matrices\n\n"
    "-setting switch rates\n";

std::string iteration(int k, int n) {
    return "\nMCMC iteration [" + std::to_string(k) + "/" + std::to_string(n) + "]\n";
}

// Two study individuals, heterozygous at two sites; no reference panel.
const std::vector<std::pair<std::string, std::string>> study_files{
    {"s.gen", "a1 rs1 1200 A G 0 1 0 0 1 0\na2 rs2 1500 C T 0 1 0 1 0 0\n"},
    {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"}};

strings study(const strings& extra) {
    strings args{"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-seed", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Turns the informed start off after set-up, which left the model tables to
// the reset of the first iteration when that was the informed start: they
// are computed here instead, as set-up does without an informed start.
void no_informed_start(reading_run& r) {
    const bool left_to_reset = r.run.informed_start == 0;
    r.run.informed_start = -1;
    if (!left_to_reset) return;
    testing::internal::CaptureStdout();
    r.run.set_theta_panel(false);
    r.run.set_mutation_matrix(false);
    r.run.set_switch_rates(false);
    testing::internal::GetCapturedStdout();
}

// Runs the loop on a run that completed set-up; returns its standard output.
std::string loop_output(reading_run& r) {
    EXPECT_FALSE(r.ended) << r.out;
    testing::internal::CaptureStdout();
    try {
        r.run.run_mcmc();
    } catch (const run_end& end) {
        ADD_FAILURE() << "the loop ended the run with status " << end.status;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(McmcDriver, IterationLinesWithTheResetAtTheInformedStart) {
    struct row {
        int informed_start;
        std::string expected;
    };
    const std::vector<row> rows{
        {1, run_log + iteration(1, 4) + reset + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
        {0, run_log + reset + iteration(1, 4) + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
        // Random states throughout: no reset.
        {-1, run_log + iteration(1, 4) + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
    };
    for (const row& c : rows) {
        reading_run r(study({"-iter", "4", "-burnin", "2"}), study_files, 0.5, true);
        r.run.informed_start = c.informed_start;
        EXPECT_EQ(c.expected, loop_output(r)) << c.informed_start;
        EXPECT_EQ(static_cast<int>(r.run.stored_iterations.size()), r.run.stored_iterations_done);
    }
}

TEST(McmcDriver, NoIterationLineWithoutIterations) {
    reading_run r(study({"-iter", "0", "-burnin", "0"}), study_files, 0.5, true);
    EXPECT_EQ(run_log, loop_output(r));
    EXPECT_EQ(0, r.run.stored_iterations_done);
}

TEST(McmcDriver, EndsAtTheLastStoredIteration) {
    reading_run r(study({"-iter", "6", "-burnin", "2"}), study_files, 0.5, true);
    no_informed_start(r);
    r.run.stored_iterations = {0, 2};
    EXPECT_EQ(run_log + iteration(1, 6) + iteration(2, 6) + iteration(3, 6), loop_output(r));
    EXPECT_EQ(2, r.run.stored_iterations_done);
}

TEST(McmcDriver, StoredIterationsCountWithoutStudyIndividuals) {
    // No stored pass runs without study individuals; the stored iterations
    // still count, so the loop runs to the last one.
    reading_run r(study({"-iter", "5", "-burnin", "1"}), study_files, 0.5, true);
    no_informed_start(r);
    r.run.n_inds_panel2 = 0;
    EXPECT_EQ(run_log + iteration(1, 5) + iteration(2, 5) + iteration(3, 5) + iteration(4, 5) + iteration(5, 5),
              loop_output(r));
    EXPECT_EQ(4, r.run.stored_iterations_done);
}

TEST(McmcDriver, VerboseProgressIsALinePerIndividualInCapturedOutput) {
    reading_run r(study({"-iter", "2", "-burnin", "1", "-verbose"}), study_files, 0.5, true);
    no_informed_start(r);
    // Captured output is no terminal: each progress line is whole (on a
    // terminal each begins with "\r" and overwrites the last). Each
    // individual's diploid forward sweep adds " [dip]" to its line.
    const std::string progress = "-updating inf indiv [1/2] [dip]\n-updating inf indiv [2/2] [dip]\n";
    EXPECT_EQ(run_log + iteration(1, 2) + progress + iteration(2, 2) + progress, loop_output(r));
}

TEST(McmcDriver, DebugWeightingFilesPerIteration) {
    reading_run r(study({"-iter", "3", "-burnin", "1", "-debug_weighting"}), study_files, 0.5, true);
    no_informed_start(r);
    loop_output(r);
    for (int k = 1; k <= 3; ++k) {
        // Every individual is diploid, updated and of unknown phase: one
        // likelihood line each.
        const std::string diploid = e2e::read_file(r.file("r_debug_wt_diploid_iter" + std::to_string(k) + ".gz"));
        EXPECT_EQ(0u, diploid.find("indiv dip_like\n0 ")) << diploid;
        EXPECT_NE(std::string::npos, diploid.find("\n1 ")) << diploid;
        EXPECT_EQ(3, std::count(diploid.begin(), diploid.end(), '\n'));
    }
    // The haploid file comes with the stored pass only (iterations 2 and 3).
    EXPECT_FALSE(e2e::file_exists(r.file("r_debug_wt_haploid_iter1.gz")));
    EXPECT_EQ(0u, e2e::read_file(r.file("r_debug_wt_haploid_iter3.gz"))
                      .find("indiv snp_type snp_pos hap1_like hap2_like pr_gt0 pr_gt1 pr_gt2\n"));
}

TEST(McmcDriver, HapSampleFilesAtTheEndOfEveryIteration) {
    reading_run r(study({"-iter", "3", "-burnin", "1", "-hap_samp_out_g", "{dir}/hs"}), study_files, 0.5, true);
    no_informed_start(r);
    loop_output(r);
    for (int k = 1; k <= 3; ++k) {
        const std::string text = e2e::read_file(r.file("hs_hapsamp" + std::to_string(k) + ".gz"));
        EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n')) << k;  // one line per site
    }
    EXPECT_FALSE(e2e::file_exists(r.file("hs_hapsamp4.gz")));
}

// ---- Haploid paths end to end, on the example's simulated panel ----------

namespace {

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

// The simulated reference panel between two positions: legend rows and
// haplotype rows (one code per haplotype).
struct panel_rows {
    std::vector<std::string> ids, alleles;
    std::vector<long> positions;
    std::vector<std::vector<int>> codes;  // [site][haplotype]
};

panel_rows example_panel(long from, long to) {
    panel_rows p;
    std::istringstream legend(e2e::read_file(example + "sim_ref.legend"));
    std::istringstream haps(e2e::read_file(example + "sim_ref.hap.gz"));
    std::string line, row;
    std::getline(legend, line);
    while (std::getline(legend, line) && std::getline(haps, row)) {
        std::istringstream fields(line);
        std::string id, a0, a1;
        long position = 0;
        fields >> id >> position >> a0 >> a1;
        if (position < from || position > to) continue;
        p.ids.push_back(id);
        p.positions.push_back(position);
        p.alleles.push_back(a0 + " " + a1);
        std::istringstream codes(row);
        std::vector<int> site;
        for (int c; codes >> c;) site.push_back(c);
        p.codes.push_back(site);
    }
    return p;
}

std::string legend_text(const panel_rows& p) {
    std::string text = "id position a0 a1\n";
    for (std::size_t x = 0; x < p.ids.size(); ++x)
        text += p.ids[x] + " " + std::to_string(p.positions[x]) + " " + p.alleles[x] + "\n";
    return text;
}

// Haplotypes first .. first + n - 1 of every site; code -1 writes "?".
std::string hap_text(const panel_rows& p, std::size_t first, std::size_t n) {
    std::string text;
    for (const auto& site : p.codes) {
        for (std::size_t h = first; h < first + n; ++h) {
            if (h > first) text += ' ';
            text += site[h] < 0 ? "?" : std::to_string(site[h]);
        }
        text += '\n';
    }
    return text;
}

// The current Panel `panel` allele of haplotype h at every site, by position.
std::map<long, std::vector<int>> current_haps(data& run, std::size_t panel) {
    std::map<long, std::vector<int>> out;
    run.for_each_site([&](long position, snp& s) {
        if (s.haps.size() > panel && !s.haps[panel].empty())
            out[position] = std::vector<int>(s.haps[panel].begin(), s.haps[panel].end());
    });
    return out;
}

}  // namespace

TEST(McmcDriver, ReferenceHolesAreRestoredFromTheOtherHaplotypes) {
    // 120 simulated reference haplotypes with 5% of their alleles removed,
    // and two study individuals typed at the same region.
    panel_rows truth = example_panel(1000000, 1400000);
    panel_rows holed = truth;
    std::mt19937 pick(11);
    std::bernoulli_distribution removed(0.05);
    std::string study;
    std::set<long> typed;
    std::istringstream gen(e2e::read_file(example + "sim_study.gen"));
    for (std::string line; std::getline(gen, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w && f.size() < 11;) f.push_back(w);
        if (std::stol(f[2]) < 1000000 || std::stol(f[2]) > 1400000) continue;
        typed.insert(std::stol(f[2]));
        for (std::size_t k = 0; k < f.size(); ++k) study += (k ? " " : "") + f[k];
        study += '\n';
    }
    // The holes that the Panel 0 updates fill: those at reference-only sites
    // (at sites the study shares, missing reference alleles keep their
    // starting guesses).
    std::vector<std::pair<std::size_t, std::size_t>> holes;  // (site, haplotype)
    for (std::size_t x = 0; x < holed.codes.size(); ++x)
        for (std::size_t h = 0; h < 120; ++h)
            if (removed(pick)) {
                holed.codes[x][h] = -1;
                if (!typed.count(holed.positions[x])) holes.emplace_back(x, h);
            }
    reading_run r({"-h", "{dir}/ref.hap", "-l", "{dir}/ref.legend", "-g", "{dir}/s.gen", "-m", "{dir}/m.txt",
                   "-int", "1000000", "1400000", "-buffer", "0", "-iter", "6", "-burnin", "3", "-k_hap", "100",
                   "-seed", "3"},
                  {{"ref.hap", hap_text(holed, 0, 120)},
                   {"ref.legend", legend_text(holed)},
                   {"s.gen", study},
                   {"m.txt", e2e::read_file(example + "sim.map")}},
                  0.25, true);
    const auto start = current_haps(r.run, 0);  // drawn from the allele frequencies
    loop_output(r);
    const auto filled = current_haps(r.run, 0);

    // Agreement of the filled alleles with the truth, against the starting
    // guesses (drawn from the allele frequencies) and against the best guess
    // from the frequency alone (the site's more common allele among the
    // haplotypes that kept theirs).
    double agree = 0, at_start = 0, by_frequency = 0;
    for (const auto& [x, h] : holes) {
        const auto found = filled.find(truth.positions[x]);
        ASSERT_NE(filled.end(), found) << truth.positions[x];
        agree += found->second[h] == truth.codes[x][h];
        at_start += start.at(truth.positions[x])[h] == truth.codes[x][h];
        double ones = 0, kept = 0;
        for (int c : holed.codes[x])
            if (c >= 0) {
                ones += c;
                ++kept;
            }
        const int common = ones * 2 > kept ? 1 : 0;
        by_frequency += common == truth.codes[x][h];
    }
    agree /= static_cast<double>(holes.size());
    at_start /= static_cast<double>(holes.size());
    by_frequency /= static_cast<double>(holes.size());
    RecordProperty("agreement", std::to_string(agree));
    RecordProperty("start_agreement", std::to_string(at_start));
    RecordProperty("frequency_agreement", std::to_string(by_frequency));
    ASSERT_GT(holes.size(), 1000u);
    // The copying model makes at most a quarter of the errors of the draws
    // from the frequency, and fewer than the frequency's best guess.
    EXPECT_LT(1 - agree, (1 - at_start) / 4) << agree << " vs " << at_start;
    EXPECT_GT(agree, by_frequency) << agree << " vs " << by_frequency;
    // The kept alleles are never changed.
    for (std::size_t x = 0; x < holed.codes.size(); ++x)
        for (std::size_t h = 0; h < 120; ++h)
            if (holed.codes[x][h] >= 0) {
                ASSERT_EQ(holed.codes[x][h], filled.at(truth.positions[x])[h]) << x << " " << h;
            }
}

TEST(McmcDriver, HaploidStudyRunsRepeatWithTheSameSeed) {
    // The last 20 simulated haplotypes as haploid study individuals typed at
    // every third site, one call in ten missing; the first 100 as reference.
    const panel_rows p = example_panel(1000000, 1300000);
    std::string study;
    for (std::size_t x = 0; x < p.ids.size(); x += 3) {
        study += "s" + std::to_string(x) + " " + p.ids[x] + " " + std::to_string(p.positions[x]) + " " + p.alleles[x];
        for (std::size_t h = 180; h < 200; ++h)
            study += (x + h) % 10 == 0 ? " 0 0 0" : p.codes[x][h] ? " 0 0 1" : " 1 0 0";
        study += '\n';
    }
    const std::vector<std::pair<std::string, std::string>> files{{"ref.hap", hap_text(p, 0, 100)},
                                                                 {"ref.legend", legend_text(p)},
                                                                 {"s.gen", study},
                                                                 {"m.txt", e2e::read_file(example + "sim.map")}};
    const strings args{"-h", "{dir}/ref.hap", "-l", "{dir}/ref.legend", "-g", "{dir}/s.gen", "-m", "{dir}/m.txt",
                       "-int", "1000000", "1300000", "-buffer", "0", "-haploid_g", "-iter", "5", "-burnin", "2",
                       "-k_hap", "30"};
    std::vector<std::map<long, std::vector<int>>> ends;
    for (int run = 0; run < 2; ++run) {
        reading_run r(args, files, 0.75, true);
        loop_output(r);
        ends.push_back(current_haps(r.run, 2));
        EXPECT_EQ(20u, ends.back().begin()->second.size());
        EXPECT_GT(r.run.hap_sampling_successes + r.run.hap_sampling_failures, 0);
    }
    EXPECT_TRUE(ends[0] == ends[1]);
}

TEST(McmcDriver, FillHolesCopiesTheMissingSitesFromTheSecondPanel) {
    // Panel 0 (the first 100 simulated haplotypes) lacks one site in twenty;
    // Panel 1 (the next 80) has every site; "-fill_holes" fills Panel 0 there.
    const panel_rows truth = example_panel(1000000, 1400000);
    panel_rows panel0 = truth;
    std::vector<std::size_t> hole_sites;
    std::mt19937 pick(5);
    std::bernoulli_distribution removed(0.05);
    panel_rows kept;
    for (std::size_t x = 0; x < truth.ids.size(); ++x) {
        if (removed(pick)) {
            hole_sites.push_back(x);
            continue;
        }
        kept.ids.push_back(truth.ids[x]);
        kept.positions.push_back(truth.positions[x]);
        kept.alleles.push_back(truth.alleles[x]);
        kept.codes.push_back(truth.codes[x]);
    }
    ASSERT_GT(hole_sites.size(), 10u);
    std::string study;
    for (std::size_t x = 0; x < truth.ids.size(); x += 7) {
        study += "s" + std::to_string(x) + " " + truth.ids[x] + " " + std::to_string(truth.positions[x]) + " " +
                 truth.alleles[x];
        for (std::size_t h = 180; h < 200; h += 2)
            study += " " + std::string(truth.codes[x][h] + truth.codes[x][h + 1] == 0   ? "1 0 0"
                                       : truth.codes[x][h] + truth.codes[x][h + 1] == 1 ? "0 1 0"
                                                                                        : "0 0 1");
        study += '\n';
    }
    reading_run r({"-h", "{dir}/p0.hap", "{dir}/p1.hap", "-l", "{dir}/p0.legend", "{dir}/p1.legend", "-g",
                   "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000000", "1400000", "-buffer", "0", "-fill_holes",
                   "-iter", "4", "-burnin", "2", "-k_hap", "60", "80"},
                  {{"p0.hap", hap_text(kept, 0, 100)},
                   {"p0.legend", legend_text(kept)},
                   {"p1.hap", hap_text(truth, 100, 80)},
                   {"p1.legend", legend_text(truth)},
                   {"s.gen", study},
                   {"m.txt", e2e::read_file(example + "sim.map")}},
                  0.5, true);
    ASSERT_EQ(0, r.run.fill_target_panel) << r.out;
    ASSERT_EQ(1, r.run.fill_source_panel);
    loop_output(r);
    const auto filled = current_haps(r.run, 0);
    double agree = 0, by_frequency = 0, n = 0;
    for (std::size_t x : hole_sites) {
        const std::vector<int>& got = filled.at(truth.positions[x]);
        ASSERT_EQ(100u, got.size());
        // The best guess from the frequency in the filling panel.
        double ones = 0;
        for (std::size_t h = 100; h < 180; ++h) ones += truth.codes[x][h];
        const int common = ones * 2 > 80 ? 1 : 0;
        for (std::size_t h = 0; h < 100; ++h) {
            agree += got[h] == truth.codes[x][h];
            by_frequency += common == truth.codes[x][h];
            ++n;
        }
    }
    RecordProperty("agreement", std::to_string(agree / n));
    RecordProperty("frequency_agreement", std::to_string(by_frequency / n));
    // At most a third of the errors of the frequency's best guess.
    EXPECT_LT(1 - agree / n, (1 - by_frequency / n) / 3) << agree / n << " vs " << by_frequency / n;
}

TEST(McmcDriver, ChromosomeXMalesAreUpdatedAsOneHaplotype) {
    // Two females, then 16 males (one simulated haplotype each) typed at
    // every third site, a fifth of the male calls missing; the first 100
    // haplotypes as reference. The males' rows follow the females' pairs, so
    // a male updated in the wrong row would not get his missing calls back.
    const panel_rows p = example_panel(1000000, 1400000);
    std::string study, sample = "ID_1 ID_2 missing sex\n0 0 0 D\nf1 f1 0 2\nf2 f2 0 2\n";
    for (int m = 0; m < 16; ++m) sample += "m" + std::to_string(m) + " m" + std::to_string(m) + " 0 1\n";
    std::mt19937 pick(9);
    std::bernoulli_distribution missing(0.2);
    std::vector<std::pair<std::size_t, int>> blanks;  // (site, male)
    for (std::size_t x = 0; x < p.ids.size(); x += 3) {
        study += "s" + std::to_string(x) + " " + p.ids[x] + " " + std::to_string(p.positions[x]) + " " + p.alleles[x];
        for (std::size_t h = 180; h < 184; h += 2) {
            const int g = p.codes[x][h] + p.codes[x][h + 1];
            study += g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1";
        }
        for (int m = 0; m < 16; ++m) {
            if (missing(pick)) {
                study += " 0 0 0";
                blanks.emplace_back(x, m);
            } else {
                study += p.codes[x][184 + static_cast<std::size_t>(m)] ? " 0 0 1" : " 1 0 0";
            }
        }
        study += '\n';
    }
    reading_run r({"-h", "{dir}/ref.hap", "-l", "{dir}/ref.legend", "-g", "{dir}/s.gen", "-sample_g", "{dir}/s.sample",
                   "-chrX", "-m", "{dir}/m.txt", "-int", "1000000", "1400000", "-buffer", "0", "-iter", "5",
                   "-burnin", "2", "-k_hap", "119", "-k", "40"},
                  {{"ref.hap", hap_text(p, 0, 100)},
                   {"ref.legend", legend_text(p)},
                   {"s.gen", study},
                   {"s.sample", sample},
                   {"m.txt", e2e::read_file(example + "sim.map")}},
                  0.5, true);
    ASSERT_TRUE(r.run.chrx_haploid_males) << r.out;
    loop_output(r);
    const auto haps = current_haps(r.run, 2);
    double agree = 0, by_frequency = 0;
    for (const auto& [x, m] : blanks) {
        const std::vector<int>& row = haps.at(p.positions[x]);
        ASSERT_EQ(20u, row.size());
        const int truth = p.codes[x][184 + static_cast<std::size_t>(m)];
        agree += row[4 + static_cast<std::size_t>(m)] == truth;
        double ones = 0;
        for (std::size_t h = 0; h < 100; ++h) ones += p.codes[x][h];
        by_frequency += (ones * 2 > 100 ? 1 : 0) == truth;
    }
    const double n = static_cast<double>(blanks.size());
    RecordProperty("agreement", std::to_string(agree / n));
    RecordProperty("frequency_agreement", std::to_string(by_frequency / n));
    ASSERT_GT(n, 200);
    EXPECT_LT(1 - agree / n, (1 - by_frequency / n) / 2) << agree / n << " vs " << by_frequency / n;
}

TEST(McmcDriver, TheDistanceMatrixIsReadOnlyForInformedChoices) {
    // A matrix of the wrong size: read (and refused) unless every choice is
    // random.
    std::vector<std::pair<std::string, std::string>> files = study_files;
    files.emplace_back("d.txt", "0 1 2\n1 0 2\n2 2 0\n");
    for (const bool random : {false, true}) {
        strings extra{"-iter", "2", "-burnin", "1", "-distances", "{dir}/d.txt"};
        if (random) extra.push_back("-random_cond");
        reading_run r(study(extra), files, 0.5, true);
        ASSERT_FALSE(r.ended) << r.out;
        testing::internal::CaptureStdout();
        int status = -1;
        try {
            r.run.run_mcmc();
        } catch (const run_end& end) {
            status = end.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(random ? -1 : 1, status) << out;
        EXPECT_EQ(random, out.find(iteration(2, 2)) != std::string::npos) << out;
    }
}
