// Group randomisation: the items of a group share one label. The partitions
// are drawn over the groups (any sampler, any generator); this pass then
// gives every item its group's label, partition by partition.
#ifndef VARNOKEL_CORE_GROUPS_EXPAND_H
#define VARNOKEL_CORE_GROUPS_EXPAND_H

#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

// True when every group_of[i], i < n_items, lies in 1..n_groups: one pass,
// polled as the expansion is. Sets *stopped when the poll asked to stop.
template <class Poll>
bool group_index_valid(const int32_t* group_of, int64_t n_items, int64_t n_groups, Poll& poll,
                       PollBudget& budget, bool* stopped) {
    bool valid = n_items >= 0 && n_groups >= 0;
    *stopped = valid && !for_chunks(0, n_items, 1, poll, budget, [&](int64_t i, int64_t j) {
        for (int64_t q = i; q < j; ++q) valid &= group_of[q] >= 1 && group_of[q] <= n_groups;
    });
    return valid;
}

// group_of[i] in 1..n_groups is item i's group (R's numbering, as match()
// and a factor's codes give it), for n_items items.
// out[p * n_items + i] = group_labels[p * n_groups + group_of[i] - 1] for the
// n_partitions partitions, polling poll through budget once per kPollEvery
// labels written. Refused, nothing written, when a group index is out of
// range or a length negative.
template <class Poll>
Status expand_group_labels(const int32_t* group_labels, int64_t n_groups, int64_t n_partitions,
                           const int32_t* group_of, int64_t n_items, int32_t* out, Poll& poll,
                           PollBudget& budget) {
    bool stopped = false;
    if (n_partitions < 0 || !group_index_valid(group_of, n_items, n_groups, poll, budget, &stopped))
        return Status::refused;
    if (stopped) return Status::stopped;
    for (int64_t p = 0; p < n_partitions; ++p) {
        const int32_t* labels = group_labels + p * n_groups;
        int32_t* part = out + p * n_items;
        const bool done = for_chunks(0, n_items, 1, poll, budget, [&](int64_t i, int64_t j) {
            for (int64_t q = i; q < j; ++q) part[q] = labels[group_of[q] - 1];
        });
        if (!done) return Status::stopped;
    }
    return Status::done;
}

}  // namespace varnokel

#endif
