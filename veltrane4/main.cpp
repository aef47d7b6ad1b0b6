// veltrane4: imputation of untyped sites from pre-phased study haplotypes.
#include "data.hpp"
#include "error.hpp"
#include "parameters.hpp"

#include <iostream>
#include <memory>
#include <new>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    try {
        // Help reads nothing and checks nothing.
        if (help_requested(argc, argv)) {
            std::cout << help_text();
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        parameters options;
        // Words the scan does not take are ignored, but named: a misspelt
        // option must not pass unseen.
        std::cout << unknown_words_warning(scan_command_line(argc, argv, options));
        check_start_up(options, argc, argv);
        auto run = std::make_unique<data>();
        run->params = options;
        run->vazuri();
        run.reset();
        std::cout << "\nfinito\n";
        std::cout.flush();
        // The console report is the run's only log: a failed write of it
        // (a full disk) is a failed run.
        if (!std::cout) {
            std::cerr << "ERROR : cannot write the standard output\n";
            return 1;
        }
        return 0;
    } catch (const run_error& e) {
        std::cout << e.what();
        std::cout.flush();
        return 1;
    } catch (const std::bad_alloc&) {
        std::cout << "\nERROR : not enough memory for this run\n";
        std::cout.flush();
        return 1;
    }
}
