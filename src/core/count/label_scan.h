// One read-only pass over the labels of a call that finds what the R
// functions must report before they count or repair: the first element that
// is not a label, the first partition holding fewer labels in 1..k than
// the repair needs, and the labels other than NA outside 1..k.
#ifndef VARNOKEL_CORE_COUNT_LABEL_SCAN_H
#define VARNOKEL_CORE_COUNT_LABEL_SCAN_H

#include <cstdint>
#include <type_traits>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/count/label_counts.h"
#include "core/count/label_read.h"
#include "core/count/outsiders.h"

namespace varnokel {

struct LabelScan {
    int64_t bad_element = -1;      // index of the first element that is not a label
    int64_t short_partition = -1;  // first partition with too few labels in 1..k
    int64_t short_held = 0;        // the labels in 1..k it holds
    Outsiders outside;             // labels other than NA outside 1..k
};

// Scans block.n_partitions partitions of block.n_items labels. A partition
// is short when block.min_size >= 1 and it holds fewer than n_clusters *
// min_size labels in 1..n_clusters. The scan ends at the first element that
// is not a label (the other fields then cover what came before), and for
// integer labels at the first short partition, which the caller refuses.
// Polls src on budget; refuses negative counts or n_clusters < 1.
template <class Label, class Source>
Status scan_labels(const Label* labels, const varnokel_params& block, LabelScan* scan,
                   Source& src, PollBudget& budget) {
    if (block.n_items < 0 || block.n_partitions < 0 || block.n_clusters < 1)
        return Status::refused;
    *scan = LabelScan{};
    const int64_t n = block.n_items;
    const int32_t k = block.n_clusters;
    const int64_t need = block.min_size >= 1 ? int64_t{k} * block.min_size : 0;
    for (int64_t part = 0; part < block.n_partitions; ++part) {
        int64_t held = 0, missing = 0;
        const bool going = for_chunks(part * n, part * n + n, 1, src, budget, [&](int64_t i, int64_t j) {
            if (scan->bad_element >= 0) return;
            scan->bad_element = read_labels(labels, i, j, [&](const int32_t* v, int64_t len) {
                for (int64_t t = 0; t < len; ++t) {
                    held += is_label(v[t], k);
                    missing += v[t] == kNaLabel;
                }
            });
        });
        if (!going || !budget.spend(src, 1)) return Status::stopped;
        if (scan->bad_element >= 0) return Status::done;
        if (held + missing < n && !add_outsiders(labels, part * n, n, k, &scan->outside, src, budget))
            return Status::stopped;
        if (held < need && scan->short_partition < 0) {
            scan->short_partition = part;
            scan->short_held = held;
            // Integers hold no bad element to look for further on.
            if (std::is_same<Label, int32_t>::value) return Status::done;
        }
    }
    return Status::done;
}

}  // namespace varnokel

#endif
