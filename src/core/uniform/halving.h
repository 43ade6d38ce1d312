// The layout of the halving sampler (probabilistic divide-and-conquer that
// recurses): of c clusters sharing r items, the first c - b (b = ceil(c / 2))
// get independent truncated Poisson sizes, kept with probability
// P(S_b = what is left) / its largest, S_b the sum of b such draws; then the
// b clusters share what is left in the same way, down to a tail of at most
// kHalvingTail clusters, drawn exactly from tables. Each split keeps a try
// with probability about 1 / sqrt(2), so a partition costs about 1.5 k
// draws, whatever k is. The laws of S_b come from sum_law.h.
#ifndef VARNOKEL_CORE_UNIFORM_HALVING_H
#define VARNOKEL_CORE_UNIFORM_HALVING_H

#include <algorithm>
#include <cstdint>
#include "core/uniform/sum_law.h"

namespace varnokel {

constexpr int kMaxHalvings = 40;
constexpr int64_t kHalvingTail = 64;

struct HalvingLayout {
    int levels = 0;
    int64_t b[kMaxHalvings] = {};      // clusters left after split l
    int64_t low[kMaxHalvings] = {};    // window of S_b - b pois_low: low ..
    int64_t width[kMaxHalvings] = {};  //   low + width - 1
    int64_t windows = 0;               // sum of the widths
    int64_t transform = 0;             // longest transform, complex values
};

namespace uniform_detail {

// For k clusters whose single law lies on pois_low .. pois_low + len - 1,
// with mean pois_low + mean_rel and sd sd; splits until at most tail_max
// clusters are left.
inline HalvingLayout halving_layout(int64_t k, int64_t len, double mean_rel, double sd,
                                    int64_t tail_max) {
    HalvingLayout h;
    for (int64_t c = k; c > tail_max && h.levels < kMaxHalvings;) {
        const int64_t b = (c + 1) / 2;
        const int64_t half = sum_half_width(sd, b);
        const int64_t mid = static_cast<int64_t>(static_cast<double>(b) * mean_rel);
        const int64_t lo = std::max<int64_t>(0, mid - half);
        const int64_t hi = std::min<int64_t>(b * (len - 1), mid + half);
        h.b[h.levels] = b;
        h.low[h.levels] = lo;
        h.width[h.levels] = hi - lo + 1;
        h.windows += hi - lo + 1;
        h.transform = std::max(h.transform, sum_transform_len(hi - lo + 1));
        ++h.levels;
        c = b;
    }
    return h;
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
