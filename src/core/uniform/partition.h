// Uniform partitions: the size vector (sizes.h), the labels laid out
// cluster after cluster, then a Fisher-Yates shuffle, which makes every
// arrangement of that multiset equally likely. With the sizes drawn with
// probability proportional to prod 1/c_i!, and n! / prod c_i! labellings
// per size vector, every labelling in the box is equally likely. The iid
// sampler instead draws every label uniformly and keeps the first labelling
// whose sizes all lie in the box: uniform on those labellings at once.
#ifndef VARNOKEL_CORE_UNIFORM_PARTITION_H
#define VARNOKEL_CORE_UNIFORM_PARTITION_H

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/uniform/plan.h"
#include "core/uniform/shape.h"
#include "core/uniform/sizes.h"

namespace varnokel {

// Largest product of two neighbouring shuffle moduli that one draw covers;
// small enough that a 31-bit source rarely rejects (below 1 in 32), and for
// the sources that fill labels in runs, which draw from 32-bit halves of
// 64-bit words (the fast streams), below 1 in 8.
constexpr int64_t kPairedBelow = int64_t{1} << 26;
constexpr int64_t kPairedBelowWords = int64_t{1} << 29;

namespace detail {
template <class Source, class = void>
struct has_fill_labels_counted : std::false_type {};
template <class Source>
struct has_fill_labels_counted<
    Source, decltype(void(std::declval<Source&>().fill_labels_counted(
                std::declval<int32_t*>(), int64_t{0}, int32_t{0}, std::declval<int32_t*>())))>
    : std::true_type {};
}  // namespace detail

// The per-thread scratch of a partition: none. The size vector lives in the
// last n_clusters cells of the partition itself until the labels are laid
// out (uniform_partition), and the iid sampler's counts on the stack.
inline size_t uniform_scratch_bytes(const UniformPlan&) { return 0; }

namespace uniform_detail {

// Labels 1..k written over part[0 .. n - 1] from sizes at part + n - k:
// after cluster c the labels end at or before n - (k - 1 - c) t, where the
// size of cluster c + 1 starts, so no size is overwritten before it is read.
template <class Source>
bool lay_out(int32_t* part, const UniformPlan& plan, Source& src, PollBudget& budget) {
    const int32_t* sizes = part + (plan.n - plan.k);
    int32_t* at = part;
    for (int32_t c = 0; c < plan.k; ++c) {
        const int32_t size = sizes[c];
        std::fill(at, at + size, c + 1);
        at += size;
        if (!budget.spend(src, size)) return false;
    }
    return true;
}

// Fisher-Yates: for i = n - 1 down to 1, part[i] swaps with part[j], j
// uniform in 0..i. Where (i + 1) i <= kPairedBelow one draw x =
// src.below((i + 1) i) serves two steps, j = x mod (i + 1) for i and x div
// (i + 1) for i - 1: x uniform on the product makes the two uniform and
// independent (kPairedBelowWords for sources with fill_labels). Whether two
// steps share a draw depends on i alone, never on
// where a poll falls, so the draws are the same however the partitions of
// a call are split between threads or polls.
template <class Source>
bool shuffle(int32_t* part, int64_t n, Source& src, PollBudget& budget) {
    constexpr int64_t paired =
        detail::has_fill_labels<Source>::value ? kPairedBelowWords : kPairedBelow;
    for (int64_t i = n - 1; i >= 1;) {
        const int64_t from = i, stop = i - std::min(i, budget.room());
        while (i > stop) {
            const int32_t m = static_cast<int32_t>(i + 1);
            if (i >= 2 && int64_t{m} * i <= paired) {
                const int32_t x = src.below(m * static_cast<int32_t>(i));
                std::swap(part[i], part[x % m]);
                std::swap(part[i - 1], part[x / m]);
                i -= 2;
            } else {
                std::swap(part[i], part[src.below(m)]);
                --i;
            }
        }
        if (!budget.spend(src, from - i)) return false;
    }
    return true;
}

// One try of the iid sampler: n labels uniform in 1..k, kept when every
// count lies in t..top.
template <class Source>
Status iid_try(int32_t* part, const UniformPlan& plan, Source& src, PollBudget& budget,
               bool* kept) {
    int32_t counts[kIidMaxClusters + 1];
    std::fill(counts, counts + plan.k + 1, 0);
    const bool ran = for_chunks(0, plan.n, 1, src, budget, [&](int64_t i, int64_t j) {
        if constexpr (detail::has_fill_labels_counted<Source>::value) {
            src.fill_labels_counted(part + i, j - i, plan.k, counts);
        } else {
            for (int64_t x = i; x < j; ++x) {
                const int32_t v = src.below(plan.k) + 1;
                part[x] = v;
                ++counts[v];
            }
        }
    });
    if (!ran) return Status::stopped;
    *kept = true;
    for (int32_t c = 1; c <= plan.k; ++c)
        *kept = *kept && counts[c] >= plan.t && counts[c] <= plan.top;
    return Status::done;
}

}  // namespace uniform_detail

// Writes part[0 .. n - 1] for plan: draws the sizes, lays the labels out and
// shuffles them, or (iid) draws labellings until one is in the box. Stopped,
// with part partly written, when the source asks to stop.
template <class Source>
Status uniform_partition(int32_t* part, const UniformPlan& plan, Source& src,
                         PollBudget& budget) {
    using namespace uniform_detail;
    if (plan.sampler == SizeSampler::iid) {
        for (;;) {
            bool kept = false;
            const Status status = iid_try(part, plan, src, budget, &kept);
            if (status != Status::done || kept) return status;
        }
    }
    const Status status = uniform_sizes(plan, part + (plan.n - plan.k), src, budget);
    if (status != Status::done) return status;
    if (!lay_out(part, plan, src, budget)) return Status::stopped;
    return shuffle(part, plan.n, src, budget) ? Status::done : Status::stopped;
}

// Fills labels[0 .. n_items * n_partitions - 1], partition after partition,
// with plan memory of uniform_plan_bytes(s) bytes (double-aligned). Refused,
// with nothing written or drawn, when s breaks check_uniform_shape; stopped
// when the source asks to stop.
template <class Source>
Status uniform_partitions(int32_t* labels, const UniformShape& s, Source& src,
                          void* plan_memory) {
    if (check_uniform_shape(s) != ShapeFault::none) return Status::refused;
    if (s.par.n_partitions == 0) return Status::done;
    PollBudget budget;
    UniformPlan plan;
    Status status =
        build_uniform_plan(&plan, s, choose_uniform_sampler(s), plan_memory, src, budget);
    for (int64_t p = 0; status == Status::done && p < s.par.n_partitions; ++p)
        status = uniform_partition(labels + p * s.par.n_items, plan, src, budget);
    return status;
}

template <class Source>
Status uniform_partitions(int32_t* labels, const varnokel_params& par, Source& src,
                          void* plan_memory) {
    return uniform_partitions(labels, free_shape(par), src, plan_memory);
}

}  // namespace varnokel

#endif
