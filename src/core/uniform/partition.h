// Uniform partitions: the size vector (sizes.h), then its labels placed
// uniformly at random, either laid out cluster after cluster and
// Fisher-Yates shuffled, which makes every arrangement of that multiset
// equally likely, or by the transport step (transport.h), which moves few
// items of an i.i.d. labelling. With the sizes drawn with probability
// proportional to prod 1/c_i!, and n! / prod c_i! labellings per size
// vector, every labelling in the box is equally likely. The iid sampler
// instead draws every label uniformly and keeps the first labelling whose
// sizes all lie in the box: uniform on those labellings at once.
#ifndef VARNOKEL_CORE_UNIFORM_PARTITION_H
#define VARNOKEL_CORE_UNIFORM_PARTITION_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/uniform/batched_shuffle.h"
#include "core/uniform/blocks_partition.h"
#include "core/uniform/plan.h"
#include "core/uniform/rank_coupling.h"
#include "core/uniform/shape.h"
#include "core/uniform/sizes.h"
#include "core/uniform/transport.h"

namespace varnokel {

// Largest product of two neighbouring shuffle moduli that one draw covers;
// small enough that a 31-bit source rarely rejects (below 1 in 32), and for
// the sources that fill labels in runs, which draw from 32-bit halves of
// 64-bit words (the fast streams), below 1 in 8.
constexpr int64_t kPairedBelow = int64_t{1} << 26;
constexpr int64_t kPairedBelowWords = int64_t{1} << 29;

namespace uniform_detail {

// The per-thread scratch of a partition of n items in k clusters: the
// block sampler's (its layout blocks) or the transport step's (its move
// budget), else none (the size vector then lives in the last n_clusters
// cells of the partition itself until the labels are laid out, and the iid
// sampler's counts on the stack).
inline size_t partition_scratch_bytes(int64_t n, int64_t k, SizeSampler sampler,
                                      const BlocksLayout& blocks, PartitionStep step,
                                      int64_t move_budget) {
    if (sampler == SizeSampler::blocks) return static_cast<size_t>(4 * block_scratch_cells(k, blocks));
    if (step != PartitionStep::transport) return 0;
    return static_cast<size_t>(transport_bytes(n, k, move_budget));
}

}  // namespace uniform_detail

// The scratch of a partition of the plan.
inline size_t uniform_scratch_bytes(const UniformPlan& plan) {
    return uniform_detail::partition_scratch_bytes(plan.n, plan.k, plan.sampler, plan.blocks,
                                                   plan.step, plan.move_budget);
}

// The same before the plan is built, for the choice ch for s.
inline size_t uniform_scratch_bytes(const UniformShape& s, const UniformChoice& ch) {
    const int64_t n = s.par.n_items, k = s.par.n_clusters;
    return uniform_detail::partition_scratch_bytes(n, k, ch.sampler, ch.blocks,
                                                   uniform_partition_step(s, ch.sampler),
                                                   transport_move_budget(n, k));
}

// What a call of method uniform needs before it draws: the one choice of
// sampler for its shape and source (choose_uniform_sampler), and the bytes
// of plan memory and of per-thread scratch that this choice takes. The
// call sizes its memory and builds its plan from the same choice
// (uniform_partitions), so no entry point can size for one sampler and
// build another. Nothing for a shape check_uniform_shape refuses or a call
// of no partitions.
struct UniformCallSizes {
    UniformChoice choice;
    size_t plan_bytes = 0, scratch_bytes = 0;
};

inline UniformCallSizes size_uniform_call(const UniformShape& s, DrawCost draws = DrawCost::units) {
    UniformCallSizes out;
    if (check_uniform_shape(s) != ShapeFault::none || s.par.n_partitions == 0) return out;
    out.choice = choose_uniform_sampler(s, draws);
    out.plan_bytes = uniform_plan_bytes(out.choice);
    out.scratch_bytes = uniform_scratch_bytes(s, out.choice);
    return out;
}

// The plan memory and scratch of a call for s, for callers that need one of
// them alone (tests, benchmarks).
inline size_t uniform_plan_bytes(const UniformShape& s, DrawCost draws = DrawCost::units) {
    return size_uniform_call(s, draws).plan_bytes;
}
inline size_t uniform_plan_bytes(const varnokel_params& par) {
    return uniform_plan_bytes(free_shape(par));
}
inline size_t uniform_scratch_bytes(const UniformShape& s, DrawCost draws = DrawCost::units) {
    return size_uniform_call(s, draws).scratch_bytes;
}

// Size vectors of at most this many clusters are drawn on the stack.
constexpr int32_t kStackSizes = 256;

namespace uniform_detail {

// Labels 1..k written over part[0 .. n - 1] from sizes[0 .. k - 1], which
// may be the last k cells of part (in_part): after cluster c the labels end
// at or before n - (k - 1 - c) t, where the size of cluster c + 1 starts, so
// no size is overwritten before it is read. Sizes kept elsewhere let each
// run be written four labels a store, up to three past its end, which the
// next runs overwrite (never past n).
template <class Source>
bool lay_out(int32_t* part, const int32_t* sizes, const UniformPlan& plan, Source& src,
             PollBudget& budget, bool in_part = true) {
    int32_t* at = part;
    int32_t* const last = part + plan.n;
    for (int32_t c = 0; c < plan.k; ++c) {
        const int32_t size = sizes[c];
        int32_t* const end = at + size;
        if (!in_part && last - end >= 3) {
            const int32_t run[4] = {c + 1, c + 1, c + 1, c + 1};
            for (int32_t* p = at; p < end; p += 4) std::memcpy(p, run, sizeof run);
        } else {
            std::fill(at, end, c + 1);
        }
        at = end;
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
// Sources with with_words64 take several steps from each 64-bit word
// instead (batched_shuffle.h).
template <class Source>
bool shuffle(int32_t* part, int64_t n, Source& src, PollBudget& budget) {
    if constexpr (detail::has_words64<Source>::value) {
        for (int64_t i = n - 1; i >= 1;) {
            const int64_t from = i, stop = i - std::min(i, budget.room());
            i = src.with_words64([&](auto& next) {
                int64_t at = i;
                while (at > stop) at -= batched_steps(part, at, next);
                return at;
            });
            if (!budget.spend(src, from - i)) return false;
        }
        return true;
    }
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

// Whether counts[1 .. k] are sizes the plan admits.
inline bool admissible(const UniformPlan& plan, const int32_t* counts) {
    bool ok = true;
    for (int32_t j = 1; j <= plan.k; ++j)
        ok = ok && (plan.given ? counts[j] == plan.given[j - 1]
                               : counts[j] >= plan.t && counts[j] <= plan.top);
    return ok;
}

// One try of the iid sampler: n labels uniform in 1..k, kept when every
// count lies in t..top.
template <class Source>
Status iid_try(int32_t* part, const UniformPlan& plan, Source& src, PollBudget& budget,
               bool* kept) {
    int32_t counts[kIidMaxClusters + 1];
    const bool ran = fill_iid(part, plan.n, plan.k, counts, src, budget);
    if (!ran) return Status::stopped;
    *kept = admissible(plan, counts);
    return Status::done;
}

// The transport step: i.i.d. labels, kept when admissible, else moved to
// sizes drawn now and, unless given, handed out by the rank of the counts
// (the shuffle when the moves exceed the budget).
template <class Source>
Status transport_partition(int32_t* part, const UniformPlan& plan, TransportScratch& w,
                           Source& src, PollBudget& budget) {
    if (!transport_fill(part, plan.n, plan.k, w, src, budget)) return Status::stopped;
    if (!budget.spend(src, plan.k)) return Status::stopped;
    if (admissible(plan, w.counts)) return Status::done;
    const Status sized = uniform_sizes(plan, w.sizes + 1, src, budget);
    if (sized != Status::done) return sized;
    if (!plan.given && !match_sizes_to_counts(plan.k, w.counts, w.sizes, w.order, w.hist,
                                              w.hist_cells, src, budget))
        return Status::stopped;
    TransportMoves how = TransportMoves::scan;
    if (!transport_moves(plan.n, plan.k, w, src, budget, &how)) return Status::stopped;
    if (how == TransportMoves::over_budget) {
        if (!lay_out(part, w.sizes + 1, plan, src, budget)) return Status::stopped;
        return shuffle(part, plan.n, src, budget) ? Status::done : Status::stopped;
    }
    const int64_t d = transport_deficits(plan.k, w);
    if (!budget.spend(src, d) || !shuffle(w.deficits, d, src, budget)) return Status::stopped;
    const bool ran =
        how == TransportMoves::draw_positions
            ? transport_draw_positions(part, plan.n, plan.k, d, w, src, budget)
            : transport_pick(plan.k, w, src, budget) && transport_scan(part, plan.n, plan.k, w, src, budget);
    return ran ? Status::done : Status::stopped;
}

// uniform_partition, below.
template <class Source>
Status partition_of(int32_t* part, const UniformPlan& plan, Source& src,
                         PollBudget& budget, void* scratch) {
    if (plan.sampler == SizeSampler::iid) {
        for (;;) {
            bool kept = false;
            const Status status = iid_try(part, plan, src, budget, &kept);
            if (status != Status::done || kept) return status;
        }
    }
    if (plan.sampler == SizeSampler::blocks) return blocks_partition(part, plan, scratch, src, budget);
    if (plan.step == PartitionStep::transport) {
        TransportScratch w(scratch, plan.n, plan.k, plan.move_budget);
        return transport_partition(part, plan, w, src, budget);
    }
    // The sizes: the caller's, or on the stack for few clusters, else in
    // the partition's tail.
    int32_t on_stack[kStackSizes];
    const bool sizes_in_part = !plan.given && plan.k > kStackSizes;
    int32_t* const sizes = plan.k <= kStackSizes ? on_stack : part + (plan.n - plan.k);
    if (plan.given) {
        if (!budget.spend(src, plan.k)) return Status::stopped;
    } else {
        const Status status = uniform_sizes(plan, sizes, src, budget);
        if (status != Status::done) return status;
    }
    if (!lay_out(part, plan.given ? plan.given : sizes, plan, src, budget, sizes_in_part))
        return Status::stopped;
    return shuffle(part, plan.n, src, budget) ? Status::done : Status::stopped;
}

}  // namespace uniform_detail

// Writes part[0 .. n - 1] for plan: draws the sizes and places the labels
// (plan.step, with uniform_scratch_bytes(plan) bytes of scratch, 8-byte
// aligned), or (iid) draws labellings until one is in the box. Stopped,
// with part partly written, when the source asks to stop.
template <class Source>
Status uniform_partition(int32_t* part, const UniformPlan& plan, Source& src,
                         PollBudget& budget, void* scratch = nullptr) {
    return uniform_detail::partition_of(part, plan, src, budget, scratch);
}

// Fills labels[0 .. n_items * n_partitions - 1], partition after partition,
// with the plan of the choice ch for s (size_uniform_call(s).choice), in
// plan memory of uniform_plan_bytes(ch) bytes (double-aligned) and scratch
// of uniform_scratch_bytes(s, ch) bytes (8-byte aligned). Refused, with
// nothing written or drawn, when s breaks check_uniform_shape; stopped when
// the source asks to stop.
template <class Source>
Status uniform_partitions(int32_t* labels, const UniformShape& s, const UniformChoice& ch,
                          Source& src, void* plan_memory, void* scratch) {
    if (check_uniform_shape(s) != ShapeFault::none) return Status::refused;
    if (s.par.n_partitions == 0) return Status::done;
    PollBudget budget;
    UniformPlan plan;
    const Status status = build_uniform_plan(&plan, s, ch, plan_memory, src, budget);
    if (status != Status::done) return status;
    return each_partition(labels, s.par.n_items, s.par.n_partitions, src, budget,
                          [&](int32_t* part, Source& from, PollBudget& b) {
                              return uniform_partition(part, plan, from, b, scratch);
                          });
}

// The same with the choice of size_uniform_call(s), memory sized by
// uniform_plan_bytes(s) and uniform_scratch_bytes(s).
template <class Source>
Status uniform_partitions(int32_t* labels, const UniformShape& s, Source& src,
                          void* plan_memory, void* scratch) {
    return uniform_partitions(labels, s, size_uniform_call(s).choice, src, plan_memory, scratch);
}

template <class Source>
Status uniform_partitions(int32_t* labels, const varnokel_params& par, Source& src,
                          void* plan_memory, void* scratch) {
    return uniform_partitions(labels, free_shape(par), src, plan_memory, scratch);
}

}  // namespace varnokel

#endif
