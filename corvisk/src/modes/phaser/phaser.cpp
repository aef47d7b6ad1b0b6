/*
 * Holds the defaults and the fixed order of a run, in which each step of phase(args) relies on
 * state left by earlier ones.
 */
#include "modes/phaser/phaser.h"

phaser::phaser()
    : clustering(false),
      early_stopping(false),
      cluster_size(0),
      iteration(-1),
      cluster_burn(1),
      cluster_prune(1),
      cluster_main(1),
      states(0),
      i_job(0),
      n_underflow_recovered(0),
      n_threads(1) {}

phaser::~phaser() {
    cmd_job.clear();
}

int phaser::thread_count() const {
    return n_threads;
}

void phaser::phase(std::vector<std::string>& args) {
    declare_options();
    parse_command_line(args, "Phaser");
    // Sets n_threads and the clustering flags that later steps read.
    check_options();
    check_files();
    verbose_mode();
    verbose_options();
    read_files_and_initialise();
    phase();
    write_files_and_finalise();
}
