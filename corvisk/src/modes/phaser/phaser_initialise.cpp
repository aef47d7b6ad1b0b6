// Initialisation (inputs to model state) and finalisation (model state to
// output files) of the phasing mode.
#include "modes/phaser/phaser.h"

#include "io/checker/genotype_checker.h"
#include "io/readers/genotype_reader.h"
#include "io/writer/haplotype_writer.h"
#include "modules/builder.h"
#include "modules/sampler.h"
#include "modules/solver.h"
#include "modules/thread_pool.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include <algorithm>

using std::string;
using std::vector;

// Step order matters here: the variants need their cM positions before M.initialise turns cM
// differences into rates, and GH must be filled, reference included, before nH is taken from vecH.
void phaser::read_files_and_initialise() {
    corvisk::read_files_and_initialise();

    genotype_reader readers(filter);
    // The files of the main panel's variants and individuals, for messages.
    string variant_file, individual_file;
    if (given("input-bed")) {
        vector<string> words = options["input-bed"].as<vector<string>>();
        // A single word is a prefix: "x" becomes x.bed, x.bim and x.fam, the same names
        // check_files opened.
        if (words.size() == 1) words = {words[0] + ".bed", words[0] + ".bim", words[0] + ".fam"};
        readers.readGenotypeBed(words[0], words[1], words[2]);
        variant_file = words[1];
        individual_file = words[2];
    }
    if (given("input-gen")) {
        vector<string> words = options["input-gen"].as<vector<string>>();
        double threshold = options["input-thr"].as<double>();
        if (words.size() == 1) words = {words[0] + ".gen", words[0] + ".sample"};
        readers.readGenotypeVeltrane(words[0], words[1], threshold);
        variant_file = words[0];
        individual_file = words[1];
    }
    // The run owns the variant set from here on; the model keeps pointers to it.
    variants.reset(readers.snps);
    filter.check_snp_lists("[" + variant_file + "]", (int)variants->size());
    if (variants->size() == 0)
        LOG.error("No SNP to phase: the input holds none inside the position window and the SNP lists");
    filter.check_ind_lists("[" + individual_file + "]", (int)readers.ind_ids.size());
    string individual_files = "[" + individual_file + "]";
    if (given("input-ref")) {
        vector<string> words = options["input-ref"].as<vector<string>>();
        readers.readHaplotypeVeltrane(words[0], words[1], words[2]);
        individual_files += " or [" + words[2] + "]";
    }
    filter.warn_unmet_ind_list(individual_files);
    // Most stages share out one job per individual: more threads than
    // individuals would only wait.
    int n_individuals = (int)readers.ind_ids.size();
    // With 16 threads asked for and 10 individuals, n_threads drops to 10; on 8 processors the
    // next test lowers it to 8. A count of zero leaves it unchanged.
    if (n_threads > n_individuals && n_individuals > 0) {
        n_threads = n_individuals;
        LOG.println("  * Parallelisation capped at " + sutils::int2str(n_threads) +
                    " threads, one per individual");
    }
    // Threads beyond the processors would only take turns on them, each with
    // its own work memory.
    int n_processors = processor_count();
    if (n_threads > n_processors && n_processors > 0) {
        n_threads = n_processors;
        LOG.println("  * Parallelisation capped at " + sutils::int2str(n_threads) +
                    " threads, one per processor");
    }
    // Taken after both caps, because T sizes the later stages and decides whether the mutex is
    // created. write_files_and_finalise destroys the mutex on the same T > 1 test, so n_threads
    // must not change in between.
    int T = thread_count();
    if (T > 1) {
        i_job = 0;
        pthread_mutex_init(&mutex_job, NULL);
    }
    // Every individual takes its conditioning haplotypes among the others:
    // more than four are needed.
    int n_haplotypes = (int)(2 * readers.ind_ids.size() + readers.ref_haps.size());
    // The individual's own two haplotypes are set aside: without a reference, 3 individuals give 6
    // - 2 = 4 and are refused, while 4 give 8 - 2 = 6 and go on.
    if (n_haplotypes - 2 < 5)
        LOG.error("Too few haplotypes to phase: " + sutils::int2str(n_haplotypes) +
                  " in all, while each individual needs at least 5 besides its own two");

    // Genetic positions of the variants.
    // Read and checked with the files (check_files).
    const string map_file = options["input-map"].as<string>();
    gmap_reader& readerG = genetic_map;
    // An already filled map is reused, so the file is parsed again only if vec_pos is still empty.
    if (readerG.vec_pos.empty()) {
        readerG.load(map_file);
        readerG.check_distinct(map_file);
    }
    readerG.report(map_file);
    int n_set = variants->setCentiMorgan(readerG.vec_pos, readerG.vec_cm);
    int n_interpolated = variants->interpolateCentiMorgan(readerG.vec_pos, readerG.vec_cm);
    // front() and back() need at least one variant, which the size test above demands.
    snp* first = variants->vec_snp.front();
    snp* last = variants->vec_snp.back();
    LOG.println("  * #set=" + sutils::int2str(n_set) + " / #interpolated=" + sutils::int2str(n_interpolated));
    LOG.print("  * Physical map [" + sutils::double2str(first->bp * 0.000001, 2) + " Mb -> " +
              sutils::double2str(last->bp * 0.000001, 2) + " Mb]");
    LOG.println(" / Genetic map [" + sutils::double2str(first->cm, 2) + " cM -> " + sutils::double2str(last->cm, 2) +
                " cM]");

    genotype_checker checker(readers);
    checker.checkGenotypeData();

    builder graph_builder(readers, T);
    graph_builder.build();

    GH.initialise(graph_builder.graphs, variants.get());
    if (given("input-ref")) GH.initialise(readers);
    GH.summarise();

    {
        // The block ends the sampler's life before the model is set up. This sampling comes ahead
        // of the first window pass and sets both flags to true, where the MCMC's own samplers pass
        // false.
        sampler first_sampling(GH, true, T, true);
        first_sampling.sample();
    }

    int K = states = options["states"].as<int>();
    // Must precede M.update, which loops over the interval vectors sized here and reads rho.
    M.initialise(*variants, options["effective-size"].as<int>());
    int nH = (int)GH.vecH.size();
    // K is capped for the switch probabilities only: with 60 haplotypes and 100 states, ntk is nt
    // / 60, while states stays 100 for the window searches.
    M.update(nH, std::min(nH, K));

    // Window passes call clust->cluster() whenever clustering is set, so the object must exist
    // before the MCMC starts. The window is passed in base pairs: 2 Mb becomes 2,000,000.
    if (clustering)
        clust.reset(new clusterer(&GH, (float)cluster_size, 1.0, K, options["window"].as<double>() * 1000000, T));
}

void phaser::write_files_and_finalise() {
    corvisk::write_files_and_finalise();

    int T = thread_count();
    if (T > 1) {
        i_job = 0;
        cmd_job.clear();
        pthread_mutex_destroy(&mutex_job);
    }

    // The solver works on GH and the writer is built on the same GH, so solve() has to come first.
    // output_files() turns one prefix into two names, which makes outputs[1] valid.
    if (given("output-max")) {
        solver haplotype_solver(GH, T);
        haplotype_solver.solve();
        vector<string> outputs = output_files();
        haplotype_writer writer(GH);
        writer.writeHaplotypeHap(outputs[0], outputs[1]);
    }
}
