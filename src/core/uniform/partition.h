// Uniform partitions: the size vector (uniform_sizes.h), the labels laid out
// cluster after cluster, then a Fisher-Yates shuffle, which makes every
// arrangement of that multiset equally likely. With the sizes drawn with
// probability proportional to prod 1/c_i!, and n! / prod c_i! labellings
// per size vector, every labelling with all clusters >= t is equally likely.
#ifndef VARNOKEL_CORE_UNIFORM_PARTITION_H
#define VARNOKEL_CORE_UNIFORM_PARTITION_H

#include <algorithm>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/param_rules.h"
#include "core/base/status.h"
#include "core/uniform/plan.h"
#include "core/uniform/sizes.h"

namespace varnokel {

// Largest product of two neighbouring shuffle moduli that one draw covers;
// small enough that a 31-bit source rarely rejects (below 1 in 32).
constexpr int64_t kPairedBelow = int64_t{1} << 26;

// Writes part[0 .. n - 1] for plan, with scratch of uniform_scratch_bytes
// (int32-aligned, one per thread). Draws the sizes, lays the labels out and
// shuffles them (Fisher-Yates): for i = n - 1 down to 1, part[i] swaps with
// part[j], j uniform in 0..i. Where (i + 1) i <= kPairedBelow one draw
// x = src.below((i + 1) i) serves two steps, j = x mod (i + 1) for i and
// x div (i + 1) for i - 1: x uniform on the product makes the two uniform
// and independent. Stopped, with part partly written, when the source asks
// to stop.
template <class Source>
Status uniform_partition(int32_t* part, const UniformPlan& plan, Source& src, void* scratch,
                         PollBudget& budget) {
    int32_t* sizes = static_cast<int32_t*>(scratch);
    const Status status = uniform_sizes(plan, sizes, src, budget);
    if (status != Status::done) return status;
    int32_t* at = part;
    for (int32_t c = 0; c < plan.k; ++c) {
        std::fill(at, at + sizes[c], c + 1);
        at += sizes[c];
        if (!budget.spend(src, sizes[c])) return Status::stopped;
    }
    // Whether two steps share a draw depends on i alone, never on where a
    // poll falls, so the draws are the same however the partitions of a
    // call are split between threads or polls.
    for (int64_t i = int64_t{plan.n} - 1; i >= 1;) {
        const int64_t from = i, stop = i - std::min(i, budget.room());
        while (i > stop) {
            const int32_t m = static_cast<int32_t>(i + 1);
            if (i >= 2 && int64_t{m} * i <= kPairedBelow) {
                const int32_t x = src.below(m * static_cast<int32_t>(i));
                std::swap(part[i], part[x % m]);
                std::swap(part[i - 1], part[x / m]);
                i -= 2;
            } else {
                std::swap(part[i], part[src.below(m)]);
                --i;
            }
        }
        if (!budget.spend(src, from - i)) return Status::stopped;
    }
    return Status::done;
}

// Fills labels[0 .. n_items * n_partitions - 1], partition after partition,
// with plan memory of uniform_plan_bytes(par) bytes (double-aligned) and
// scratch of n_clusters int32 cells. Refused, with nothing written or drawn,
// when par breaks check_uniform_params; stopped when the source asks to stop.
template <class Source>
Status uniform_partitions(int32_t* labels, const varnokel_params& par, Source& src,
                          void* plan_memory, void* scratch) {
    if (check_uniform_params(par) != ParamFault::none) return Status::refused;
    if (par.n_partitions == 0) return Status::done;
    PollBudget budget;
    UniformPlan plan;
    Status status =
        build_uniform_plan(&plan, par, choose_uniform_sampler(par), plan_memory, src, budget);
    for (int64_t p = 0; status == Status::done && p < par.n_partitions; ++p)
        status = uniform_partition(labels + p * par.n_items, plan, src, scratch, budget);
    return status;
}

}  // namespace varnokel

#endif
