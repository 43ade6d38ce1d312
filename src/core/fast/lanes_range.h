// Ranges of the fast call whose partitions begin with i.i.d. labels drawn
// four partitions at a time in the lanes of core/fast/prefix_lanes.h: the
// same labels and draws as core/fast/range.h's fast_range, one partition
// at a time.
#ifndef VARNOKEL_CORE_FAST_LANES_RANGE_H
#define VARNOKEL_CORE_FAST_LANES_RANGE_H

#include <algorithm>
#include <cstdint>
#include "core/base/status.h"
#include "core/fast/complete.h"
#include "core/fast/prefix_lanes.h"
#include "core/fast/range.h"
#include "core/fast/repair.h"
#include "core/uniform/partition.h"

namespace varnokel {
namespace detail {

// One lane's part after fill_prefix_lanes stopped at drawn of its len
// labels at part: its counts added, its stream taken up where the lane
// left it and the rest of the len labels filled and counted from there.
template <class Source>
void finish_lane(const LaneStop& stop, int32_t drawn, int32_t* part, int32_t len, int32_t k,
                 int32_t* counts, Source& src) {
    stop.add_counts(counts, k);
    src.resume_stream(stop.s);
    if (drawn < len) src.fill_labels_counted(part + drawn, len - drawn, k, counts);
}

// fast_range for method complete with a short prefix (fast_job_in_lanes):
// the prefixes of four partitions at a time drawn in the lanes, each
// partition then finished from its own stream by run_after_prefix.
template <class Source>
Status fast_range_lanes(const FastJob& job, FastCompleteThenRepair& make, Source& src,
                        int64_t first, int64_t last) {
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
            clear_counts(counts, k);
            finish_lane(stop[l], drawn, parts[l], prefix, k, counts, src);
            const Status status = make.run_after_prefix(parts[l], counts, src, budget);
            if (status != Status::done) return status;
        }
    }
    const FastRepairGivenLabels* const kNoRepair = nullptr;
    return fast_range(job, &make, kNoRepair, src, p, last);
}

// One partition of the iid sampler between tries, or within one: the
// labels part[0 .. from - 1] of the try under way are written and counted,
// and its stream stands at the state words s with no half output pending.
struct IidLane {
    int32_t* part;
    uint64_t s[4];
    int32_t from;
    int32_t counts[kPrefixLaneLabels + 1];
};

// fast_range for method uniform's iid sampler with short partitions
// (fast_job_in_lanes): every try, not only the first, drawn in the lanes,
// four partitions at a time, as long as four are under way; the rest one at
// a time. A try after one with a half output pending (n odd) takes that
// half for its first label and the next n - 1 in the lanes; in the rare case
// where a half is left over otherwise (a draw of Lemire's with its
// remainder), the partition goes on alone. The same labels and draws as
// fast_range.
template <class Source>
Status fast_range_iid_lanes(const FastJob& job, const UniformPlan& plan, void* scratch,
                            Source& src, int64_t first, int64_t last) {
    PollBudget budget;
    const int32_t n = plan.n, k = plan.k, even = n & ~1;
    // The rest of lane's try, then tries one at a time until one is kept.
    auto finish_alone = [&](IidLane& lane) {
        if (lane.from < n)
            src.fill_labels_counted(lane.part + lane.from, n - lane.from, k, lane.counts);
        if (uniform_detail::admissible(plan, lane.counts)) return Status::done;
        return uniform_partition(lane.part, plan, src, budget, scratch);
    };
    auto clear_try = [&](IidLane& lane) {
        std::fill(lane.counts, lane.counts + k + 1, 0);
        lane.from = 0;
    };
    // After a rejected try, with src at lane's stream: lane set up for its
    // next try in the lanes (true), or that done alone.
    auto next_try = [&](IidLane& lane, Status* alone) {
        clear_try(lane);
        if (src.has_spare() && n % 2 == 1) {
            const int32_t v = src.below(k) + 1;
            lane.part[0] = v;
            ++lane.counts[v];
            lane.from = 1;
        }
        if (!src.has_spare()) {
            src.state_words(lane.s);
            return true;
        }
        *alone = finish_alone(lane);
        return false;
    };
    IidLane queue[kPrefixLanes];
    int queued = 0;
    int64_t p = first;
    for (;;) {
        for (; queued < kPrefixLanes && p < last; ++p, ++queued) {
            if (!budget.spend(src, 1)) return Status::stopped;
            IidLane& lane = queue[queued];
            lane.part = job.labels + p * n;
            src.stream_words(job.first_stream + p, lane.s);
            clear_try(lane);
        }
        if (queued < kPrefixLanes) break;
        uint64_t start[kPrefixLanes][4];
        int32_t* parts[kPrefixLanes];
        for (int l = 0; l < kPrefixLanes; ++l) {
            for (int w = 0; w < 4; ++w) start[l][w] = queue[l].s[w];
            parts[l] = queue[l].part + queue[l].from;
        }
        // n - 1 labels where the try began with a pending half (n odd).
        LaneStop stop[kPrefixLanes];
        const int32_t drawn = fill_prefix_lanes(start, parts, even, static_cast<uint32_t>(k), stop);
        int kept = 0;
        for (int l = 0; l < kPrefixLanes; ++l) {
            if (!budget.spend(src, n)) return Status::stopped;
            IidLane lane = queue[l];
            finish_lane(stop[l], drawn, parts[l], n - lane.from, k, lane.counts, src);
            if (uniform_detail::admissible(plan, lane.counts)) continue;
            Status alone = Status::done;
            if (next_try(lane, &alone)) queue[kept++] = lane;
            else if (alone != Status::done) return alone;
        }
        queued = kept;
    }
    for (int l = 0; l < queued; ++l) {
        src.resume_stream(queue[l].s);
        const Status status = finish_alone(queue[l]);
        if (status != Status::done) return status;
    }
    const UniformMaker make{&plan, scratch};
    const FastRepairGivenLabels* const kNoRepair = nullptr;
    return fast_range(job, &make, kNoRepair, src, p, last);
}

// Whether job runs through the lanes: method complete through
// FastCompleteThenRepair with a prefix of at most 255 labels, or method
// uniform's iid sampler with at most 255 items; at most 16 clusters, on a
// CPU with AVX2.
inline bool fast_job_in_lanes(const FastJob& job) {
    if (!job.generate || !prefix_lanes_available()) return false;
    const varnokel_params& par = job.par;
    if (job.uniform)
        return job.uniform->sampler == SizeSampler::iid &&
               prefix_lanes_fit(par.n_items, par.n_clusters);
    return FastCompleteThenRepair::fits(par) &&
           prefix_lanes_fit(FastCompleteThenRepair::prefix_of(par), par.n_clusters);
}

}  // namespace detail
}  // namespace varnokel

#endif
