// One call of the fast generator: partitions drawn (method complete, then
// repaired; or method uniform) or only repaired, each partition from its
// own stream (core/fast/source.h), spread over threads
// (core/threads/runner.h). The result is the same for every thread count.
#ifndef VARNOKEL_CORE_FAST_RUN_H
#define VARNOKEL_CORE_FAST_RUN_H

#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/complete/generator.h"
#include "core/fast/complete.h"
#include "core/fast/lanes_range.h"
#include "core/fast/range.h"
#include "core/fast/repair.h"
#include "core/fast/source.h"
#include "core/repair/size_repair.h"
#include "core/threads/runner.h"

namespace varnokel {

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
            if (lanes) return detail::fast_range_iid_lanes(job, *job.uniform, mine, src, first, last);
            const detail::UniformMaker make{job.uniform, mine};
            return detail::fast_range(job, &make, kNoRepair, src, first, last);
        }
        if (job.generate && FastCompleteThenRepair::fits(job.par)) {
            FastCompleteThenRepair make(job.par);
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
