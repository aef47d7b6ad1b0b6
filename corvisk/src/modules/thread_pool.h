// The worker threads of the run, started once and kept for every stage.
//
// A stage hands its thread entry to `run_threads`, which runs it on n threads
// at once and returns when all n calls have returned. The threads are started
// the first time a stage asks for them (never more than the largest n asked so
// far) and sleep on a condition variable between stages, so a run of many
// short stages pays for starting its threads once, and the per-thread work
// buffers (thread_local, grown to the largest window seen) survive from one
// stage to the next instead of being allocated again by fresh threads.
#pragma once

// Runs entry(arg) on n threads of the pool at once and returns when every
// call has returned. Called from one thread at a time, never from inside an
// entry. A thread that cannot be started ends the run. n <= 0 does nothing.
void run_threads(int n, void* (*entry)(void*), void* arg);

// The number of threads the pool has started so far.
int pool_size();

// The number of processors this process may run on (its CPU affinity set),
// or 0 when it cannot be told.
int processor_count();
