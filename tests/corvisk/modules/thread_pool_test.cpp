// The run's pool of worker threads: a call runs its entry on n threads at
// once, each exactly once, and later calls reuse the threads already started.
#include "modules/thread_pool.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The entry of a call: records its thread, then waits until `expected`
// entries are running at once (or gives up after a few seconds, so that a
// pool running its threads one after the other fails instead of hanging).
struct rendezvous {
    std::mutex m;
    std::condition_variable cv;
    int expected = 0;
    int arrived = 0;
    bool all_met = true;
    std::multiset<pthread_t> threads;

    static void* entry(void* arg) {
        rendezvous& r = *static_cast<rendezvous*>(arg);
        std::unique_lock<std::mutex> hold(r.m);
        r.threads.insert(pthread_self());
        r.arrived++;
        r.cv.notify_all();
        if (!r.cv.wait_for(hold, std::chrono::seconds(10), [&] { return r.arrived >= r.expected; }))
            r.all_met = false;
        return nullptr;
    }
};

std::multiset<pthread_t> runOn(int n) {
    rendezvous r;
    r.expected = n;
    run_threads(n, rendezvous::entry, &r);
    EXPECT_TRUE(r.all_met) << n << " entries did not all run at once";
    EXPECT_EQ(n, r.arrived);
    return r.threads;
}

TEST(threadPool, RunsEveryEntryAtOnceOnThreadsStartedOnceAndKept) {
    const pthread_t caller = pthread_self();
    const int before = pool_size();  // other tests of the executable may have used the pool

    // n distinct threads, none of them the caller.
    std::multiset<pthread_t> first = runOn(5);
    EXPECT_EQ(5u, std::set<pthread_t>(first.begin(), first.end()).size());
    EXPECT_EQ(0u, first.count(caller));
    EXPECT_EQ(std::max(before, 5), pool_size());

    // Fewer threads than the pool holds: only those run, on threads it has.
    std::multiset<pthread_t> second = runOn(3);
    EXPECT_EQ(3u, std::set<pthread_t>(second.begin(), second.end()).size());
    EXPECT_EQ(std::max(before, 5), pool_size());
    if (before == 0) {
        for (pthread_t t : second) EXPECT_EQ(1u, first.count(t));
    }

    // More: the pool grows to the new count and keeps its threads.
    std::multiset<pthread_t> third = runOn(8);
    EXPECT_EQ(8u, std::set<pthread_t>(third.begin(), third.end()).size());
    EXPECT_EQ(std::max(before, 8), pool_size());
    if (before == 0) {
        for (pthread_t t : first) EXPECT_EQ(1u, third.count(t));
    }

    // Many calls in a row, as the stages of a run make them.
    for (int k = 0; k < 200; k++) runOn(1 + k % 8);
    EXPECT_EQ(std::max(before, 8), pool_size());

    // Nothing to run.
    run_threads(0, rendezvous::entry, nullptr);
}

TEST(threadPool, CountsTheProcessorsTheRunMayUse) {
    const int n = processor_count();
    EXPECT_GE(n, 1);
    const unsigned hw = std::thread::hardware_concurrency();
    if (hw > 0) {
        EXPECT_LE(n, (int)hw);
    }
}

}  // namespace
