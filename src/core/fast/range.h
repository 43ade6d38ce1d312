// One thread's share of a fast call: what the call does (FastJob), the
// scratch each thread needs, and a range of partitions drawn one at a time,
// each from its own stream (core/fast/source.h).
#ifndef VARNOKEL_CORE_FAST_RANGE_H
#define VARNOKEL_CORE_FAST_RANGE_H

#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/complete/generator.h"
#include "core/fast/source.h"
#include "core/repair/size_repair.h"
#include "core/uniform/partition.h"
#include "core/uniform/plan.h"

namespace varnokel {

// What one call does: the labels it writes (generate) or repairs in place,
// its parameters, its key, whether it draws the partitions itself, for
// method uniform the plan (built once, read by every thread), and the
// stream index of its partition 0: partition p of the job draws from
// stream first_stream + p of the key.
struct FastJob {
    int32_t* labels;
    varnokel_params par;
    FastKey key;
    bool generate;                        // false: repair the labels as they are
    const UniformPlan* uniform = nullptr; // method uniform: no repair follows
    int64_t first_stream = 0;             // 0 .. 2^53 - n_partitions
};

// Per-thread scratch of a job: the generator's bytes, then the repair's,
// each a multiple of 8 bytes, so that every part of every thread's share
// starts on an 8-byte boundary. O(n_items + n_clusters).
struct FastScratchLayout {
    size_t gen = 0, rep = 0;

    explicit FastScratchLayout(const FastJob& job) {
        if (job.uniform) {
            gen = round_up(uniform_scratch_bytes(*job.uniform));
            return;
        }
        if (job.generate) gen = round_up(generate_scratch_bytes(job.par));
        if (repair_applies(job.par)) rep = round_up(repair_scratch_bytes(job.par));
    }
    // One thread's share: whole multiples of 128 bytes, so that no two
    // threads write to the same cache line (or the pair the prefetcher
    // fetches together).
    size_t bytes() const { return (gen + rep + 127) / 128 * 128; }

private:
    static size_t round_up(size_t bytes) { return (bytes + 7) / 8 * 8; }
};

namespace detail {

// uniform_partition as a maker of one partition.
struct UniformMaker {
    const UniformPlan* plan;
    void* scratch;  // uniform_scratch_bytes(*plan) bytes

    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) const {
        return uniform_partition(part, *plan, src, budget, scratch);
    }
};

// Partitions [first, last) of job: partition p restarts the source on
// stream job.first_stream + p, is drawn by make (if any) and then repaired
// by repair (if any), both from that stream. Each partition charges the
// budget one unit beside its labels, so that a run of empty ones polls too;
// an empty partition starts no stream.
template <class Maker, class Repair, class Source>
Status fast_range(const FastJob& job, Maker* make, Repair* repair, Source& src,
                  int64_t first, int64_t last) {
    PollBudget budget;
    for (int64_t p = first; p < last; ++p) {
        if (!budget.spend(src, 1)) return Status::stopped;
        if (job.par.n_items == 0) continue;
        int32_t* part = job.labels + p * job.par.n_items;
        src.start_stream(job.first_stream + p);
        if (make) {
            const Status status = make->run(part, src, budget);
            if (status != Status::done) return status;
        }
        if (repair) {
            const Status status = repair->run(part, src, budget);
            if (status != Status::done) return status;
        }
    }
    return Status::done;
}

}  // namespace detail
}  // namespace varnokel

#endif
