// Runs work over the partitions 0 .. n - 1 of a call on the workers of the
// pool (core/threads/pool.h), in chunks of consecutive partitions. Each
// worker owns one contiguous range of chunks and runs it front to back, so
// that the pages of a fresh result are first written by the thread that
// owns them and no two threads fault in the same huge page; a worker done
// with its range takes chunks from the back of the others' until none is
// left. The calling thread runs none of the work: it waits and
// polls main_poll (R's interrupt check, in the package) every kMainPollMs,
// and on a stop raises the flag that the workers' sources poll, then waits
// until every worker of the call has returned. Everything that has a
// destructor lives and dies inside run_chunked (the pool is a heap object
// that outlives it), so the caller may longjmp once it returns.
#ifndef VARNOKEL_CORE_THREADS_RUNNER_H
#define VARNOKEL_CORE_THREADS_RUNNER_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include "core/base/status.h"
#include "core/threads/pool.h"

namespace varnokel {

// A chunk holds at least this many labels (or one partition): enough that
// handing out chunks costs nothing beside drawing them, few enough that a
// job of 1e6 labels makes some 250 chunks and the threads finish close
// together (bench/notes.md compares chunk sizes).
constexpr int64_t kChunkLabels = int64_t{1} << 12;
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

namespace detail {

// The chunks [front, back) of one worker's range not yet taken, in one word
// (front in the low half, back in the high half): its owner takes the
// front, others the back. A line of its own, as every worker writes it.
struct alignas(64) ChunkRange {
    std::atomic<uint64_t> span{0};

    void set(int64_t front, int64_t back) {
        span.store(static_cast<uint64_t>(front) | static_cast<uint64_t>(back) << 32,
                   std::memory_order_relaxed);
    }
    // The chunk taken from the front (or the back), or -1 once none is left.
    int64_t take(bool from_front) {
        uint64_t v = span.load(std::memory_order_relaxed);
        for (;;) {
            const uint64_t front = v & 0xffffffffu, back = v >> 32;
            if (front >= back) return -1;
            const uint64_t taken = from_front ? v + 1 : v - (uint64_t{1} << 32);
            if (span.compare_exchange_weak(v, taken, std::memory_order_relaxed))
                return static_cast<int64_t>(from_front ? front : back - 1);
        }
    }
};

// What the workers of one call share: the work, its chunks and its flags.
// Chunk indices fit in 32 bits: there are at most n_partitions < 2^31.
template <class Work>
struct ChunkedCall {
    Work* work;
    int64_t n_partitions = 0, chunk = 1, n_chunks = 0;
    int n_ranges = 0;
    std::atomic<bool> stop{false}, refused{false};
    ChunkRange ranges[kMaxThreads];

    // Splits the chunks into n contiguous ranges of sizes that differ by at
    // most one, range r for slot r.
    void split(int n) {
        n_ranges = n;
        for (int r = 0; r < n; ++r) ranges[r].set(n_chunks * r / n, n_chunks * (r + 1) / n);
    }

    // Runs chunk c; false when the call must end (stopped, refused, threw).
    template <class Poll>
    bool run_chunk(const Poll& poll, int64_t c, int slot) {
        const Status status =
            (*work)(poll, c * chunk, std::min(n_partitions, (c + 1) * chunk), slot);
        if (status == Status::done) return true;
        if (status == Status::refused) refused.store(true);
        stop.store(true);
        return false;
    }

    // One worker's part: its own range from the front (a slot beyond the
    // ranges has none), then the others' from the back, until none is left
    // or the call stops. A chunk refused (or that threw) stops the others
    // too.
    static void run(void* context, int slot) {
        ChunkedCall& call = *static_cast<ChunkedCall*>(context);
        try {
            const StopFlagPoll poll{&call.stop};
            for (int i = 0; i < call.n_ranges; ++i) {
                ChunkRange& range = call.ranges[(slot + i) % call.n_ranges];
                for (;;) {
                    if (call.stop.load(std::memory_order_relaxed)) return;
                    const int64_t c = range.take(i == 0 && slot < call.n_ranges);
                    if (c < 0) break;
                    if (!call.run_chunk(poll, c, slot)) return;
                }
            }
        } catch (...) {
            call.refused.store(true);
            call.stop.store(true);
        }
    }
};

}  // namespace detail

// work(poll, first, last, slot) runs partitions [first, last) with the
// scratch of slot (0 .. threads - 1) and returns their Status; poll is what
// its source's keep_going() must consult. threads == 1 runs everything on
// the calling thread with main_poll. Stopped when main_poll asked to stop;
// refused when a chunk was refused (or threw) or the pool was retired
// under the call, with chunks left undone; else done. When no worker
// can be had (none can be made, or another call holds the pool), the
// calling thread does the work itself, polling main_poll as it goes.
template <class Work, class MainPoll>
Status run_chunked(int64_t n_partitions, int64_t n_items, int threads, Work& work,
                   MainPoll& main_poll) {
    if (threads <= 1 || n_partitions <= 0) return work(main_poll, int64_t{0}, n_partitions, 0);
    WorkerPool* pool = acquire_worker_pool();
    if (!pool) return work(main_poll, int64_t{0}, n_partitions, 0);

    detail::ChunkedCall<Work> call;
    call.work = &work;
    call.n_partitions = n_partitions;
    call.chunk = chunk_partitions(n_items);
    call.n_chunks = (n_partitions + call.chunk - 1) / call.chunk;
    call.split(std::min<int64_t>(threads, call.n_chunks));
    if (pool->post(&detail::ChunkedCall<Work>::run, &call, threads, &call.stop) == 0) {
        release_worker_pool(pool);
        return work(main_poll, int64_t{0}, n_partitions, 0);
    }
    // main_poll once at once, then after every wait: a stop that is due
    // when the call starts acts before the workers are far in.
    bool stopped = false;
    do {
        if (!stopped && !main_poll.keep_going()) {
            stopped = true;
            call.stop.store(true);
        }
    } while (!pool->wait_for(kMainPollMs));
    release_worker_pool(pool);
    if (stopped) return Status::stopped;
    // A stop that main_poll did not ask for: a chunk refused, or the pool
    // retired under the call (unloaded from a handler that then resumed).
    return call.stop.load() ? Status::refused : Status::done;
}

}  // namespace varnokel

#endif
