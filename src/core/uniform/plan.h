// The call-level set-up of the uniform method: which size sampler the call
// gets, the memory its tables take, and the tables themselves. A plan is
// built once per call and only read afterwards, so threads may share it.
//
// With t = max(min_size, 1) and top = max_size (n_items when there is no
// bound) the method makes every labelling of the n items with labels 1..k in
// which every cluster holds t..top items equally likely. The labellings with
// sizes (c_1..c_k) number n! / (c_1! ... c_k!), so the size vector is drawn
// with probability proportional to prod 1/c_i! over that box with sum n
// (sizes.h), then the multiset of labels is placed uniformly at random
// (partition.h, transport.h). With
// fixed sizes only the placement is random.
//
// The choice depends on the shape alone, never on n_partitions or threads,
// so that a partition's draws do not either.
#ifndef VARNOKEL_CORE_UNIFORM_PLAN_H
#define VARNOKEL_CORE_UNIFORM_PLAN_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/uniform/blocks.h"
#include "core/uniform/box_table.h"
#include "core/uniform/cost.h"
#include "core/uniform/halving.h"
#include "core/uniform/lower_table.h"
#include "core/uniform/math.h"
#include "core/uniform/shape.h"
#include "core/uniform/table_gate.h"
#include "core/uniform/transport.h"

namespace varnokel {

enum class SizeSampler : int32_t {
    fixed,        // k == 1, or every cluster at t, or every cluster at top
    table,        // exact sequential draw from tables of the whole law
    multinomial,  // multinomial sizes, rejected until every cluster is in the box
    pdc,          // truncated Poisson sizes, the last ones accepted or not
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
// sampler pays: words, labels come cheaply in runs (the fast streams), so
// redrawing whole labellings beats a shuffle wherever a labelling lands in
// the box with probability kIidKeepWords; units, each label costs a draw
// like a shuffle step (R's generator, rand()), which pairs steps, so only
// likelier ones (kIidKeepUnits) gain. Measured in bench/RESULTS.md.
enum class DrawCost { units, words };
constexpr double kIidKeepWords = 0.35;
constexpr double kIidKeepUnits = 0.8;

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

inline int64_t uniform_t(const varnokel_params& par) { return lower_bound_of(par); }
inline int64_t uniform_excess(const varnokel_params& par) {
    return int64_t{par.n_items} - int64_t{par.n_clusters} * uniform_t(par);
}
// The largest size a cluster can take: max_size, or all the excess.
inline int64_t uniform_top(const UniformShape& s) {
    const int64_t t = uniform_t(s.par), m = uniform_excess(s.par);
    return std::min<int64_t>(s.max_size, t + m);
}
// An upper bound that removes size vectors: the tables and tries of the box.
inline bool boxed(const UniformShape& s) {
    return uniform_top(s) < uniform_t(s.par) + uniform_excess(s.par);
}

// Whether s has no bound but min_size at most 1 (uniform_partition_step).
inline bool by_rank(const UniformShape& s) {
    return !s.sizes && uniform_t(s.par) == 1 && !boxed(s);
}

// Doubles and build cost of the table sampler's tables for s.
inline int64_t whole_table_cells(const UniformShape& s) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    if (!boxed(s)) return table_cells(k, m);
    return box_table_cells(k, m, uniform_top(s) - uniform_t(s.par));
}
// Whether the table sampler's tables fit the caps.
inline bool whole_table_fits(const UniformShape& s) {
    if (whole_table_cells(s) > kMaxTableCells) return false;
    if (!boxed(s)) return true;
    const int64_t bound = uniform_top(s) - uniform_t(s.par);
    return box_table_terms(s.par.n_clusters, uniform_excess(s.par), bound) <= kMaxBoxTerms;
}
inline double whole_table_build(const UniformShape& s) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    if (!boxed(s)) return cost::kCellBuild * static_cast<double>(table_cells(k, m));
    const int64_t bound = uniform_top(s) - uniform_t(s.par);
    return cost::kCellBuildLog * static_cast<double>(box_table_cells(k, m, bound)) +
           cost::kTermBuild * box_table_terms(k, m, bound);
}

// The samplers that need no table and no choice.
inline bool settled_sampler(const UniformShape& s, SizeSampler* out) {
    const int64_t k = s.par.n_clusters, m = uniform_excess(s.par);
    const int64_t t = uniform_t(s.par), top = uniform_top(s);
    if (s.sizes) *out = SizeSampler::given;
    else if (k == 1 || m == 0 || int64_t{s.par.n_items} == k * top) *out = SizeSampler::fixed;
    else if (top == t + 1) *out = SizeSampler::two_level;
    else return false;
    return true;
}

}  // namespace uniform_detail

// The choice for s with a given sampler: its lambda and table extent. fixed,
// two_level and given must apply (uniform_detail::settled_sampler), table
// must fit (uniform_detail::whole_table_fits).
// halving_tail: the halving sampler's largest tail (tests set it lower).
inline UniformChoice uniform_choice_with(const UniformShape& s, SizeSampler sampler,
                                         int64_t halving_tail = kHalvingTail) {
    using namespace uniform_detail;
    UniformChoice ch;
    ch.sampler = sampler;
    const varnokel_params& par = s.par;
    const int64_t k = par.n_clusters, t = uniform_t(par), m = uniform_excess(par);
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
            m, static_cast<int64_t>(dj * mean + 16.0 * std::sqrt(dj * var) + 40.0));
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

inline UniformChoice uniform_choice_with(const varnokel_params& par, SizeSampler sampler) {
    return uniform_choice_with(free_shape(par), sampler);
}

// Picks the sampler with the smallest expected cost for s (which
// check_uniform_shape accepts) and a source that prices its draws as draws. Every sampler is exact, so the choice
// changes the time and the draws, never the law. The costs are rough
// nanoseconds per partition (cost.h), the shuffle (common to all) left out.
inline UniformChoice choose_uniform_sampler(const UniformShape& s,
                                            DrawCost draws = DrawCost::units) {
    using namespace uniform_detail;
    SizeSampler settled;
    if (settled_sampler(s, &settled)) return uniform_choice_with(s, settled);
    const varnokel_params& par = s.par;
    const int64_t n = par.n_items, k = par.n_clusters;
    const int64_t t = uniform_t(par), m = uniform_excess(par), top = uniform_top(s);
    const double mu = static_cast<double>(n) / static_cast<double>(k), dk = static_cast<double>(k);

    // Table: a walk of m + k steps and up to k - 1 units per partition, plus
    // the build, shared by kAmortisedPartitions partitions.
    const double table = whole_table_fits(s)
                             ? cost::kWalkStep * static_cast<double>(m + k) + cost::kUnit * dk +
                                   whole_table_build(s) / cost::kAmortisedPartitions
                             : INFINITY;
    // Multinomial: k binomials per try; a try is kept when every cluster
    // lies in the box, about P(t <= Binomial(n, 1 / k) <= top)^k (each
    // count's law; they are slightly negatively correlated).
    double outside = std::exp(log_binomial_below(n, k, t));
    if (top < n) outside += std::exp(log_binomial_above(n, k, top));
    const double keep_multi = std::exp(dk * std::log1p(-std::min(outside, 1.0)));
    const bool iid_pays = draws == DrawCost::words
                              ? keep_multi >= kIidKeepWords
                              : keep_multi >= kIidKeepUnits;
    if (k <= kIidMaxClusters && iid_pays) {
        UniformChoice ch = uniform_choice_with(s, SizeSampler::iid);
        ch.cost = 0;
        return ch;
    }
    // Blocks: about one fill of i.i.d. labels, wherever its tests keep
    // most tries (blocks.h); that beats drawing sizes and placing labels.
    if (by_rank(s)) {
        UniformChoice ch = uniform_choice_with(s, SizeSampler::blocks);
        if (ch.blocks.levels > 0 && ch.cells <= kMaxTableCells) return ch;
    }
    const double multi = dk * (cost::kBinomial + cost::kBinomialPerSd * std::sqrt(mu)) / keep_multi;
    double best = std::min(table, multi);
    SizeSampler pick = table <= multi ? SizeSampler::table : SizeSampler::multinomial;
    // PDC: k - j draws per try; a try is kept with probability about
    // sqrt(j / k) (uniform_choice_with).
    if (best > cost::kPoissonDraw * dk) {
        const UniformChoice pdc = uniform_choice_with(s, SizeSampler::pdc);
        if (k > 2 * kHalvingTail) {
            const UniformChoice halving = uniform_choice_with(s, SizeSampler::halving);
            if (halving.cost < std::min(best, pdc.cost) && halving.cells <= kMaxTableCells)
                return halving;
        }
        if (pdc.cost < best) return pdc;
    }
    UniformChoice ch = uniform_choice_with(s, pick);
    ch.cost = best;
    return ch;
}

inline UniformChoice choose_uniform_sampler(const varnokel_params& par) {
    return choose_uniform_sampler(free_shape(par));
}

// Bytes of plan memory that a call with s needs: at most 64 MiB.
inline size_t uniform_plan_bytes(const UniformShape& s, DrawCost draws = DrawCost::units) {
    if (check_uniform_shape(s) != ShapeFault::none || s.par.n_partitions == 0) return 0;
    return static_cast<size_t>(choose_uniform_sampler(s, draws).cells) * sizeof(double);
}
inline size_t uniform_plan_bytes(const varnokel_params& par) {
    return uniform_plan_bytes(free_shape(par));
}

// How the labels of a size vector are placed for s when sampler draws its
// sizes; the iid sampler draws whole labellings and places none.
inline PartitionStep uniform_partition_step(const UniformShape& s, SizeSampler sampler) {
    if (sampler == SizeSampler::iid || sampler == SizeSampler::blocks) return PartitionStep::shuffle;
    return choose_partition_step(s.par.n_items, s.par.n_clusters, uniform_detail::by_rank(s));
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

// Fills *plan for s (which check_uniform_shape accepts) and the choice ch
// for it, in memory of ch.cells doubles (uniform_plan_bytes(s) for the
// choice of choose_uniform_sampler). Stopped when the source asks to stop
// while the tables are built; for the transport step they are built at
// first need instead (ensure_size_tables).
template <class Source>
Status build_uniform_plan(UniformPlan* plan, const UniformShape& s, const UniformChoice& ch,
                          void* memory, Source& src, PollBudget& budget) {
    using namespace uniform_detail;
    UniformPlan& p = *plan;
    p = UniformPlan();
    p.n = s.par.n_items;
    p.k = s.par.n_clusters;
    p.t = static_cast<int32_t>(uniform_t(s.par));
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

template <class Source>
Status build_uniform_plan(UniformPlan* plan, const varnokel_params& par, const UniformChoice& ch,
                          void* memory, Source& src, PollBudget& budget) {
    return build_uniform_plan(plan, free_shape(par), ch, memory, src, budget);
}

}  // namespace varnokel

#endif
