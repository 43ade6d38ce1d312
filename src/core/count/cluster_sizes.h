// Counting the items of each cluster: the sizes behind cluster_sizes() in R.
#ifndef VARNOKEL_CORE_COUNT_CLUSTER_SIZES_H
#define VARNOKEL_CORE_COUNT_CLUSTER_SIZES_H

#include <algorithm>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

// Adds the labels[0 .. count) that lie in 1..k to sizes[0 .. k): label c
// adds one to sizes[c - 1]. Labels outside 1..k (0, negatives, INT32_MIN as
// R's NA, anything above k) count for no cluster: label - 1, taken as
// unsigned, is below k exactly for the labels 1..k.
inline void add_cluster_sizes(const int32_t* labels, int64_t count, int32_t k, int32_t* sizes) {
    const uint32_t clusters = static_cast<uint32_t>(k);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t c = static_cast<uint32_t>(labels[i]) - 1u;
        if (c < clusters) ++sizes[c];
    }
}

// Counts every partition of labels (n_items each, one after another) into
// sizes, n_clusters per partition: zeroes the n_clusters * n_partitions
// sizes, then makes one pass over the labels, polling src on budget
// throughout; stopped leaves sizes partly written. Refuses negative counts
// or n_clusters < 1.
template <class Source>
Status cluster_sizes(const int32_t* labels, const varnokel_params& p, int32_t* sizes,
                     Source& src, PollBudget& budget) {
    if (p.n_items < 0 || p.n_partitions < 0 || p.n_clusters < 1) return Status::refused;
    const int64_t n = p.n_items, k = p.n_clusters;
    if (!for_chunks(0, k * p.n_partitions, 1, src, budget, [&](int64_t i, int64_t j) {
            std::fill(sizes + i, sizes + j, 0);
        }))
        return Status::stopped;
    for (int64_t part = 0; part < p.n_partitions; ++part) {
        const int32_t* column = labels + part * n;
        int32_t* counts = sizes + part * k;
        const bool going = for_chunks(0, n, 1, src, budget, [&](int64_t i, int64_t j) {
            add_cluster_sizes(column + i, j - i, p.n_clusters, counts);
        });
        // An empty partition costs a step too, so many of them still poll.
        if (!going || !budget.spend(src, 1)) return Status::stopped;
    }
    return Status::done;
}

}  // namespace varnokel

#endif
