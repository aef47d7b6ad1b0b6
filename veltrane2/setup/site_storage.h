// The per-site pass of set-up: every stored site of the output interval gets
// exactly the result arrays the run's options call for (sized and zeroed
// once; the storing code only adds into them), its -mem_save_1 checkpoint
// flags and its count-file flag; then the copy-state record tables.
#pragma once

#include "setup/checkpoints.h"

class data;

// Walks the site table in order over the sites of output types (other than
// the type bound) from region_start to region_end: checkpoint marking under
// -mem_save_1, and, inside the storage range ([interval_start, interval_end],
// or the region with "-include_buffer_in_output"), the result arrays, the
// write_iter_counts flag and the self-check arrays. Then completes the
// checkpoints backwards and sizes the copy-state tables when a copy-state
// display is asked for.
void set_site_storage(data& run, checkpoint_plan& checkpoints);
