// Runs work over the partitions 0 .. n - 1 of a call on worker threads,
// handing out chunks of consecutive partitions from a shared counter. The
// calling thread runs none of the work: it waits and polls main_poll (R's
// interrupt check, in the package) every kMainPollMs, and on a stop raises
// the flag that the workers' sources poll, then joins them all. Everything
// that has a destructor lives and dies inside run_chunked, so the caller
// may longjmp once it returns.
#ifndef VARNOKEL_CORE_THREAD_RUNNER_H
#define VARNOKEL_CORE_THREAD_RUNNER_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include "status.h"

namespace varnokel {

// Threads of one call at most; more would only share the same cores.
constexpr int kMaxThreads = 256;
// A chunk holds at least this many labels (or one partition), so that
// handing out chunks costs nothing beside drawing them.
constexpr int64_t kChunkLabels = int64_t{1} << 15;
constexpr int kMainPollMs = 10;

// keep_going() of a worker's source: false once the stop flag is up.
struct StopFlagPoll {
    const std::atomic<bool>* stop;
    bool keep_going() const { return !stop->load(std::memory_order_relaxed); }
};

// Partitions per chunk for n_items labels each.
inline int64_t chunk_partitions(int64_t n_items) {
    return std::max<int64_t>(1, kChunkLabels / std::max<int64_t>(1, n_items));
}

// Threads worth starting: no more than asked, than chunks, or kMaxThreads.
inline int threads_to_use(int64_t asked, int64_t n_partitions, int64_t n_items) {
    const int64_t chunk = chunk_partitions(n_items);
    const int64_t chunks = (n_partitions + chunk - 1) / chunk;
    return static_cast<int>(std::max<int64_t>(1, std::min({asked, chunks, int64_t{kMaxThreads}})));
}

// work(poll, first, last, slot) runs partitions [first, last) with the
// scratch of slot (0 .. threads - 1) and returns their Status; poll is what
// its source's keep_going() must consult. threads == 1 runs everything on
// the calling thread with main_poll. Stopped when main_poll asked to stop;
// refused when a chunk was refused (or threw); else done. If no worker can
// be started, the calling thread does the work itself.
template <class Work, class MainPoll>
Status run_chunked(int64_t n_partitions, int64_t n_items, int threads, Work& work,
                   MainPoll& main_poll) {
    if (threads <= 1 || n_partitions <= 0) return work(main_poll, int64_t{0}, n_partitions, 0);
    const int64_t chunk = chunk_partitions(n_items);
    const int64_t n_chunks = (n_partitions + chunk - 1) / chunk;
    threads = std::min(threads, kMaxThreads);

    std::atomic<bool> stop{false}, refused{false};
    std::atomic<int64_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;

    // The calling thread starts every worker itself: on a virtual machine a
    // start costs tens of microseconds, and workers that start others hold
    // back their own chunks while they do (measured: 8 threads finished a
    // job of 1e6 labels 2.4x sooner than 1 thread when started here, 1.6x
    // when started as a binary tree). A worker that cannot be started is
    // left out: the others take its chunks.
    std::function<void(int)> body;
    auto start = [&](std::thread& t, int slot) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            ++running;
        }
        try {
            t = std::thread(body, slot);
            return true;
        } catch (...) {
            std::lock_guard<std::mutex> hold(mutex);
            --running;
            return false;
        }
    };
    body = [&](int slot) {
        try {
            const StopFlagPoll poll{&stop};
            while (!stop.load(std::memory_order_relaxed)) {
                const int64_t c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= n_chunks) break;
                const Status status =
                    work(poll, c * chunk, std::min(n_partitions, (c + 1) * chunk), slot);
                if (status == Status::refused) refused.store(true);
                if (status != Status::done) {
                    stop.store(true);
                    break;
                }
            }
        } catch (...) {
            refused.store(true);
            stop.store(true);
        }
        std::lock_guard<std::mutex> hold(mutex);
        --running;
        finished.notify_one();
    };

    std::thread workers[kMaxThreads];
    if (!start(workers[0], 0)) return work(main_poll, int64_t{0}, n_partitions, 0);
    for (int slot = 1; slot < threads; ++slot) start(workers[slot], slot);

    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            if (finished.wait_for(lock, std::chrono::milliseconds(kMainPollMs),
                                  [&] { return running == 0; }))
                break;
            if (stopped) continue;
            lock.unlock();
            if (!main_poll.keep_going()) {
                stopped = true;
                stop.store(true);
            }
            lock.lock();
        }
    }
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
    if (stopped) return Status::stopped;
    return refused.load() ? Status::refused : Status::done;
}

}  // namespace varnokel

#endif
