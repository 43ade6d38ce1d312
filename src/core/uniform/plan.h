// The call-level set-up of the uniform method: the plan of the sampler
// chosen for the call (choice.h) and its tables, built in the caller's
// memory. A plan is built once per call and only read afterwards (but for
// the tables that table_gate.h builds at first need), so threads may share
// it.
#ifndef VARNOKEL_CORE_UNIFORM_PLAN_H
#define VARNOKEL_CORE_UNIFORM_PLAN_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/uniform/blocks.h"
#include "core/uniform/box_table.h"
#include "core/uniform/choice.h"
#include "core/uniform/halving.h"
#include "core/uniform/lower_table.h"
#include "core/uniform/math.h"
#include "core/uniform/shape.h"
#include "core/uniform/sum_law.h"
#include "core/uniform/table_gate.h"
#include "core/uniform/transport.h"

namespace varnokel {

// Bytes of plan memory that the choice ch needs: at most 64 MiB.
inline size_t uniform_plan_bytes(const UniformChoice& ch) {
    return static_cast<size_t>(ch.cells) * sizeof(double);
}

// Cells of the guide into a truncated Poisson cdf (sizes.h): a few times
// the values that carry its weight where clusters hold tens of items.
constexpr int32_t kCdfGuide = 256;

// Read-only after build_uniform_plan but for its size tables, which a plan
// of the transport step builds at first need (ensure_size_tables); the
// pointers point into the caller's plan memory (and, for given sizes, at
// the caller's sizes).
struct UniformPlan {
    int32_t n = 0, k = 1, t = 1, top = 0, excess = 0;
    SizeSampler sampler = SizeSampler::fixed;
    bool boxed = false;              // top < t + excess: the box tables and bounds apply
    const int32_t* given = nullptr;  // sampler given: the sizes
    // How the labels of a size vector are placed (transport.h), and the
    // transport step's move budget.
    PartitionStep step = PartitionStep::shuffle;
    int64_t move_budget = 0;
    int64_t cols = 0;  // columns of the tables: excess + 1, or tail_excess + 1
    // Without a box. table: row c - 1 of each holds clusters c = 1..k,
    // column e = excess.
    // ratio: w(N - 1, c) / w(N, c), N = c t + e, w(N, c) = sum over the size
    //   vectors of N items into c clusters >= t of prod 1/c_i!.
    // first: P(the first of c clusters holds t | N items), or, when below
    //   2^-500, its logarithm (a value <= 0).
    const double* ratio = nullptr;
    const double* first = nullptr;
    const double* inverse = nullptr;  // 1 / (t + 1 + d), d = 0..cols - 1
    // With a box: the same tables of the box (box_table.h).
    BoxTable box;
    // pdc: weights w(x) relative to the mode, x = low .. low + len - 1, and
    // their cumulative sums normalised to 1.
    double lambda = 0, log_lambda = 0, log_mode_weight = 0;
    int64_t pois_low = 0, pois_len = 0, pois_mode = 0;
    const double* weight = nullptr;
    const double* cdf = nullptr;
    // cdf_guide[g]: the first index whose cdf reaches g / kCdfGuide; the
    // last, pois_len - 1.
    int32_t cdf_guide[kCdfGuide + 1] = {};
    // pdc with a tail of j >= 2 clusters: the tables above for j clusters
    // and excesses 0..tail_excess, and the probability of keeping a try
    // whose tail gets excess e, P(sum of j draws = j t + e) / its maximum.
    int64_t tail = 1, tail_excess = 0;
    const double* accept = nullptr;
    // halving: the splits, and for split l P(S_b = b pois_low + low + y) / max.
    HalvingLayout halving;
    const double* split_accept[kMaxHalvings] = {};
    // blocks: the levels, and a(T) of level l's full (2 l) and last (2 l
    // + 1) blocks over their windows.
    BlocksLayout blocks;
    const double* block_accept[2 * kMaxBlockLevels] = {};
    // Closed until the tables are built from the choice in the memory.
    TableGate tables;
    UniformChoice choice;
    double* memory = nullptr;
};

namespace uniform_detail {

// The tables of rows clusters and excesses 0..e_max at mem, for plan p:
// the box's when p.boxed, else the lower bound's. Returns the end of them.
template <class Source>
Status build_size_tables(UniformPlan& p, double* mem, int64_t rows, int64_t e_max,
                         double** end, Source& src, PollBudget& budget) {
    p.cols = e_max + 1;
    if (p.boxed) {
        *end = mem + box_table_cells(rows, e_max, p.top - p.t);
        return build_box_table(&p.box, mem, rows, p.t, p.top - p.t, e_max, src, budget);
    }
    const int64_t cells = rows * p.cols;
    double* ratio = mem;
    double* first = mem + cells;
    double* inverse = mem + 2 * cells;
    p.ratio = ratio;
    p.first = first;
    p.inverse = inverse;
    *end = inverse + p.cols;
    return build_table(ratio, first, inverse, rows, p.t, e_max, src, budget);
}

// log W_j(e) - log W_j(e - 1) up to a constant, for the tail's acceptance.
inline double tail_log_step(const UniformPlan& p, int64_t e) {
    const double* row = p.ratio + (p.tail - 1) * p.cols;
    return p.log_lambda - std::log(row[e]);
}

// The halving sampler's tail table and the laws of its splits, after the
// truncated Poisson tables (the single law: their normalised weights).
template <class Source>
Status build_halving(UniformPlan& p, const UniformChoice& ch, double* mem, Source& src,
                     PollBudget& budget) {
    p.halving = ch.halving;
    const HalvingLayout& h = p.halving;
    double* end = nullptr;
    const Status built = build_size_tables(p, mem, ch.tail, ch.tail_excess, &end, src, budget);
    if (built != Status::done) return built;
    double* q = end;  // the single law, normalised, then the windows
    double total = 0;
    for (int64_t i = 0; i < p.pois_len; ++i) total += p.weight[i];
    for (int64_t i = 0; i < p.pois_len; ++i) q[i] = p.weight[i] / total;
    double* window = q + p.pois_len;
    auto* buffer = reinterpret_cast<std::complex<double>*>(window + h.windows);
    std::complex<double>* twiddle = buffer + h.transform;  // for the longest
    sum_twiddles(twiddle, h.transform);
    for (int l = 0; l < h.levels; ++l) {
        sum_law(q, p.pois_len, h.b[l], h.low[l], h.width[l], window, buffer, twiddle,
                h.transform);
        p.split_accept[l] = window;
        window += h.width[l];
        if (!budget.spend(src, h.width[l] + sum_transform_len(h.width[l]))) return Status::stopped;
    }
    return Status::done;
}

template <class Source>
Status build_pdc(UniformPlan& p, const UniformChoice& ch, double* mem, Source& src,
                 PollBudget& budget) {
    p.lambda = ch.lambda;
    p.log_lambda = std::log(ch.lambda);
    p.pois_low = ch.pois_low;
    p.pois_len = ch.pois_len;
    p.pois_mode = poisson_box_mode(ch.lambda, p.t, p.top);
    p.log_mode_weight = static_cast<double>(p.pois_mode) * p.log_lambda - log_factorial(p.pois_mode);
    double* weight = mem;
    double* cdf = mem + ch.pois_len;
    for_each_poisson_weight(ch.lambda, p.t, p.top,
                            [&](int64_t x, double v) { weight[x - ch.pois_low] = v; });
    double sum = 0;
    for (int64_t i = 0; i < ch.pois_len; ++i) cdf[i] = (sum += weight[i]);
    for (int64_t i = 0; i < ch.pois_len; ++i) cdf[i] /= sum;
    for (int32_t g = 0, i = 0; g < kCdfGuide; ++g) {
        while (cdf[i] < static_cast<double>(g) / kCdfGuide) ++i;
        p.cdf_guide[g] = i;
    }
    p.cdf_guide[kCdfGuide] = static_cast<int32_t>(ch.pois_len - 1);
    p.weight = weight;
    p.cdf = cdf;
    if (!budget.spend(src, ch.pois_len)) return Status::stopped;
    p.tail = ch.tail;
    p.tail_excess = ch.tail_excess;
    if (ch.sampler == SizeSampler::halving)
        return build_halving(p, ch, mem + 2 * ch.pois_len, src, budget);
    if (ch.tail < 2) return Status::done;
    double* accept = nullptr;
    const Status built =
        build_size_tables(p, mem + 2 * ch.pois_len, ch.tail, ch.tail_excess, &accept, src, budget);
    if (built != Status::done) return built;
    // accept(e) proportional to lambda^e W_j(e).
    double top = accept[0] = 0;
    for (int64_t e = 1; e < p.cols; ++e) {
        if (p.boxed) accept[e] = static_cast<double>(e) * p.log_lambda +
                                 p.box.log_w[(p.tail - 1) * p.cols + e];
        else accept[e] = accept[e - 1] + tail_log_step(p, e);
        top = std::max(top, accept[e]);
    }
    for (int64_t e = 0; e < p.cols; ++e) accept[e] = std::exp(accept[e] - top);
    p.accept = accept;
    return budget.spend(src, p.cols) ? Status::done : Status::stopped;
}

// The plan's size tables, built now unless they are (table_gate.h). Only
// the tables' fields of the plan are written, which no partition reads
// before the gate opens.
template <class Source>
Status build_size_tables_of(UniformPlan& p, Source& src, PollBudget& budget) {
    const UniformChoice& ch = p.choice;
    double* end = nullptr;
    if (ch.sampler == SizeSampler::blocks) {
        p.blocks = ch.blocks;
        build_block_tables(p.blocks, p.n, p.k, p.memory, p.block_accept);
        return budget.spend(src, p.blocks.cells) ? Status::done : Status::stopped;
    }
    if (ch.sampler == SizeSampler::table)
        return build_size_tables(p, p.memory, p.k, p.excess, &end, src, budget);
    return build_pdc(p, ch, p.memory, src, budget);
}

}  // namespace uniform_detail

template <class Source>
Status ensure_size_tables(const UniformPlan& plan, Source& src, PollBudget& budget) {
    // The plan is the caller's object, written here by one thread at a time.
    UniformPlan& p = const_cast<UniformPlan&>(plan);
    return plan.tables.pass([&] { return uniform_detail::build_size_tables_of(p, src, budget); },
                            src);
}

namespace uniform_detail {

// build_uniform_plan, below.
template <class Source>
Status fill_plan(UniformPlan& p, const UniformShape& s, const UniformChoice& ch, void* memory,
                 Source& src, PollBudget& budget) {
    p = UniformPlan();
    p.n = s.par.n_items;
    p.k = s.par.n_clusters;
    p.t = static_cast<int32_t>(lower_bound_of(s.par));
    p.excess = static_cast<int32_t>(uniform_excess(s.par));
    p.top = static_cast<int32_t>(uniform_top(s));
    p.boxed = boxed(s);
    p.sampler = ch.sampler;
    p.given = s.sizes;
    p.step = uniform_partition_step(s, ch.sampler);
    if (p.step == PartitionStep::transport) p.move_budget = transport_move_budget(p.n, p.k);
    if (ch.sampler == SizeSampler::blocks && ch.blocks.levels == 0) return Status::refused;
    p.choice = ch;
    p.memory = static_cast<double*>(memory);
    const bool has_tables = ch.sampler == SizeSampler::table || ch.sampler == SizeSampler::pdc ||
                            ch.sampler == SizeSampler::halving || ch.sampler == SizeSampler::blocks;
    if (!has_tables) return Status::done;
    p.tables.close();
    // The transport step keeps admissible i.i.d. labels without sizes.
    if (p.step == PartitionStep::transport) return Status::done;
    return ensure_size_tables(p, src, budget);
}

}  // namespace uniform_detail

// Fills *plan for s (which check_uniform_shape accepts) and the choice ch
// for it, in memory of uniform_plan_bytes(ch) bytes. Stopped when the
// source asks to stop while the tables are built; for the transport step
// they are built at first need instead (ensure_size_tables).
template <class Source>
Status build_uniform_plan(UniformPlan* plan, const UniformShape& s, const UniformChoice& ch,
                          void* memory, Source& src, PollBudget& budget) {
    return uniform_detail::fill_plan(*plan, s, ch, memory, src, budget);
}

template <class Source>
Status build_uniform_plan(UniformPlan* plan, const varnokel_params& par, const UniformChoice& ch,
                          void* memory, Source& src, PollBudget& budget) {
    return build_uniform_plan(plan, free_shape(par), ch, memory, src, budget);
}

}  // namespace varnokel

#endif
