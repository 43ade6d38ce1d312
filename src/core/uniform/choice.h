// Which size sampler a uniform-method call gets and how its labels are
// placed: the samplers (SizeSampler), the rough cost model that picks
// between them (cost.h), and the choice itself (choose_uniform_sampler),
// made once per call from the shape and the way the call's source prices its
// draws. The plan (plan.h) and the memory of the call (partition.h) are
// built from that one choice.
//
// With t = max(min_size, 1) and top = max_size (n_items when there is no
// bound) the method makes every labelling of the n items with labels 1..k in
// which every cluster holds t..top items equally likely. The labellings with
// sizes (c_1..c_k) number n! / (c_1! ... c_k!), so the size vector is drawn
// with probability proportional to prod 1/c_i! over that box with sum n
// (sizes.h), then the multiset of labels is placed uniformly at random
// (partition.h, transport.h). With fixed sizes only the placement is random.
//
// The choice depends on the shape alone, never on n_partitions or threads,
// so that a partition's draws do not either.
#ifndef VARNOKEL_CORE_UNIFORM_CHOICE_H
#define VARNOKEL_CORE_UNIFORM_CHOICE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/uniform/blocks.h"
#include "core/uniform/box_table.h"
#include "core/uniform/cost.h"
#include "core/uniform/halving.h"
#include "core/uniform/iid_fill.h"
#include "core/uniform/lower_table.h"
#include "core/uniform/math.h"
#include "core/uniform/shape.h"
#include "core/uniform/sum_law.h"
#include "core/uniform/transport.h"

namespace varnokel {

enum class SizeSampler : int32_t {
    fixed,        // k == 1, or every cluster at t, or every cluster at top
    table,        // exact sequential draw from tables of the whole law
    pdc,          // probabilistic divide-and-conquer: truncated Poisson sizes,
                  // the last ones accepted or not (sizes.h)
    two_level,    // top == t + 1: a uniformly random set of clusters gets t + 1
    given,        // the caller's sizes
    iid,          // i.i.d. uniform labels, redrawn until every size is in the box
    halving,      // pdc that recurses on halves, for many clusters (halving.h)
    blocks,       // i.i.d. labels, tested and redrawn block by block (blocks.h)
};

// Largest table of one call: 64 MiB of doubles.
constexpr int64_t kMaxTableCells = (int64_t{64} << 20) / 8;

// Largest convolution of a box table's build: 2^26 terms.
constexpr double kMaxBoxTerms = 67108864.0;

// The iid sampler counts labels on the stack, so it takes few clusters.
constexpr int32_t kIidMaxClusters = 1024;

// How the call's source prices its draws, which decides where the iid
// sampler pays. words: labels come cheaply in runs (the fast streams, on
// which method uniform under rand() draws too), so redrawing whole
// labellings beats a shuffle wherever a labelling lands in the box with
// probability kIidKeepWords. units: every draw costs about what a shuffle
// step costs (R's generator), and a draw gives labels_per_draw(k,
// kUnitsGroupBelow) labels of a try (at most n), so the iid sampler pays where a draw
// yields at least kIidUnitsKeptPerDraw labels of the try that is kept
// (labels a draw times the probability of keeping a try). Both measured side
// by side against the other samplers (bench/notes.md, "Where the iid
// sampler pays").
enum class DrawCost { units, words };
constexpr double kIidKeepWords = 0.35;
constexpr double kIidUnitsKeptPerDraw = 1.6;

struct UniformChoice {
    SizeSampler sampler = SizeSampler::fixed;
    double lambda = 0;        // pdc: the Poisson parameter
    int64_t pois_low = 0;     // pdc: smallest value in the table
    int64_t pois_len = 0;     // pdc: values in the table
    int64_t tail = 1;         // pdc: clusters drawn from a table after acceptance
    int64_t tail_excess = 0;  // pdc: largest excess of the tail in that table
    int64_t cells = 0;        // doubles of plan memory
    double cost = 0;          // expected nanoseconds per partition, sizes only
    HalvingLayout halving;    // halving: the splits
    BlocksLayout blocks;      // blocks: the levels
};

// The choice of the block sampler with layout b (levels 0: it does not
// apply, and build_uniform_plan refuses it).
inline UniformChoice blocks_choice(const BlocksLayout& b) {
    UniformChoice ch;
    ch.sampler = SizeSampler::blocks;
    ch.blocks = b;
    ch.cells = b.cells;
    return ch;
}

namespace uniform_detail {

inline int64_t uniform_excess(const varnokel_params& par) {
    return int64_t{par.n_items} - int64_t{par.n_clusters} * lower_bound_of(par);
}
// The largest size a cluster can take: max_size, or all the excess.
inline int64_t uniform_top(const UniformShape& s) {
    const int64_t t = lower_bound_of(s.par), m = uniform_excess(s.par);
    return std::min<int64_t>(s.max_size, t + m);
}
// An upper bound that removes size vectors: the tables and tries of the box.
inline bool boxed(const UniformShape& s) {
    return uniform_top(s) < lower_bound_of(s.par) + uniform_excess(s.par);
}

// Whether s asks for nothing but a surjection: no fixed sizes, no upper
// bound and min_size at most 1. Then the block sampler applies, and the
// transport step hands its sizes out by the rank of the counts
// (rank_coupling.h), which pays from fewer items a cluster.
inline bool plain_surjection(const UniformShape& s) {
    return !s.sizes && lower_bound_of(s.par) == 1 && !boxed(s);
}

// Doubles and build cost of the table sampler's tables for s.
inline int64_t whole_table_cells(const UniformShape& s) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    if (!boxed(s)) return table_cells(k, m);
    return box_table_cells(k, m, uniform_top(s) - lower_bound_of(s.par));
}
// Whether the table sampler's tables fit the caps.
inline bool whole_table_fits(const UniformShape& s) {
    if (whole_table_cells(s) > kMaxTableCells) return false;
    if (!boxed(s)) return true;
    const int64_t bound = uniform_top(s) - lower_bound_of(s.par);
    return box_table_terms(s.par.n_clusters, uniform_excess(s.par), bound) <= kMaxBoxTerms;
}
inline double whole_table_build(const UniformShape& s) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    if (!boxed(s)) return cost::kCellBuild * static_cast<double>(table_cells(k, m));
    const int64_t bound = uniform_top(s) - lower_bound_of(s.par);
    return cost::kCellBuildLog * static_cast<double>(box_table_cells(k, m, bound)) +
           cost::kTermBuild * box_table_terms(k, m, bound);
}

// The samplers that need no table and no choice.
inline bool settled_sampler(const UniformShape& s, SizeSampler* out) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    const int64_t t = lower_bound_of(s.par), top = uniform_top(s);
    if (s.sizes) *out = SizeSampler::given;
    else if (k == 1 || m == 0 || int64_t{s.par.n_items} == k * top) *out = SizeSampler::fixed;
    else if (top == t + 1) *out = SizeSampler::two_level;
    else return false;
    return true;
}

// Excesses that a pdc tail's table covers beyond 16 sd above its mean:
// few clusters' sums are far from normal, and their sd alone would cut the
// table short.
constexpr double kTailMarginExcess = 40.0;

// uniform_choice_with, below.
inline UniformChoice choice_with(const UniformShape& s, SizeSampler sampler, int64_t halving_tail) {
    UniformChoice ch;
    ch.sampler = sampler;
    const varnokel_params& par = s.par;
    const int64_t k = par.n_clusters, t = lower_bound_of(par), m = uniform_excess(par);
    const int64_t top = uniform_top(s), bound = top - t;
    if (sampler == SizeSampler::table) ch.cells = whole_table_cells(s);
    if (sampler == SizeSampler::blocks) return blocks_choice(choose_blocks(par.n_items, k));
    if (sampler != SizeSampler::pdc && sampler != SizeSampler::halving) return ch;
    ch.lambda = lambda_for_mean(static_cast<double>(par.n_items) / static_cast<double>(k), t, top);
    int64_t lo = INT64_MAX, hi = 0;
    double w = 0, wx = 0, wxx = 0;
    for_each_poisson_weight(ch.lambda, t, top, [&](int64_t x, double v) {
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
    // sqrt(j / k); its table covers the excesses up to 16 sd beyond the mean
    // (the weight past them is below 2^-64 of the largest). The j of the
    // smallest cost, tables built once per call.
    const double mean = wx / w, var = std::max(wxx / w - mean * mean, 0.0);
    const double dk = static_cast<double>(k);
    const bool box = boxed(s);
    if (sampler == SizeSampler::halving) {
        HalvingLayout& h = ch.halving;
        h = halving_layout(k, ch.pois_len, mean + static_cast<double>(t - lo), std::sqrt(var),
                           halving_tail);
        const int last = h.levels - 1;
        ch.tail = last >= 0 ? h.b[last] : k;
        int64_t e = last >= 0 ? ch.tail * (lo - t) + h.low[last] + h.width[last] - 1 : m;
        e = std::min(e, m);
        if (box) e = std::min(e, ch.tail * bound);
        ch.tail_excess = e;
        ch.cells += (box ? box_table_cells(ch.tail, e, bound) : table_cells(ch.tail, e)) +
                    ch.pois_len + h.windows + 3 * h.transform;
        double build = cost::kCellBuild * static_cast<double>(ch.cells);
        for (int l = 0; l < h.levels; ++l)
            build += cost::kTransformPoint * static_cast<double>(sum_transform_len(h.width[l])) *
                     std::log2(static_cast<double>(sum_transform_len(h.width[l])));
        ch.cost = cost::kPoissonDraw * cost::kHalvingDraws * dk +
                  cost::kWalkStep * static_cast<double>(e + ch.tail) +
                  build / cost::kAmortisedPartitions;
        return ch;
    }
    double best = cost::kPoissonDraw * dk * std::sqrt(dk);
    for (int64_t j = 2; 2 * j <= k; j *= 2) {
        const double dj = static_cast<double>(j);
        int64_t e = std::min<int64_t>(
            m, static_cast<int64_t>(dj * mean + 16.0 * std::sqrt(dj * var) + kTailMarginExcess));
        if (box) e = std::min(e, j * bound);
        const int64_t cells = (box ? box_table_cells(j, e, bound) : table_cells(j, e)) + e + 1;
        if (cells + ch.cells > kMaxTableCells) break;
        if (box && box_table_terms(j, e, bound) > kMaxBoxTerms) break;
        const double build = box ? cost::kCellBuildLog * static_cast<double>(cells) +
                                       cost::kTermBuild * box_table_terms(j, e, bound)
                                 : cost::kCellBuild * static_cast<double>(cells);
        const double c = cost::kPoissonDraw * (dk - dj) / std::sqrt(dj / dk) +
                         cost::kWalkStep * static_cast<double>(e + j) +
                         build / cost::kAmortisedPartitions;
        if (c < best) {
            best = c;
            ch.tail = j;
            ch.tail_excess = e;
        }
    }
    if (ch.tail >= 2)
        ch.cells += (box ? box_table_cells(ch.tail, ch.tail_excess, bound)
                         : table_cells(ch.tail, ch.tail_excess)) +
                    ch.tail_excess + 1;
    ch.cost = best;
    return ch;
}

// choose_uniform_sampler, below.
inline UniformChoice cheapest_choice(const UniformShape& s, DrawCost draws) {
    SizeSampler settled;
    if (settled_sampler(s, &settled)) return choice_with(s, settled, kHalvingTail);
    const varnokel_params& par = s.par;
    const int64_t n = par.n_items, k = par.n_clusters;
    const int64_t t = lower_bound_of(par), m = uniform_excess(par), top = uniform_top(s);
    const double dk = static_cast<double>(k);

    // Table: a walk of m + k steps and up to k - 1 units per partition, plus
    // the build, shared by kAmortisedPartitions partitions.
    const double table = whole_table_fits(s)
                             ? cost::kWalkStep * static_cast<double>(m + k) + cost::kUnit * dk +
                                   whole_table_build(s) / cost::kAmortisedPartitions
                             : INFINITY;
    // A try of i.i.d. labels is kept when every cluster lies in the box,
    // about P(t <= Binomial(n, 1 / k) <= top)^k (each count's law; they are
    // slightly negatively correlated).
    double outside = std::exp(log_binomial_below(n, k, t));
    if (top < n) outside += std::exp(log_binomial_above(n, k, top));
    const double keep_iid = std::exp(dk * std::log1p(-std::min(outside, 1.0)));
    // Under units, the labels of a try per draw: n over its ceil(n / g) draws.
    const int64_t group = labels_per_draw(k, kUnitsGroupBelow);
    const double per_draw = static_cast<double>(n) / static_cast<double>((n + group - 1) / group);
    const bool iid_pays = draws == DrawCost::words
                              ? keep_iid >= kIidKeepWords
                              : keep_iid * per_draw >= kIidUnitsKeptPerDraw;
    if (k <= kIidMaxClusters && iid_pays) {
        UniformChoice ch = choice_with(s, SizeSampler::iid, kHalvingTail);
        ch.cost = 0;
        return ch;
    }
    // Blocks: about one fill of i.i.d. labels, wherever its tests keep
    // most tries (blocks.h); that beats drawing sizes and placing labels.
    if (plain_surjection(s)) {
        UniformChoice ch = choice_with(s, SizeSampler::blocks, kHalvingTail);
        if (ch.blocks.levels > 0 && ch.cells <= kMaxTableCells) return ch;
    }
    const double best = table;
    // PDC: k - j draws per try; a try is kept with probability about
    // sqrt(j / k) (choice_with).
    if (best > cost::kPoissonDraw * dk) {
        const UniformChoice pdc = choice_with(s, SizeSampler::pdc, kHalvingTail);
        if (k > 2 * kHalvingTail) {
            const UniformChoice halving = choice_with(s, SizeSampler::halving, kHalvingTail);
            if (halving.cost < std::min(best, pdc.cost) && halving.cells <= kMaxTableCells)
                return halving;
        }
        if (pdc.cost < best) return pdc;
    }
    UniformChoice ch = choice_with(s, SizeSampler::table, kHalvingTail);
    ch.cost = best;
    return ch;
}

}  // namespace uniform_detail

// The choice for s with a given sampler: its lambda and table extent. fixed,
// two_level and given must apply (uniform_detail::settled_sampler), table
// must fit (uniform_detail::whole_table_fits).
// halving_tail: the halving sampler's largest tail (tests set it lower).
inline UniformChoice uniform_choice_with(const UniformShape& s, SizeSampler sampler,
                                         int64_t halving_tail = kHalvingTail) {
    return uniform_detail::choice_with(s, sampler, halving_tail);
}

inline UniformChoice uniform_choice_with(const varnokel_params& par, SizeSampler sampler) {
    return uniform_choice_with(free_shape(par), sampler);
}

// Picks the sampler with the smallest expected cost for s (which
// check_uniform_shape accepts), its draws priced as the call's source prices
// them (DrawCost). Every sampler is exact, so the choice changes the time
// and the draws, never the law. The costs are rough nanoseconds per
// partition (cost.h), the shuffle (common to all) left out. A call makes
// this choice once and builds its memory and plan from it (partition.h).
inline UniformChoice choose_uniform_sampler(const UniformShape& s,
                                            DrawCost draws = DrawCost::units) {
    return uniform_detail::cheapest_choice(s, draws);
}

inline UniformChoice choose_uniform_sampler(const varnokel_params& par) {
    return choose_uniform_sampler(free_shape(par));
}

// How the labels of a size vector are placed for s when sampler draws its
// sizes; the iid sampler draws whole labellings and places none.
inline PartitionStep uniform_partition_step(const UniformShape& s, SizeSampler sampler) {
    if (sampler == SizeSampler::iid || sampler == SizeSampler::blocks) return PartitionStep::shuffle;
    return choose_partition_step(s.par.n_items, s.par.n_clusters, uniform_detail::plain_surjection(s));
}

}  // namespace varnokel

#endif
