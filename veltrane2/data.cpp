// The run object: construction, messages, the order of a run and the frozen
// site storage.
#include <iostream>
#include <iterator>

#include "data.h"
#include "huge_pages.hpp"
#include "output/result_file.h"
#include "output/text_output.h"
#include "run/output_paths.h"

data::data()
    : n_states(2, std::vector<std::vector<int>>(3, std::vector<int>(3, -1))),
      n_states_family(2, std::vector<std::vector<int>>(3, std::vector<int>(3, -1))),
      debug_weighting_stream(std::make_unique<text_output>()),
      sample_ids_g(2),
      sample_ids_known_haps_g(2) {}

data::~data() { discard_tmp_files(); }

void data::vazuri() {
    process_input();
    // Every output can be written: a bad name fails now, not after the run.
    check_output_paths(*this);
    print_nomenclature();
    print_files();
    read_data();
    setup();
    print_params();
    run_mcmc();
    end_of_run();
}

void data::say(const std::string& text) {
    // Flushed at once, so that a batch job's redirected output and the
    // summary grow as the run goes, and a killed run leaves them.
    std::cout << text << std::flush;
    summary_log << text << std::flush;
    if (!summary_log && summary_log.is_open()) summary_failed();
}

void data::summary_failed() {
    summary_file.remove();
    std::cout << "\nERROR: Could not write the summary file [" << summary_file.name() << "].\n\n" << std::flush;
    throw run_end{1};
}

void data::warning(const std::string& message) {
    if (!params.warn || validation_only) return;
    warnings_log << message << '\n';
    ++n_warnings;
    if (!warnings_log && warnings_log.is_open()) warnings_failed();
}

void data::warnings_failed() {
    warnings_file.remove();
    fail("ERROR: Could not write the warnings file [" + warnings_file.name() + "].");
}

void data::show_error(const std::string& text) {
    if (validation_only) return;
    std::cout << '\n' << text << std::flush;
    summary_log << '\n' << text << std::flush;
}

void data::fail_text(const std::string& text) {
    show_error(text);
    throw run_end{1};
}

void data::fail(const std::string& message) { fail_text(message + "\n\n"); }

void data::freeze_sites() {
    sites.clear();
    site_positions.clear();
    sites.reserve(snps.size());
    // One block of tens of megabytes, mapped apart from the heap: in huge
    // pages before the records move in.
    back_with_huge_pages(sites.data(), sites.capacity() * sizeof(snp));
    site_positions.reserve(snps.size());
    for (auto& [position, record] : snps) {
        site_positions.push_back(position);
        sites.push_back(std::move(record));
    }
    snps.clear();
    sites_frozen = true;
}
