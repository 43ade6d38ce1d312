// The threaded runs of the fast generator (core/threads): identical for
// every thread count and call length, stoppable from the main poll, each
// partition run once; the pool of workers that serves them (grows on
// demand, shuts down from inside a call, serves concurrent callers).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>
#include "core/fast/run.h"
#include "core/threads/pool.h"

namespace {

using varnokel::Status;

using Always = varnokel::NeverStop;

// A main-thread poll that says stop after a given number of polls.
struct StopAfter {
    std::atomic<int>* left;
    bool keep_going() { return left->fetch_sub(1) > 0; }
};

std::vector<int32_t> run_job(varnokel_params par, int threads, bool generate,
                             std::vector<int32_t> labels = {}) {
    if (generate) labels.assign(static_cast<size_t>(par.n_items) * par.n_partitions, -1);
    const varnokel::FastJob job{labels.data(), par, {0xc0ffee, 0xbeef}, generate};
    const varnokel::FastScratchLayout layout(job);
    std::vector<unsigned char> scratch(layout.bytes() * threads + 1);
    std::atomic<int> left{1 << 30};
    StopAfter poll{&left};
    EXPECT_EQ(varnokel::run_fast_job(job, threads, scratch.data(), poll), Status::done);
    return labels;
}

TEST(FastThreads, SameResultForEveryThreadCount) {
    const varnokel_params cases[] = {
        {20, 5, 5000, 2},    // word presence, repair on a third of the partitions
        {100, 70, 700, 1},   // label presence in scratch, repair on every partition
        {4000, 3, 40, 0},    // no repair, several partitions per chunk... or one
        {200000, 13, 3, 9},  // one partition per chunk
    };
    for (const varnokel_params& par : cases) {
        SCOPED_TRACE(par.n_items);
        const std::vector<int32_t> one = run_job(par, 1, true);
        for (int32_t x : one) ASSERT_TRUE(x >= 1 && x <= par.n_clusters);
        for (int threads : {2, 3, 7}) EXPECT_EQ(run_job(par, threads, true), one);
        std::vector<int32_t> unrepaired(one.size(), 1);
        for (size_t i = 0; i < one.size(); i += 3) unrepaired[i] = 2;
        const std::vector<int32_t> fixed = run_job(par, 1, false, unrepaired);
        for (int threads : {2, 7}) EXPECT_EQ(run_job(par, threads, false, unrepaired), fixed);
    }
}

// Method uniform: one plan, read by every thread.
TEST(FastThreads, UniformSameForEveryThreadCount) {
    const varnokel_params par{300, 12, 500, 3};
    std::vector<double> memory(varnokel::uniform_plan_bytes(par) / sizeof(double) + 1);
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    Always poll;
    ASSERT_EQ(varnokel::build_uniform_plan(&plan, par, varnokel::choose_uniform_sampler(par),
                                           memory.data(), poll, budget),
              Status::done);
    std::vector<int32_t> first;
    for (int threads : {1, 2, 3, 7}) {
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, -1);
        varnokel::FastJob job{labels.data(), par, {5, 6}, true};
        job.uniform = &plan;
        std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * threads + 1);
        std::atomic<int> left{1 << 30};
        StopAfter main_poll{&left};
        ASSERT_EQ(varnokel::run_fast_job(job, threads, scratch.data(), main_poll), Status::done);
        for (int32_t x : labels) ASSERT_TRUE(x >= 1 && x <= par.n_clusters);
        if (first.empty()) first = labels;
        EXPECT_EQ(labels, first) << threads << " threads";
    }
}

// The transport step builds the size tables only when a partition's i.i.d.
// labels miss the box, on whichever thread gets there first; the labels are
// those of a plan whose tables were built up front. With min_size 48 about
// one partition in ten keeps its labels; with min_size 1 all do, and the
// tables stay unbuilt (halving, as at 1e7 items of 1e5 clusters).
TEST(FastThreads, UniformSizeTablesBuiltAtFirstNeed) {
    struct Case {
        varnokel_params par;
        varnokel::SizeSampler sampler;
        bool needs_sizes;
    };
    const Case cases[] = {{{8192, 128, 24, 48}, varnokel::SizeSampler::pdc, true},
                          {{131072, 2048, 6, 1}, varnokel::SizeSampler::halving, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.par.min_size);
        const varnokel::UniformShape shape = varnokel::free_shape(c.par);
        const varnokel::UniformChoice ch = varnokel::uniform_choice_with(shape, c.sampler);
        std::vector<int32_t> first;
        for (int threads : {0, 1, 3, 7}) {  // 0: one thread, tables built first
            std::vector<double> memory(static_cast<size_t>(ch.cells) + 1);
            varnokel::UniformPlan plan;
            varnokel::PollBudget budget;
            Always poll;
            ASSERT_EQ(varnokel::build_uniform_plan(&plan, shape, ch, memory.data(), poll, budget),
                      Status::done);
            ASSERT_EQ(plan.step, varnokel::PartitionStep::transport);
            ASSERT_FALSE(plan.tables.is_open());
            if (threads == 0) {
                ASSERT_EQ(varnokel::ensure_size_tables(plan, poll, budget), Status::done);
            }
            std::vector<int32_t> labels(static_cast<size_t>(c.par.n_items) * c.par.n_partitions);
            varnokel::FastJob job{labels.data(), c.par, {7, 8}, true};
            job.uniform = &plan;
            const int used = std::max(threads, 1);
            std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * used + 1);
            std::atomic<int> left{1 << 30};
            StopAfter main_poll{&left};
            ASSERT_EQ(varnokel::run_fast_job(job, used, scratch.data(), main_poll), Status::done);
            if (threads > 0) {
                EXPECT_EQ(plan.tables.is_open(), c.needs_sizes) << threads;
            }
            if (first.empty()) first = labels;
            EXPECT_EQ(labels, first) << threads << " threads";
        }
    }
}

// Partitions of par (method uniform when uniform) drawn from stream index
// first_stream on, as the entry point runs them. The uniform plan is that
// of plan_par, so that every chunk of a call uses one sampler (that the
// sampler does not follow n_partitions is test_uniform.cpp's concern).
std::vector<int32_t> run_from(varnokel_params par, bool uniform, int64_t first_stream,
                              int threads, varnokel_params plan_par) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, -1);
    varnokel::FastJob job{labels.data(), par, {0xfeed, 0xface}, true};
    job.first_stream = first_stream;
    std::vector<double> memory;
    varnokel::UniformPlan plan;
    if (uniform && par.n_partitions > 0) {
        memory.resize(varnokel::uniform_plan_bytes(plan_par) / sizeof(double) + 1);
        varnokel::PollBudget budget;
        Always poll;
        EXPECT_EQ(varnokel::build_uniform_plan(&plan, plan_par,
                                               varnokel::choose_uniform_sampler(plan_par),
                                               memory.data(), poll, budget),
                  Status::done);
        job.uniform = &plan;
    }
    std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * threads + 1);
    std::atomic<int> left{1 << 30};
    StopAfter main_poll{&left};
    EXPECT_EQ(varnokel::run_fast_job(job, threads, scratch.data(), main_poll), Status::done);
    return labels;
}

// Chunks of unequal sizes, each a call of its own from its first stream
// index, on 1 or 3 threads, bound together equal one call from index 0;
// and a chunk far out in the stream is the same on any thread count.
TEST(FastThreads, ChunksFromTheirStreamIndexBindToOneCall) {
    struct Shape {
        varnokel_params par;
        bool uniform;
    };
    const Shape shapes[] = {{{20, 5, 700, 2}, false},
                            {{150, 70, 300, 2}, false},
                            {{7, 3, 700, 1}, true},
                            {{300, 12, 300, 3}, true}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.par.n_items << " items, uniform " << shape.uniform);
        const std::vector<int32_t> whole = run_from(shape.par, shape.uniform, 0, 2, shape.par);
        std::vector<int32_t> bound;
        int64_t at = 0;
        const int32_t chunk_sizes[] = {1, 0, 250, 13, 3};
        for (int c = 0; at < shape.par.n_partitions; ++c) {
            varnokel_params part = shape.par;
            part.n_partitions = std::min<int32_t>(chunk_sizes[c % 5],
                                                  shape.par.n_partitions - static_cast<int32_t>(at));
            const std::vector<int32_t> got = run_from(part, shape.uniform, at, 1 + 2 * (c % 2), shape.par);
            bound.insert(bound.end(), got.begin(), got.end());
            at += part.n_partitions;
        }
        EXPECT_EQ(bound, whole);
        varnokel_params far = shape.par;
        far.n_partitions = 5;
        const int64_t last = (int64_t{1} << 53) - 5;
        EXPECT_EQ(run_from(far, shape.uniform, last, 1, shape.par),
                  run_from(far, shape.uniform, last, 3, shape.par));
    }
}

TEST(FastThreads, PartitionDependsOnItsIndexOnly) {
    const std::vector<int32_t> few = run_job({30, 4, 10, 3}, 2, true);
    std::vector<int32_t> many = run_job({30, 4, 2000, 3}, 3, true);
    many.resize(few.size());
    EXPECT_EQ(many, few);
}

// Work that runs until its poll says stop: only the main poll can end it.
TEST(FastThreads, MainPollStopsTheWorkers) {
    for (int threads : {1, 2, 5}) {
        std::atomic<int> left{3};
        StopAfter poll{&left};
        std::atomic<int> ran{0};
        auto work = [&](auto src_poll, int64_t, int64_t, int) {
            ran.fetch_add(1);
            while (src_poll.keep_going()) std::this_thread::yield();
            return Status::stopped;
        };
        EXPECT_EQ(varnokel::run_chunked(1000, 1000000, threads, work, poll), Status::stopped);
        EXPECT_GE(ran.load(), 1);
        EXPECT_LE(ran.load(), threads);
        EXPECT_LT(left.load(), 0);
    }
}

// A worker's range gives its front to the owner and its back to the
// others, one chunk each, never the same chunk twice.
TEST(FastThreads, ChunkRangeEndsMeetWithoutOverlap) {
    varnokel::detail::ChunkRange range;
    range.set(5, 9);
    EXPECT_EQ(range.take(true), 5);
    EXPECT_EQ(range.take(false), 8);
    EXPECT_EQ(range.take(false), 7);
    EXPECT_EQ(range.take(true), 6);
    EXPECT_EQ(range.take(true), -1);
    EXPECT_EQ(range.take(false), -1);
    range.set(3, 3);
    EXPECT_EQ(range.take(false), -1);
}

// Every partition runs exactly once, in chunks of chunk_partitions, also
// when workers take chunks from the others: here every slot but 0 holds
// its first chunk until slot 0 has run one (a bounded wait), so slot 0 runs
// on into the other ranges.
TEST(FastThreads, EveryPartitionRunsOnce) {
    struct Case {
        int64_t r, n;
        int threads;
    };
    const int64_t chunk = varnokel::kChunkLabels;
    const Case cases[] = {{10, chunk, 8}, {1000, 40, 8}, {37, 3 * chunk, 5},
                          {5, chunk, 8}, {4000, 1, 3}, {999, chunk, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " partitions, " << c.threads << " threads");
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.r));
        std::vector<std::atomic<bool>> started(static_cast<size_t>(c.threads));
        std::atomic<bool> first_ran{false};
        auto work = [&](auto, int64_t first, int64_t last, int slot) {
            if (slot > 0 && !started[static_cast<size_t>(slot)].exchange(true))
                for (int i = 0; i < (1 << 22) && !first_ran.load(); ++i) std::this_thread::yield();
            EXPECT_EQ(first % varnokel::chunk_partitions(c.n), 0);
            for (int64_t p = first; p < last; ++p) runs[static_cast<size_t>(p)].fetch_add(1);
            if (slot == 0) first_ran.store(true);
            return Status::done;
        };
        Always poll;
        EXPECT_EQ(varnokel::run_chunked(c.r, c.n, c.threads, work, poll), Status::done);
        for (const std::atomic<int>& x : runs) EXPECT_EQ(x.load(), 1);
    }
}

// A source that counts its polls and stream starts.
struct CountingStarts {
    int64_t polls = 0, starts = 0;
    void start_stream(int64_t) { ++starts; }
    bool keep_going() {
        ++polls;
        return true;
    }
};

// Empty partitions charge the poll budget one unit each and start no
// stream; a whole job of them returns before any poll.
TEST(FastThreads, EmptyPartitionsPollAndStartNoStream) {
    const int64_t r = int64_t{16} << 18;
    varnokel::FastJob job{nullptr, {0, 1, static_cast<int32_t>(r), 0}, {1, 2}, true};
    CountingStarts src;
    struct Nothing {
        Status run(int32_t*, CountingStarts&, varnokel::PollBudget&) const { return Status::done; }
    };
    const Nothing* none = nullptr;
    EXPECT_EQ(varnokel::detail::fast_range(job, none, none, src, 0, r), Status::done);
    EXPECT_EQ(src.polls, r / varnokel::kPollEvery);
    EXPECT_EQ(src.starts, 0);
    job.par.n_partitions = INT32_MAX;
    std::atomic<int> left{0};  // any poll would stop the job
    StopAfter poll{&left};
    for (int threads : {1, 4})
        EXPECT_EQ(varnokel::run_fast_job(job, threads, nullptr, poll), Status::done);
    EXPECT_EQ(left.load(), 0);
}

// A main poll that unloads (shuts the pool down) from inside the call, as
// an R handler run within the poll does, then says stop (the handler's
// condition unwinds) or go on (it resumed). The workers spin until their
// stop flag: shutting down must raise it, join them, and keep the pool
// alive until the call lets it go; the next call makes a fresh pool.
TEST(FastThreads, ShutDownFromInsideACallStopsItFirst) {
    const varnokel_params par{200, 13, 500, 9};
    const std::vector<int32_t> one = run_job(par, 1, true);
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumed" : "unwound");
        struct UnloadingPoll {
            bool resume;
            int polls = 0;
            bool keep_going() {
                if (polls++ == 0) varnokel::shut_down_worker_pool();
                return resume;
            }
        } poll{resume};
        std::atomic<int> started{0};
        auto work = [&](auto src_poll, int64_t, int64_t, int) {
            started.fetch_add(1);
            // Bounded, so that a pool that never raises the flag fails
            // rather than hangs: about a minute of yields.
            for (int64_t i = 0; i < (int64_t{1} << 32) && src_poll.keep_going(); ++i)
                std::this_thread::yield();
            return Status::stopped;
        };
        const Status got = varnokel::run_chunked(1000, 1000000, 4, work, poll);
        EXPECT_EQ(got, resume ? Status::refused : Status::stopped);
        EXPECT_GE(poll.polls, 1);
        EXPECT_EQ(run_job(par, 3, true), one);
    }
}

// Calls of the pool one after another: thread counts up and down, jobs of
// other sizes, and stopped calls in between; each result is that of one
// thread, so no stop flag, chunk counter or posting outlives its call.
TEST(FastThreads, PoolServesChangingCallsAfterStops) {
    const varnokel_params small{20, 5, 300, 2}, big{4000, 3, 60, 0}, wide{100, 70, 700, 1};
    const std::vector<int32_t> small_one = run_job(small, 1, true);
    const std::vector<int32_t> big_one = run_job(big, 1, true);
    const std::vector<int32_t> wide_one = run_job(wide, 1, true);
    struct Step {
        const varnokel_params* par;  // nullptr: a call that the main poll stops
        const std::vector<int32_t>* expected;
        int threads;
    };
    const Step steps[] = {{&small, &small_one, 7}, {nullptr, nullptr, 5},  {&big, &big_one, 2},
                          {&wide, &wide_one, 15},  {nullptr, nullptr, 2},  {&small, &small_one, 3},
                          {&big, &big_one, 7},     {nullptr, nullptr, 15}, {&wide, &wide_one, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.threads << " threads");
        if (step.par) {
            EXPECT_EQ(run_job(*step.par, step.threads, true), *step.expected);
            continue;
        }
        std::atomic<int> left{2};
        StopAfter poll{&left};
        auto work = [&](auto src_poll, int64_t, int64_t, int) {
            while (src_poll.keep_going()) std::this_thread::yield();
            return Status::stopped;
        };
        EXPECT_EQ(varnokel::run_chunked(1000, 1000000, step.threads, work, poll), Status::stopped);
    }
}

// Callers on several threads at once: one holds the pool, the others run
// their work themselves; every result is that of one thread.
TEST(FastThreads, ConcurrentCallersAgree) {
    const varnokel_params par{100, 10, 2000, 5};
    const std::vector<int32_t> one = run_job(par, 1, true);
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < got.size(); ++i)
        callers.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) got[i] = run_job(par, 3 + static_cast<int>(i), true);
        });
    for (std::thread& t : callers) t.join();
    for (const std::vector<int32_t>& labels : got) EXPECT_EQ(labels, one);
}

// Workers are made when a call first needs them, kept for later calls,
// joined by shut_down_worker_pool(), and made afresh by the next call; a
// call starts the threads the rule allows (threads_to_use), no more.
TEST(FastThreads, PoolGrowsOnDemandAndShutsDown) {
    const varnokel_params par{200, 13, 500, 9};
    const std::vector<int32_t> one = run_job(par, 1, true);
    varnokel::shut_down_worker_pool();
    EXPECT_EQ(varnokel::worker_pool_threads(), 0);
    const int steps[][2] = {{4, 4}, {2, 4}, {4, 4}, {6, 6}};  // threads asked, workers after
    for (const auto& step : steps) {
        EXPECT_EQ(run_job(par, step[0], true), one);
        EXPECT_EQ(varnokel::worker_pool_threads(), step[1]) << step[0] << " threads";
    }
    varnokel::shut_down_worker_pool();
    EXPECT_EQ(varnokel::worker_pool_threads(), 0);
    varnokel::shut_down_worker_pool();  // no pool: nothing to do
    EXPECT_EQ(run_job(par, 3, true), one);
    EXPECT_EQ(varnokel::worker_pool_threads(), 3);
}

// The threads a call uses: no more than asked, than chunks of partitions
// (kChunkLabels labels, at least one partition, each), or kMaxThreads; at
// least one. A call with fewer chunks than threads starts one worker a
// chunk.
TEST(FastThreads, ThreadsToUseFollowTheChunks) {
    const int64_t chunk = varnokel::kChunkLabels;
    struct Case {
        int64_t asked, r, n;
        int want;
    };
    const Case cases[] = {
        {8, 3, chunk, 3},           // one partition a chunk: 3 chunks
        {8, 3, 10 * chunk, 3},      // longer partitions: still one a chunk
        {8, chunk + 1, 1, 2},       // chunk partitions of one label: 2 chunks
        {8, 2 * chunk, 1, 2},
        {8, 8 * chunk, 1, 8},
        {1000, 1000000, chunk, varnokel::kMaxThreads},
        {3, 1000000, 100, 3},
        {8, 0, 100, 1},             // nothing to do: one
        {8, 5, 0, 1},               // empty partitions: one chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnokel::threads_to_use(c.asked, c.r, c.n), c.want)
            << c.asked << " asked, r " << c.r << ", n " << c.n;
    varnokel::shut_down_worker_pool();
    const varnokel_params few{static_cast<int32_t>(chunk), 3, 3, 100};
    const int used = varnokel::threads_to_use(8, few.n_partitions, few.n_items);
    run_job(few, used, true);
    EXPECT_EQ(varnokel::worker_pool_threads(), 3);
}

// Every cluster at min_size (n = k * s): around the sizes where the counts
// stop fitting the fixed clear (16 labels) and the word of the prefix's
// presence; each partition holds exactly s of every label, on any thread
// count.
TEST(FastThreads, EveryClusterAtMinSize) {
    for (int32_t k : {15, 16, 17, 62, 63})
        for (int32_t s : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " s " << s);
            const varnokel_params par{k * s, k, 300, s};
            const std::vector<int32_t> one = run_job(par, 1, true);
            for (int32_t p = 0; p < par.n_partitions; ++p) {
                std::vector<int32_t> counts(k + 1, 0);
                for (int32_t i = 0; i < par.n_items; ++i) ++counts.at(one[p * par.n_items + i]);
                for (int32_t c = 1; c <= k; ++c) ASSERT_EQ(counts[c], s) << "partition " << p;
            }
            EXPECT_EQ(run_job(par, 3, true), one);
        }
}
}  // namespace
