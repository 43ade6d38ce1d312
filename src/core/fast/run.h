// One call of the fast generator: partitions drawn (method complete, then
// repaired; or method uniform) or only repaired, each partition from its
// own stream (core/fast/source.h), spread over threads
// (core/threads/runner.h). The result is the same for every thread count.
#ifndef VARNOKEL_CORE_FAST_RUN_H
#define VARNOKEL_CORE_FAST_RUN_H

#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/fast/complete.h"
#include "core/fast/prefix_lanes.h"
#include "core/fast/repair.h"
#include "core/fast/source.h"
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "core/base/status.h"
#include "core/threads/runner.h"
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

// fast_range for makers whose partitions begin with i.i.d. labels in
// 1..k from the stream's start (lanes_prefix of them, at most 255, k <= 16)
// on a CPU with AVX2: those labels of four partitions at a time drawn in the
// lanes of core/fast/prefix_lanes.h, each partition then finished from its
// own stream by make.run_after_prefix(part, counts, src, budget) with the
// labels' counts; the same labels and draws as fast_range. Method complete
// (its prefix) and the first try of method uniform's iid sampler.
template <class Maker, class Source>
Status fast_range_lanes(const FastJob& job, Maker& make, Source& src, int64_t first,
                        int64_t last) {
    PollBudget budget;
    const int32_t n = job.par.n_items, k = job.par.n_clusters, prefix = make.lanes_prefix();
    int64_t p = first;
    for (; last - p >= kPrefixLanes; p += kPrefixLanes) {
        uint64_t start[kPrefixLanes][4];
        int32_t* parts[kPrefixLanes];
        for (int l = 0; l < kPrefixLanes; ++l) {
            src.stream_words(job.first_stream + p + l, start[l]);
            parts[l] = job.labels + (p + l) * n;
        }
        LaneStop stop[kPrefixLanes];
        const int32_t drawn =
            fill_prefix_lanes(start, parts, prefix, static_cast<uint32_t>(k), stop);
        for (int l = 0; l < kPrefixLanes; ++l) {
            if (!budget.spend(src, 1 + prefix)) return Status::stopped;
            int32_t counts[kFastRepairMaxLabels + 1];
            detail::clear_counts(counts, k);
            stop[l].add_counts(counts, k);
            src.resume_stream(stop[l].s);
            if (drawn < prefix) src.fill_labels_counted(parts[l] + drawn, prefix - drawn, k, counts);
            const Status status = make.run_after_prefix(parts[l], counts, src, budget);
            if (status != Status::done) return status;
        }
    }
    const FastRepairGivenLabels* const kNoRepair = nullptr;
    return fast_range(job, &make, kNoRepair, src, p, last);
}

// The iid sampler of method uniform as a maker for fast_range_lanes: a
// first try whose counts are admissible is the partition; else the tries
// go on from there.
struct UniformIidMaker : UniformMaker {
    int32_t lanes_prefix() const { return plan->n; }

    template <class Source>
    Status run_after_prefix(int32_t* part, const int32_t* counts, Source& src,
                            PollBudget& budget) const {
        if (uniform_detail::admissible(*plan, counts)) return Status::done;
        return uniform_partition(part, *plan, src, budget, scratch);
    }
};

// Whether fast_range_lanes runs job: method complete through
// FastCompleteThenRepair, or method uniform's iid sampler.
inline bool fast_job_in_lanes(const FastJob& job) {
    if (!job.generate || !prefix_lanes_available()) return false;
    const varnokel_params& par = job.par;
    if (job.uniform)
        return job.uniform->sampler == SizeSampler::iid &&
               prefix_lanes_fit(par.n_items, par.n_clusters);
    const int64_t prefix = int64_t{par.n_items} - par.n_clusters + 1;
    return FastCompleteThenRepair::fits(par) && prefix_lanes_fit(prefix, par.n_clusters);
}

}  // namespace detail

// Runs job on threads (>= 1) with threads * FastScratchLayout(job).bytes()
// bytes of scratch. The caller has checked job.par: check_generate_params
// for method complete, check_uniform_params (and built the plan) for method
// uniform, else check_repair_params.
template <class MainPoll>
Status run_fast_job(const FastJob& job, int threads, unsigned char* scratch,
                    MainPoll& main_poll) {
    const FastScratchLayout layout(job);
    const bool repairs = !job.uniform && repair_applies(job.par);
    // Nothing to draw: no labels, or none to repair.
    if (job.par.n_items == 0 || (!job.generate && !repairs)) return Status::done;
    const FastRepairGivenLabels* const kNoRepair = nullptr;
    const bool lanes = detail::fast_job_in_lanes(job);
    auto work = [&](auto poll, int64_t first, int64_t last, int slot) {
        unsigned char* mine = scratch + static_cast<size_t>(slot) * layout.bytes();
        FastSource<decltype(poll)> src(job.key, poll);
        if (job.uniform) {
            const detail::UniformIidMaker make{{job.uniform, mine}};
            if (lanes) return detail::fast_range_lanes(job, make, src, first, last);
            return detail::fast_range(job, &make, kNoRepair, src, first, last);
        }
        if (job.generate && FastCompleteThenRepair::fits(job.par)) {
            FastCompleteThenRepair make(job.par, mine);
            if (lanes) return detail::fast_range_lanes(job, make, src, first, last);
            return detail::fast_range(job, &make, kNoRepair, src, first, last);
        }
        const PartitionGenerator gen(job.par, mine);
        const PartitionGenerator* make = job.generate ? &gen : nullptr;
        if (!repairs) return detail::fast_range(job, make, kNoRepair, src, first, last);
        detail::PartitionRepair repair(job.par, mine + layout.gen);
        if (job.generate) return detail::fast_range(job, make, &repair, src, first, last);
        const FastRepairGivenLabels fast_repair(job.par, &repair);
        return detail::fast_range(job, make, &fast_repair, src, first, last);
    };
    return run_chunked(job.par.n_partitions, job.par.n_items, threads, work, main_poll);
}

}  // namespace varnokel

#endif
