// The call-level set-up of the uniform method: which size sampler a block
// gets, the memory its tables take, and the tables themselves. A plan is
// built once per call and only read afterwards, so threads may share it.
//
// With t = max(min_size, 1) the method makes every labelling of the n items
// with labels 1..k in which every cluster holds >= t items equally likely.
// The labellings with sizes (c_1..c_k) number n! / (c_1! ... c_k!), so the
// size vector is drawn with probability proportional to prod 1/c_i! over
// c_i >= t with sum n (uniform_sizes.h), then the multiset of labels is
// shuffled (uniform_partition.h).
#ifndef VARNOKEL_CORE_UNIFORM_PLAN_H
#define VARNOKEL_CORE_UNIFORM_PLAN_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/param_rules.h"
#include "core/base/status.h"
#include "core/uniform/math.h"

namespace varnokel {

enum class SizeSampler : int32_t {
    fixed,        // k == 1 or n == k t: one size vector only
    table,        // exact sequential draw from tables of the whole law
    multinomial,  // multinomial sizes, rejected until every cluster has t
    pdc,          // truncated Poisson sizes, the last ones accepted or not
};

// Largest table of one call: 64 MiB of doubles.
constexpr int64_t kMaxTableCells = (int64_t{64} << 20) / 8;

struct UniformChoice {
    SizeSampler sampler = SizeSampler::fixed;
    double lambda = 0;        // pdc: the Poisson parameter
    int64_t pois_low = 0;     // pdc: smallest value in the table
    int64_t pois_len = 0;     // pdc: values in the table
    int64_t tail = 1;         // pdc: clusters drawn from a table after acceptance
    int64_t tail_excess = 0;  // pdc: largest excess of the tail in that table
    int64_t cells = 0;        // doubles of plan memory
    double cost = 0;          // pdc: expected nanoseconds per partition
};

namespace uniform_detail {

// Doubles of the table sampler: rows c = 1..k of the excess ratios and of
// the first-size probabilities, columns e = 0..m, then 1 / (t + 1 + d) for
// d = 0..m.
inline int64_t table_cells(int64_t k, int64_t m) { return (2 * k + 1) * (m + 1); }

inline int64_t uniform_t(const varnokel_params& par) { return std::max<int64_t>(par.min_size, 1); }
inline int64_t uniform_excess(const varnokel_params& par) {
    return int64_t{par.n_items} - int64_t{par.n_clusters} * uniform_t(par);
}

}  // namespace uniform_detail

// The choice for par with a given sampler: its lambda and table extent.
// fixed and table must fit (k == 1 or m == 0; table_cells <= kMaxTableCells).
inline UniformChoice uniform_choice_with(const varnokel_params& par, SizeSampler sampler) {
    using namespace uniform_detail;
    UniformChoice ch;
    ch.sampler = sampler;
    const int64_t k = par.n_clusters, t = uniform_t(par), m = uniform_excess(par);
    if (sampler == SizeSampler::table) ch.cells = table_cells(k, m);
    if (sampler == SizeSampler::pdc) {
        ch.lambda = lambda_for_mean(static_cast<double>(par.n_items) / static_cast<double>(k), t);
        int64_t lo = INT64_MAX, hi = 0;
        double w = 0, wx = 0, wxx = 0;
        for_each_poisson_weight(ch.lambda, t, [&](int64_t x, double v) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            const double dx = static_cast<double>(x - t);
            w += v;
            wx += v * dx;
            wxx += v * dx * dx;
        });
        ch.pois_low = lo;
        ch.pois_len = hi - lo + 1;
        ch.cells = 2 * ch.pois_len;
        // The tail of j clusters: a try is kept with probability about
        // sqrt(j / k); its table covers the excesses up to 16 sd beyond the
        // mean (the weight past them is below 2^-64 of the largest). The j of
        // the smallest cost, tables built once per call.
        const double mean = wx / w, var = std::max(wxx / w - mean * mean, 0.0);
        const double dk = static_cast<double>(k), r = std::max(par.n_partitions, 1);
        double best = 30.0 * dk * std::sqrt(dk);
        for (int64_t j = 2; 2 * j <= k; j *= 2) {
            const double dj = static_cast<double>(j);
            const int64_t e = std::min<int64_t>(
                m, static_cast<int64_t>(dj * mean + 16.0 * std::sqrt(dj * var) + 40.0));
            const int64_t cells = table_cells(j, e) + e + 1;
            if (cells + ch.cells > kMaxTableCells) break;
            const double cost = 30.0 * (dk - dj) / std::sqrt(dj / dk) +
                                4.0 * static_cast<double>(e + j) +
                                4.0 * static_cast<double>(cells) / r;
            if (cost < best) {
                best = cost;
                ch.tail = j;
                ch.tail_excess = e;
            }
        }
        if (ch.tail >= 2) ch.cells += table_cells(ch.tail, ch.tail_excess) + ch.tail_excess + 1;
        ch.cost = best;
    }
    return ch;
}

// Picks the sampler with the smallest expected cost for par (which
// check_uniform_params accepts). Every sampler is exact, so the choice
// changes the time and the draws, never the law. The costs are rough
// nanoseconds per partition, the shuffle (common to all) left out.
inline UniformChoice choose_uniform_sampler(const varnokel_params& par) {
    using namespace uniform_detail;
    const int64_t n = par.n_items, k = par.n_clusters, r = std::max(par.n_partitions, 1);
    const int64_t t = uniform_t(par), m = uniform_excess(par);
    if (k == 1 || m == 0) return uniform_choice_with(par, SizeSampler::fixed);
    const double mu = static_cast<double>(n) / static_cast<double>(k), dk = static_cast<double>(k);

    // Table: a walk of m + k steps and up to k - 1 uniforms per partition,
    // plus (2 k + 1)(m + 1) cells built once per call.
    const int64_t cells = table_cells(k, m);
    const double table = cells <= kMaxTableCells
                             ? 4.0 * static_cast<double>(m + k) + 8.0 * dk +
                                   4.0 * static_cast<double>(cells) / static_cast<double>(r)
                             : INFINITY;
    // Multinomial: k binomials per try; a try is kept when every cluster
    // has t, about P(Poisson(mu) >= t)^k.
    const double keep_multi = std::exp(dk * std::log1p(-std::exp(log_poisson_below(mu, t))));
    const double multi = dk * (150.0 + 3.0 * std::sqrt(mu)) / keep_multi;
    double best = std::min(table, multi);
    SizeSampler pick = table <= multi ? SizeSampler::table : SizeSampler::multinomial;
    // PDC: k - j draws per try; a try is kept with probability about
    // sqrt(j / k) (uniform_choice_with).
    if (best > 20.0 * dk) {
        const UniformChoice pdc = uniform_choice_with(par, SizeSampler::pdc);
        if (pdc.cost < best) return pdc;
    }
    return uniform_choice_with(par, pick);
}

// Bytes of plan memory that a call with par needs: at most 64 MiB.
inline size_t uniform_plan_bytes(const varnokel_params& par) {
    if (check_uniform_params(par) != ParamFault::none || par.n_partitions == 0) return 0;
    return static_cast<size_t>(choose_uniform_sampler(par).cells) * sizeof(double);
}

// Read-only after build_uniform_plan; the pointers point into the caller's
// plan memory.
struct UniformPlan {
    int32_t n = 0, k = 1, t = 1, excess = 0;
    SizeSampler sampler = SizeSampler::fixed;
    int64_t cols = 0;  // columns of the tables: excess + 1, or tail_excess + 1
    // table: row c - 1 of each holds clusters c = 1..k, column e = excess.
    // ratio: w(N - 1, c) / w(N, c), N = c t + e, w(N, c) = sum over the size
    //   vectors of N items into c clusters >= t of prod 1/c_i!.
    // first: P(the first of c clusters holds t | N items), or, when below
    //   2^-500, its logarithm (a value <= 0).
    const double* ratio = nullptr;
    const double* first = nullptr;
    const double* inverse = nullptr;  // 1 / (t + 1 + d), d = 0..cols - 1
    // pdc: weights w(x) relative to the mode, x = low .. low + len - 1, and
    // their cumulative sums normalised to 1.
    double lambda = 0, log_lambda = 0, log_mode_weight = 0;
    int64_t pois_low = 0, pois_len = 0, pois_mode = 0;
    const double* weight = nullptr;
    const double* cdf = nullptr;
    // pdc with a tail of j >= 2 clusters: the tables above for j clusters
    // and excesses 0..tail_excess, and the probability of keeping a try
    // whose tail gets excess e, P(sum of j draws = j t + e) / its maximum.
    int64_t tail = 1, tail_excess = 0;
    const double* accept = nullptr;
};

inline size_t uniform_scratch_bytes(const UniformPlan& plan) {
    return static_cast<size_t>(plan.k) * sizeof(int32_t);
}

namespace uniform_detail {

// The table rows from the recurrence of the counts of labellings with every
// cluster >= t, A(N + 1, c) = c A(N, c) + c C(N, t - 1) A(N - t + 1, c - 1),
// divided through so that only ratios of neighbouring cells are kept (all
// of moderate size): with p = first(e, c) and q = ratio(e + 1, c - 1),
//   1 / ratio(e + 1, c) = c / (N + 1) (1 + t p / q),  N = c t + e,
//   first(e + 1, c)     = p ratio(e + 1, c) / q.
// first keeps a separate binary exponent below 2^-500, where it no longer
// changes 1 + t p / q.
template <class Source>
Status build_table(double* ratio, double* first, double* inverse, int64_t k, int64_t t,
                   int64_t m, Source& src, PollBudget& budget) {
    const int64_t cols = m + 1;
    for (int64_t d = 0; d <= m; ++d) inverse[d] = 1.0 / static_cast<double>(t + 1 + d);
    if (!budget.spend(src, cols)) return Status::stopped;
    ratio[0] = 0;
    first[0] = 1;
    for (int64_t e = 1; e <= m; ++e) {
        ratio[e] = static_cast<double>(t + e);
        first[e] = 0;
    }
    for (int64_t c = 2; c <= k; ++c) {
        double* row = ratio + (c - 1) * cols;
        const double* below = ratio + (c - 2) * cols;
        double* f = first + (c - 1) * cols;
        row[0] = 0;
        f[0] = 1;
        double p = 1;
        int64_t shift = 0;  // first = p 2^-shift
        const double dc = static_cast<double>(c), dt = static_cast<double>(t);
        for (int64_t e = 0; e < m; ++e) {
            const double q = below[e + 1];
            const double actual = shift == 0 ? p : 0.0;
            const double next_ratio =
                static_cast<double>(c * t + e + 1) / (dc * (1.0 + dt * actual / q));
            row[e + 1] = next_ratio;
            p *= next_ratio / q;
            if (p < 0x1p-500) {
                p *= 0x1p500;
                shift += 500;
            }
            f[e + 1] = shift == 0 ? p : std::log(p) - static_cast<double>(shift) * 0.69314718055994530942;
        }
        if (!budget.spend(src, cols)) return Status::stopped;
    }
    return Status::done;
}

}  // namespace uniform_detail

// Fills *plan for par (which check_uniform_params accepts) and the choice
// ch for it, in memory of ch.cells doubles (uniform_plan_bytes(par) for the
// choice of choose_uniform_sampler). Stopped when the source asks to stop
// while the tables are built.
template <class Source>
Status build_uniform_plan(UniformPlan* plan, const varnokel_params& par, const UniformChoice& ch,
                          void* memory, Source& src, PollBudget& budget) {
    using namespace uniform_detail;
    UniformPlan& p = *plan;
    p = UniformPlan();
    p.n = par.n_items;
    p.k = par.n_clusters;
    p.t = std::max<int32_t>(par.min_size, 1);
    p.excess = static_cast<int32_t>(int64_t{p.n} - int64_t{p.k} * p.t);
    p.sampler = ch.sampler;
    double* mem = static_cast<double*>(memory);
    if (ch.sampler == SizeSampler::table) {
        p.cols = p.excess + 1;
        const int64_t cells = int64_t{p.k} * (p.excess + 1);
        double* ratio = mem;
        double* first = mem + cells;
        double* inverse = mem + 2 * cells;  // 1 / (t + 1 + d)
        p.ratio = ratio;
        p.first = first;
        p.inverse = inverse;
        return build_table(ratio, first, inverse, p.k, p.t, p.excess, src, budget);
    }
    if (ch.sampler == SizeSampler::pdc) {
        p.lambda = ch.lambda;
        p.log_lambda = std::log(ch.lambda);
        p.pois_low = ch.pois_low;
        p.pois_len = ch.pois_len;
        p.pois_mode = std::max<int64_t>(static_cast<int64_t>(ch.lambda), p.t);
        p.log_mode_weight =
            static_cast<double>(p.pois_mode) * p.log_lambda - log_factorial(p.pois_mode);
        double* weight = mem;
        double* cdf = mem + ch.pois_len;
        for_each_poisson_weight(ch.lambda, p.t,
                                [&](int64_t x, double v) { weight[x - ch.pois_low] = v; });
        double sum = 0;
        for (int64_t i = 0; i < ch.pois_len; ++i) cdf[i] = (sum += weight[i]);
        for (int64_t i = 0; i < ch.pois_len; ++i) cdf[i] /= sum;
        p.weight = weight;
        p.cdf = cdf;
        if (!budget.spend(src, ch.pois_len)) return Status::stopped;
        p.tail = ch.tail;
        p.tail_excess = ch.tail_excess;
        if (ch.tail >= 2) {
            const int64_t cols = ch.tail_excess + 1, cells = ch.tail * cols;
            double* ratio = mem + 2 * ch.pois_len;
            double* first = ratio + cells;
            double* inverse = first + cells;
            double* accept = inverse + cols;
            p.cols = cols;
            p.ratio = ratio;
            p.first = first;
            p.inverse = inverse;
            p.accept = accept;
            const Status built =
                build_table(ratio, first, inverse, ch.tail, p.t, ch.tail_excess, src, budget);
            if (built != Status::done) return built;
            // log P(e + 1) - log P(e) = log lambda - log ratio(e + 1, j).
            const double* row = ratio + (ch.tail - 1) * cols;
            double top = accept[0] = 0;
            for (int64_t e = 1; e < cols; ++e) {
                accept[e] = accept[e - 1] + p.log_lambda - std::log(row[e]);
                top = std::max(top, accept[e]);
            }
            for (int64_t e = 0; e < cols; ++e) accept[e] = std::exp(accept[e] - top);
            if (!budget.spend(src, cols)) return Status::stopped;
        }
    }
    return Status::done;
}

}  // namespace varnokel

#endif
