// A stratified call: the table of B built once (for a shape without
// counts), then the partitions drawn on one thread or, with the fast
// streams, on several (core/threads/runner.h), each partition from its own
// stream, so the result is the same for every thread count. Everything with
// a destructor lives inside these functions; the caller raises the fault
// they report only once they have returned.
#ifndef VARNOKEL_CORE_STRATA_RUN_H
#define VARNOKEL_CORE_STRATA_RUN_H

#include <cstddef>
#include <cstdint>
#include <new>
#include "core/base/status.h"
#include "core/fast/range.h"
#include "core/fast/source.h"
#include "core/strata/extras_build.h"
#include "core/strata/partition.h"
#include "core/threads/runner.h"

namespace varnokel {

// Builds the plan of s (polling poll), then returns draw(plan); with a
// fault (no B meets the bounds, or the proposal would be kept too rarely)
// returns done without drawing, the fault in fault.
template <class Poll, class Draw>
Status with_strata_plan(const StrataShape& s, Poll& poll, ExtrasFault& fault, Draw&& draw) {
    fault = ExtrasFault::none;
    try {
        ExtrasTable table;
        if (!s.counts) {
            const Status built = build_extras_table(s, table, fault, poll);
            if (built != Status::done) return built;
            if (fault != ExtrasFault::none) return Status::done;
        }
        const StrataPlan plan{&s, s.counts ? nullptr : &table};
        return draw(plan);
    } catch (const std::bad_alloc&) {
        fault = ExtrasFault::too_costly;
        return Status::done;
    }
}

namespace strata_detail {

// strata_partition as a maker of one partition for fast_range.
struct StrataMaker {
    const StrataPlan* plan;
    void* scratch;  // strata_scratch_bytes(*plan->shape) bytes

    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) const {
        return strata_partition(part, *plan, src, budget, scratch);
    }
};

}  // namespace strata_detail

// Bytes of one thread's scratch, a multiple of 128 (no shared cache lines).
inline size_t strata_thread_bytes(const StrataShape& s) {
    return (strata_scratch_bytes(s) + 127) / 128 * 128;
}

// The partitions of plan on threads (>= 1) from the fast streams of key,
// partition p from stream first_stream + p; scratch holds threads *
// strata_thread_bytes bytes.
template <class MainPoll>
Status run_strata_fast(const StrataPlan& plan, int32_t* labels, FastKey key, int64_t first_stream,
                       int threads, unsigned char* scratch, MainPoll& main_poll) {
    const StrataShape& s = *plan.shape;
    FastJob job{labels, varnokel_params{static_cast<int32_t>(s.n), s.k,
                                        static_cast<int32_t>(s.n_partitions), 0},
                key, true};
    job.first_stream = first_stream;
    const size_t per_thread = strata_thread_bytes(s);
    auto work = [&](auto poll, int64_t first, int64_t last, int slot) {
        FastSource<decltype(poll)> src(key, poll);
        const strata_detail::StrataMaker make{&plan, scratch + static_cast<size_t>(slot) * per_thread};
        const strata_detail::StrataMaker* no_repair = nullptr;
        return detail::fast_range(job, &make, no_repair, src, first, last);
    };
    return run_chunked(s.n_partitions, s.n, threads, work, main_poll);
}

}  // namespace varnokel

#endif
