// The i.i.d. fill of method uniform: n labels uniform in 1..k and their
// counts, drawn in groups from sources that serve several labels a draw.
// The iid sampler, the block sampler and the transport step start from it.
#ifndef VARNOKEL_CORE_UNIFORM_IID_FILL_H
#define VARNOKEL_CORE_UNIFORM_IID_FILL_H

#include <algorithm>
#include <cstdint>
#include "core/base/draw_source.h"

namespace varnokel {

// Labels per draw for a source whose below(m) is cheap and unbiased up to
// m = limit (its kGroupBelow; 0: one label a draw): the g with k^g <= limit
// that serves the most labels per expected draw, a draw accepted with
// probability k^g / 2^ceil(log2 k^g) (R_unif_index rejects so).
inline int32_t labels_per_draw(int64_t k, int64_t limit) {
    int32_t best = 1;
    double best_rate = 0;
    int64_t power = 1;
    for (int32_t g = 1; power <= limit / k; ++g) {
        power *= k;
        int64_t two = 1;
        while (two < power) two *= 2;
        const double rate = g * static_cast<double>(power) / static_cast<double>(two);
        if (rate > best_rate) {
            best_rate = rate;
            best = g;
        }
    }
    return best;
}

// Up to this many clusters (32 KiB of counts) a label is counted as it is
// drawn; beyond, a batch of this many groups is drawn before its labels
// are counted (bench/notes.md: the counted fill).
constexpr int32_t kInlineCountsUpTo = 8192;
constexpr int64_t kCountBatchGroups = 256;

// part[0 .. n - 1] i.i.d. uniform in 1..k, counts[1 .. k] their counts
// (zeroed here), for the transport step, the iid sampler's tries and the
// block sampler's.
// Sources with fill_labels_counted fill in runs; others
// draw g labels at a time as the base-k digits of one below(k^g), groups
// counted from position 0, so the draws do not depend on where polls fall.
template <class Source>
bool fill_iid(int32_t* part, int64_t n, int32_t k, int32_t* counts, Source& src,
              PollBudget& budget) {
    std::fill(counts, counts + k + 1, 0);
    if constexpr (detail::has_fill_labels_counted<Source>::value) {
        return for_chunks(0, n, 1, src, budget, [&](int64_t i, int64_t j) {
            src.fill_labels_counted(part + i, j - i, k, counts);
        });
    } else {
        const int32_t g = labels_per_draw(k, detail::group_below<Source>::value);
        int64_t power = 1;
        for (int32_t r = 0; r < g; ++r) power *= k;
        const int64_t groups = (n + g - 1) / g;
        // Counts beyond the L1 cache are taken a batch after its draws: a
        // draw through a call the compiler cannot see leaves no room to
        // overlap their cache misses, which then cost a miss a label.
        const bool inline_counts = k <= kInlineCountsUpTo;
        const int64_t batch = inline_counts ? groups : kCountBatchGroups;
        return for_chunks(0, groups, g, src, budget, [&](int64_t a, int64_t b) {
            for (int64_t q0 = a; q0 < b; q0 += batch) {
                const int64_t q1 = std::min(b, q0 + batch);
                for (int64_t q = q0; q < q1; ++q) {
                    int32_t x = src.below(static_cast<int32_t>(power));
                    const int64_t end = std::min(n, (q + 1) * g);
                    for (int64_t i = q * g; i < end; ++i) {
                        const int32_t v = x % k + 1;
                        x /= k;
                        part[i] = v;
                        if (inline_counts) ++counts[v];
                    }
                }
                if (inline_counts) continue;
                const int64_t end = std::min(n, q1 * g);
                for (int64_t i = q0 * g; i < end; ++i) ++counts[part[i]];
            }
        });
    }
}

}  // namespace varnokel

#endif
