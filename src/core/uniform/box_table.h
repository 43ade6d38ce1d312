// Tables of the size law when every cluster lies in a box [t, t + D]: row c,
// column e holds W_c(e), the sum over the excesses d_1..d_c in 0..D with sum
// e of prod t! / (t + d_i)!, as its logarithm, and the ratio of neighbouring
// cells. Row c follows from row c - 1 by the convolution with the doubly
// truncated kernel g(d) = t! / (t + d)!, d = 0..D.
#ifndef VARNOKEL_CORE_UNIFORM_BOX_TABLE_H
#define VARNOKEL_CORE_UNIFORM_BOX_TABLE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/uniform/math.h"

namespace varnokel {

// Read-only after build_box_table; points into plan memory.
struct BoxTable {
    int64_t rows = 0, cols = 0;  // clusters 1..rows, excesses 0..cols - 1
    int64_t t = 1, bound = 0;    // the box [t, t + bound]
    const double* log_w = nullptr;       // log W_c(e); -infinity above c bound
    const double* ratio = nullptr;       // W_c(e - 1) / W_c(e), e >= 1
    // P(the first of c clusters sharing e takes its smallest excess), c >= 2,
    // or 0 when that is below e^-346 (box_excess then works from log_w).
    const double* first = nullptr;
    const double* log_kernel = nullptr;  // log g(d), d = 0..min(bound, cols - 1)
    const double* inverse = nullptr;     // 1 / (t + 1 + d), same d
};

namespace uniform_detail {

inline int64_t box_kernel_len(int64_t bound, int64_t e_max) { return std::min(bound, e_max) + 1; }

// Doubles of a box table of rows clusters and excesses 0..e_max.
inline int64_t box_table_cells(int64_t rows, int64_t e_max, int64_t bound) {
    return 3 * rows * (e_max + 1) + 2 * box_kernel_len(bound, e_max);
}

// Multiplications of its build: at most bound + 1 terms per cell.
inline double box_table_terms(int64_t rows, int64_t e_max, int64_t bound) {
    return static_cast<double>(rows) * static_cast<double>(e_max + 1) *
           static_cast<double>(box_kernel_len(bound, e_max));
}

// Sums that grow past this are scaled down by it, their logarithm kept apart.
constexpr double kRescaleAbove = 0x1p500;
constexpr double kLogRescale = 500 * kLn2;

// log of sum over d = d0..d1 of g(d) W_{c-1}(e - d) for row c - 1 at prev:
// the terms from the first, each the one before times
// ratio(e - d) / (t + d + 1), so only multiplications but for one log.
inline double box_cell(const BoxTable& b, const double* prev_log, const double* prev_ratio,
                       int64_t e, int64_t d0, int64_t d1) {
    double term = 1, sum = 1, shift = 0;
    for (int64_t d = d0; d < d1; ++d) {
        term *= prev_ratio[e - d] * b.inverse[d];
        sum += term;
        if (sum > kRescaleAbove) {
            sum /= kRescaleAbove;
            term /= kRescaleAbove;
            shift += kLogRescale;
        }
    }
    return b.log_kernel[d0] + prev_log[e - d0] + std::log(sum) + shift;
}

// The smallest and largest excess of the first of c clusters that share e.
inline int64_t box_first_low(const BoxTable& b, int64_t c, int64_t e) {
    return std::max<int64_t>(0, e - (c - 1) * b.bound);
}
inline int64_t box_first_high(const BoxTable& b, int64_t e) { return std::min(e, b.bound); }

// build_box_table, below.
template <class Source>
Status fill_box_table(BoxTable* out, double* memory, int64_t rows, int64_t t, int64_t bound,
                       int64_t e_max, Source& src, PollBudget& budget) {
    BoxTable& b = *out;
    b.rows = rows;
    b.cols = e_max + 1;
    b.t = t;
    b.bound = bound;
    double* log_w = memory;
    double* ratio = log_w + rows * b.cols;
    double* first = ratio + rows * b.cols;
    double* log_kernel = first + rows * b.cols;
    double* inverse = log_kernel + box_kernel_len(bound, e_max);
    b.log_w = log_w;
    b.ratio = ratio;
    b.first = first;
    b.log_kernel = log_kernel;
    b.inverse = inverse;
    const int64_t kernel = box_kernel_len(bound, e_max);
    log_kernel[0] = 0;
    for (int64_t d = 0; d < kernel; ++d) {
        inverse[d] = 1.0 / static_cast<double>(t + 1 + d);
        if (d > 0) log_kernel[d] = log_kernel[d - 1] - std::log(static_cast<double>(t + d));
    }
    for (int64_t c = 1; c <= rows; ++c) {
        double* row_log = log_w + (c - 1) * b.cols;
        double* row_ratio = ratio + (c - 1) * b.cols;
        const double* prev_log = row_log - b.cols;
        const double* prev_ratio = row_ratio - b.cols;
        for (int64_t e = 0; e <= e_max; ++e) {
            if (e > c * bound) row_log[e] = -INFINITY;
            else if (c == 1) row_log[e] = log_kernel[e];
            else row_log[e] = box_cell(b, prev_log, prev_ratio, e, box_first_low(b, c, e),
                                       box_first_high(b, e));
            row_ratio[e] = e == 0 || e > c * bound ? 0 : std::exp(row_log[e - 1] - row_log[e]);
            double* row_first = first + (c - 1) * b.cols;
            row_first[e] = 0;
            if (c >= 2 && e <= c * bound) {
                const int64_t d0 = box_first_low(b, c, e);
                const double log_p = log_kernel[d0] + prev_log[e - d0] - row_log[e];
                if (log_p > -kLogRescale) row_first[e] = std::exp(log_p);
            }
        }
        if (!budget.spend(src, b.cols * kernel)) return Status::stopped;
    }
    return Status::done;
}

}  // namespace uniform_detail

// Builds a table of rows clusters, excesses 0..e_max, box [t, t + bound], in
// box_table_cells(rows, e_max, bound) doubles at memory.
template <class Source>
Status build_box_table(BoxTable* out, double* memory, int64_t rows, int64_t t, int64_t bound,
                       int64_t e_max, Source& src, PollBudget& budget) {
    return uniform_detail::fill_box_table(out, memory, rows, t, bound, e_max, src, budget);
}

namespace uniform_detail {

// Inversion upward from d = from to at most to: P(from) = first, or, where
// first is 0 (below 2^-500), exp(log_first), and P(d + 1) / P(d) =
// ratio[e - d] * inverse[d]. On return *u holds (u - P(< d)) / P(d), which
// is again uniform on (0, 1) and independent of d, and *spent is multiplied
// by 1 / P(d), the factor by which its resolution coarsened (infinity where
// it cannot be reused). Where P(from) underflows, the terms are scaled by
// exp(-scale) and rescaled before they could overflow.
inline int64_t invert_upward(double first, double log_first, int64_t from, int64_t to,
                             int64_t e, const double* ratio, const double* inverse, double* u,
                             double* spent) {
    int64_t d = from;
    if (first > 0) {
        double prob = first, cum = prob;
        while (cum < *u && d < to) {
            prob *= ratio[e - d] * inverse[d];
            ++d;
            cum += prob;
        }
        const double rest = (*u - (cum - prob)) / prob;
        *u = rest;
        *spent = rest > 0 && rest < 1 ? *spent / prob : INFINITY;
        return d;
    }
    double scale = log_first, term = 1, cum = 1;
    const double log_u = std::log(*u);
    while (d < to && std::log(cum) + scale < log_u) {
        term *= ratio[e - d] * inverse[d];
        ++d;
        cum += term;
        if (term > kRescaleAbove) {
            term /= kRescaleAbove;
            cum /= kRescaleAbove;
            scale += kLogRescale;
        }
    }
    *spent = INFINITY;
    return d;
}

// Excess d of the first of c >= 2 clusters that share e <= c bound, by
// inversion upward from its smallest value: P(d) = g(d) W_{c-1}(e - d) /
// W_c(e), P(d + 1) / P(d) = ratio_{c-1}(e - d) / (t + d + 1). *u and *spent
// as in table_excess (sizes.h).
inline int64_t box_excess(const BoxTable& b, int64_t c, int64_t e, double* u, double* spent) {
    const double* prev_log = b.log_w + (c - 2) * b.cols;
    const double* prev_ratio = b.ratio + (c - 2) * b.cols;
    const int64_t d0 = box_first_low(b, c, e), d1 = box_first_high(b, e);
    const double first = b.first[(c - 1) * b.cols + e];
    const double log_first =
        first > 0 ? 0 : b.log_kernel[d0] + prev_log[e - d0] - b.log_w[(c - 1) * b.cols + e];
    return invert_upward(first, log_first, d0, d1, e, prev_ratio, b.inverse, u, spent);
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
