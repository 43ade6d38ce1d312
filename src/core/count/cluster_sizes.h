// Counting the items of each cluster: the sizes behind cluster_sizes() in R.
#ifndef VARNOKEL_CORE_COUNT_CLUSTER_SIZES_H
#define VARNOKEL_CORE_COUNT_CLUSTER_SIZES_H

#include <algorithm>
#include <cstdint>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/count/label_counts.h"
#include "core/count/label_read.h"
#include "core/count/outsiders.h"

namespace varnokel {

// Counts every partition of labels (block.n_items each, one after another)
// into sizes, block.n_clusters per partition: zeroes the n_clusters *
// n_partitions sizes, then makes one pass over the labels, polling src on
// budget throughout; stopped leaves sizes partly written. A partition whose
// sizes fall short of n_items is read once more for its NA, so that
// *outsiders counts the rest. Refuses negative counts, n_clusters < 1 and
// an element that is not a label (label_read.h).
template <class Label, class Source>
Status cluster_sizes(const Label* labels, const varnokel_params& block, int32_t* sizes,
                     Outsiders* outsiders, Source& src, PollBudget& budget) {
    if (block.n_items < 0 || block.n_partitions < 0 || block.n_clusters < 1)
        return Status::refused;
    *outsiders = Outsiders{};
    const int64_t n = block.n_items, k = block.n_clusters;
    if (!for_chunks(0, k * block.n_partitions, 1, src, budget, [&](int64_t i, int64_t j) {
            std::fill(sizes + i, sizes + j, 0);
        }))
        return Status::stopped;
    bool bad = false;
    for (int64_t part = 0; part < block.n_partitions; ++part) {
        int32_t* counts = sizes + part * k;
        const int64_t from = part * n;
        const bool going = for_chunks(from, from + n, 1, src, budget, [&](int64_t i, int64_t j) {
            bad = bad || read_labels(labels, i, j, [&](const int32_t* v, int64_t len) {
                             add_label_counts(v, len, block.n_clusters, counts);
                         }) >= 0;
        });
        if (bad) return Status::refused;
        // An empty partition costs a step too, so many of them still poll.
        if (!going || !budget.spend(src, 1)) return Status::stopped;
        int64_t counted = 0;
        if (!for_chunks(0, k, 1, src, budget, [&](int64_t i, int64_t j) {
                for (int64_t c = i; c < j; ++c) counted += counts[c];
            }))
            return Status::stopped;
        if (counted == n) continue;
        if (!add_outsiders(labels, from, n, block.n_clusters, outsiders, src, budget))
            return Status::stopped;
    }
    return Status::done;
}

}  // namespace varnokel

#endif
