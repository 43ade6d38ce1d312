// Tables of the size law when every cluster holds at least t items and no
// upper bound applies: row c, column e hold, for c clusters sharing c t + e
// items, the ratio of the weights of e - 1 and e and the probability that
// the first cluster holds exactly t (sizes.h walks them).
#ifndef VARNOKEL_CORE_UNIFORM_LOWER_TABLE_H
#define VARNOKEL_CORE_UNIFORM_LOWER_TABLE_H

#include <cmath>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/uniform/math.h"

namespace varnokel {
namespace uniform_detail {

// Doubles of a table of k rows and excesses 0..m: the excess ratios and the
// first-size probabilities, then 1 / (t + 1 + d) for d = 0..m.
inline int64_t table_cells(int64_t k, int64_t m) { return (2 * k + 1) * (m + 1); }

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
            f[e + 1] = shift == 0 ? p : std::log(p) - static_cast<double>(shift) * kLn2;
        }
        if (!budget.spend(src, cols)) return Status::stopped;
    }
    return Status::done;
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
