// The size samplers of the uniform method: each writes sizes[0 .. k - 1],
// every size in t..top, summing to n, with probability proportional to
// prod 1/c_i! (choice.h). They draw src.unit(), uniform in (0, 1), and
// two_level src.below().
//
// Floating point: each sampler inverts or accepts with doubles, so every
// probability it realises carries a relative rounding error near 1e-15,
// and where a sum of rounded terms falls short of u, the leftover mass (of that order)
// goes to the last value searched. Each decision is also only as fine as
// the unit() it compares with: 2^-32 for R's unif_rand, and no coarser for
// a reused unit (table_sizes).
#ifndef VARNOKEL_CORE_UNIFORM_SIZES_H
#define VARNOKEL_CORE_UNIFORM_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/uniform/box_table.h"
#include "core/uniform/math.h"
#include "core/uniform/plan.h"

namespace varnokel {
namespace uniform_detail {

// Excess d >= 0 of the first of c >= 2 clusters over t, when the c clusters
// share t c + e items: inversion upward from d = 0. P(0) = first(e, c), and
// P(d + 1) / P(d) = ratio(e - d, c - 1) / (t + d + 1), the ratio of the
// weights of what the other c - 1 clusters then hold. On return *u holds
// (u - P(< d)) / P(d), which is again uniform on (0, 1) and independent of d,
// and *spent is multiplied by 1 / P(d), the factor by which its resolution
// coarsened (infinity where it cannot be reused).
inline int64_t table_excess(const UniformPlan& p, int64_t c, int64_t e, double* u,
                            double* spent) {
    const int64_t cols = p.cols;
    const double* below = p.ratio + (c - 2) * cols;
    const double* inv = p.inverse;
    // first holds the log of P(0) where P(0) is below 2^-500.
    const double first = p.first[(c - 1) * cols + e];
    return invert_upward(first, first, 0, e, e, below, inv, u, spent);
}

// Exact sequential draw: the first size from its law given the items and
// clusters left, then the next, and so on; no draw once no excess is left.
// A unit is reused (table_excess) while it keeps at least 32 random bits:
// sources with kUnitBits = 52 then draw about one unit per 20 bits of
// probability spent rather than one per cluster; 32-bit sources never reuse.
// Writes sizes[0 .. count - 1] for count clusters that share count t + e
// items.
template <class Source>
void table_sizes(const UniformPlan& p, int32_t* sizes, int64_t count, int64_t e, Source& src) {
    constexpr int kSpare = detail::unit_bits<Source>::value - 32;
    const double reuse_up_to = kSpare > 0 ? std::ldexp(1.0, kSpare) : 1.0;
    double u = 0, spent = INFINITY;
    for (int64_t c = count; c >= 2; --c) {
        int64_t d = 0;
        if (e > 0) {
            if (!(spent <= reuse_up_to)) {
                u = src.unit();
                spent = 1;
            }
            d = p.boxed ? box_excess(p.box, c, e, &u, &spent) : table_excess(p, c, e, &u, &spent);
        }
        sizes[count - c] = static_cast<int32_t>(p.t + d);
        e -= d;
    }
    sizes[count - 1] = static_cast<int32_t>(p.t + e);
}

// One value of Poisson(lambda) conditioned on t..top: the first with
// cdf >= u in the table (values of negligible weight are never drawn,
// math.h; the last cdf is 1 > u). It lies between the guide's cells g and
// g + 1 of u, most often one value: a binary search without branches (a
// branch on a random comparison mispredicts half the time) between them.
template <class Source>
int64_t truncated_poisson_draw(const UniformPlan& p, Source& src) {
    const double u = src.unit();
    const int32_t g = static_cast<int32_t>(u * kCdfGuide);
    const double* at = p.cdf + p.cdf_guide[g];
    for (int64_t len = p.cdf_guide[g + 1] - p.cdf_guide[g] + 1; len > 1;) {
        const int64_t half = len / 2;
        at = at[half] < u ? at + half : at;
        len -= half;
    }
    at += *at < u;
    return p.pois_low + (at - p.cdf);
}

// Weight of x in t..top relative to the mode: from the table, or from
// log-factorials outside it; 0 above top.
inline double poisson_weight(const UniformPlan& p, int64_t x) {
    const int64_t i = x - p.pois_low;
    if (i >= 0 && i < p.pois_len) return p.weight[i];
    if (x > p.top) return 0;
    return std::exp(static_cast<double>(x) * p.log_lambda - log_factorial(x) - p.log_mode_weight);
}

// One try of probabilistic divide-and-conquer: c_1..c_{k-j} independent
// Poisson(lambda) conditioned on t..top, and the j = tail clusters left share the
// remaining r items. With j = 1, c_k = r is kept with probability
// w(c_k) / w(mode). The weights lambda^c / c! of the k sizes multiply to
// lambda^n prod 1/c_i!, the same lambda^n for every size vector of sum n, so
// the kept tries follow prod 1/c_i! exactly, whatever lambda is. With
// j >= 2 the try is kept with probability P(S_j = r) / max, S_j a sum of j
// such draws, and the tail then drawn exactly from the tables given r: the
// product is again proportional to prod 1/c_i!. Tails whose weight is below
// 2^-64 of the largest (beyond tail_excess) are rejected.
template <class Source>
bool pdc_try(const UniformPlan& p, int32_t* sizes, Source& src) {
    int64_t left = p.n;
    const int64_t free = p.k - p.tail;
    for (int64_t i = 0; i < free; ++i) {
        const int64_t c = truncated_poisson_draw(p, src);
        left -= c;
        const int64_t rest = p.k - 1 - i;
        if (left < rest * p.t || left > rest * p.top) return false;
        sizes[i] = static_cast<int32_t>(c);
    }
    if (p.tail == 1) {
        if (src.unit() >= poisson_weight(p, left)) return false;
        sizes[p.k - 1] = static_cast<int32_t>(left);
        return true;
    }
    const int64_t e = left - p.tail * p.t;
    if (e > p.tail_excess || src.unit() >= p.accept[e]) return false;
    table_sizes(p, sizes + free, p.tail, e, src);
    return true;
}

// The halving sampler (halving.h): at split l the c clusters left share r
// items; the first c - b take truncated Poisson sizes, and the try is kept
// with probability P(S_b = r - their sum) / max, then the b share the rest.
// A try's law times that probability is proportional to the product of the
// weights of all sizes, as in pdc_try, so the kept sizes follow prod 1/c_i!.
// Sums outside a split's window (weight below e^-200 of the largest) are
// rejected. Polls between tries.
template <class Source>
Status halving_sizes(const UniformPlan& p, int32_t* sizes, Source& src, PollBudget& budget) {
    const HalvingLayout& h = p.halving;
    int64_t c = p.k, r = p.n;
    int32_t* out = sizes;
    for (int l = 0; l < h.levels; ++l) {
        const int64_t b = h.b[l], a = c - b;
        for (;;) {
            int64_t left = r;
            bool fits = true;
            for (int64_t i = 0; i < a && fits; ++i) {
                const int64_t x = truncated_poisson_draw(p, src);
                out[i] = static_cast<int32_t>(x);
                left -= x;
                const int64_t rest = c - 1 - i;
                fits = left >= rest * p.t && left <= rest * p.top;
            }
            if (!budget.spend(src, a + 1)) return Status::stopped;  // and the unit below
            if (!fits) continue;
            const int64_t y = left - b * p.pois_low - h.low[l];
            if (y >= 0 && y < h.width[l] && src.unit() < p.split_accept[l][y]) {
                r = left;
                break;
            }
        }
        out += a;
        c = b;
    }
    const int64_t e = r - c * p.t;
    if (e > p.tail_excess) return Status::refused;  // outside the last window: never kept
    table_sizes(p, out, c, e, src);
    return budget.spend(src, c + e) ? Status::done : Status::stopped;
}

// top == t + 1: the excess m is the number of clusters at t + 1, and every
// set of m clusters is equally likely (prod 1/c_i! is the same for all):
// selection sampling, cluster i taking t + 1 with probability (those still
// to place) / (clusters left), with no draw once that is 0 or 1.
template <class Source>
void two_level_sizes(const UniformPlan& p, int32_t* sizes, Source& src) {
    int64_t want = p.excess;
    for (int32_t i = 0; i < p.k; ++i) {
        const int32_t left = p.k - i;
        const bool up = want == left || (want > 0 && src.below(left) < want);
        sizes[i] = p.t + (up ? 1 : 0);
        want -= up ? 1 : 0;
    }
}

// uniform_sizes, below.
template <class Source>
Status sizes_of(const UniformPlan& p, int32_t* sizes, Source& src, PollBudget& budget) {
    const Status tables = ensure_size_tables(p, src, budget);
    if (tables != Status::done) return tables;
    switch (p.sampler) {
    case SizeSampler::fixed:
        if (p.k == 1) sizes[0] = p.n;
        else
            for (int32_t i = 0; i < p.k; ++i) sizes[i] = p.excess == 0 ? p.t : p.top;
        return budget.spend(src, p.k) ? Status::done : Status::stopped;
    case SizeSampler::given:
        std::copy(p.given, p.given + p.k, sizes);
        return budget.spend(src, p.k) ? Status::done : Status::stopped;
    case SizeSampler::two_level:
        two_level_sizes(p, sizes, src);
        return budget.spend(src, p.k) ? Status::done : Status::stopped;
    case SizeSampler::iid:
    case SizeSampler::blocks:
        return Status::refused;
    case SizeSampler::halving:
        return halving_sizes(p, sizes, src, budget);
    case SizeSampler::table:
        table_sizes(p, sizes, p.k, p.excess, src);
        return budget.spend(src, int64_t{p.k} + p.excess) ? Status::done : Status::stopped;
    case SizeSampler::pdc:
        for (;;) {
            const bool kept = pdc_try(p, sizes, src);
            if (!budget.spend(src, p.k)) return Status::stopped;
            if (kept) return Status::done;
        }
    }
    return Status::refused;
}

}  // namespace uniform_detail

// Writes sizes[0 .. k - 1] with the plan's sampler (not iid, which draws no
// sizes), its tables built first if they are not yet. Stopped when the
// source asks to stop between tries.
template <class Source>
Status uniform_sizes(const UniformPlan& p, int32_t* sizes, Source& src, PollBudget& budget) {
    return uniform_detail::sizes_of(p, sizes, src, budget);
}

}  // namespace varnokel

#endif
