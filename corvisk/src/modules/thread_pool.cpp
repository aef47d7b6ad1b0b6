#include "modules/thread_pool.h"

#include "utils/lfile.h"
#include "utils/sutils.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

class pool {
public:
    pool() = default;
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    // At the normal end of the process every thread is asleep between
    // stages: wake them to leave and join them. (Errors end the process
    // without running destructors.)
    ~pool() {
        {
            std::lock_guard<std::mutex> hold(m);
            stop = true;
        }
        wake.notify_all();
        for (pthread_t id : ids) pthread_join(id, NULL);
    }

    void run(int n, void* (*f)(void*), void* a) {
        if (n <= 0) return;
        std::unique_lock<std::mutex> hold(m);
        while ((int)ids.size() < n) {
            // A thread started now takes part in the call below, whose
            // generation is the next one.
            first_generation.push_back(generation);
            pthread_t id;
            const int index = (int)ids.size();
            if (pthread_create(&id, NULL, &pool::entry_point, reinterpret_cast<void*>((long)index)) != 0)
                LOG.error("Impossible to start worker thread " + sutils::int2str(index + 1) + " of " +
                          sutils::int2str(n));
            ids.push_back(id);
        }
        entry = f;
        arg = a;
        wanted = n;
        finished = 0;
        generation++;
        wake.notify_all();
        done.wait(hold, [this] { return finished == wanted; });
    }

    int size() {
        std::lock_guard<std::mutex> hold(m);
        return (int)ids.size();
    }

private:
    std::mutex m;
    std::condition_variable wake;  // a new call or the end of the process
    std::condition_variable done;  // the last thread of a call has returned
    std::vector<pthread_t> ids;
    std::vector<long> first_generation;  // per thread: the generation before its first call
    long generation = 0;                 // calls made so far
    void* (*entry)(void*) = nullptr;
    void* arg = nullptr;
    int wanted = 0;    // threads 0 .. wanted - 1 run the current call
    int finished = 0;  // of them, those whose entry has returned
    bool stop = false;

    static void* entry_point(void* index);
    void serve(int index);
};

pool& the_pool() {
    static pool p;
    return p;
}

void* pool::entry_point(void* index) {
    the_pool().serve((int)reinterpret_cast<long>(index));
    return NULL;
}

void pool::serve(int index) {
    std::unique_lock<std::mutex> hold(m);
    long seen = first_generation[index];
    for (;;) {
        wake.wait(hold, [&] { return stop || generation != seen; });
        if (stop) return;
        seen = generation;
        if (index >= wanted) continue;  // a call on fewer threads than the pool has
        void* (*f)(void*) = entry;
        void* a = arg;
        hold.unlock();
        f(a);
        hold.lock();
        if (++finished == wanted) done.notify_one();
    }
}

}  // namespace

void run_threads(int n, void* (*entry)(void*), void* arg) {
    the_pool().run(n, entry, arg);
}

int pool_size() {
    return the_pool().size();
}

int processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}
