// Group randomisation: the items of a group share one label. The partitions
// are drawn over the groups (any sampler, any generator); this pass then
// gives every item its group's label, partition by partition.
#ifndef VARNOKEL_CORE_GROUPS_EXPAND_H
#define VARNOKEL_CORE_GROUPS_EXPAND_H

#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

// group_of[i] in 1..n_groups is item i's group (R's numbering, as match()
// and a factor's codes give it), for n_items items.
// out[p * n_items + i] = group_labels[p * n_groups + group_of[i] - 1] for the
// n_partitions partitions, polling poll through budget once per kPollEvery
// labels written. Refused when a group number is out of range or a length
// negative (out is then partly written): the first partition checks every
// number as it goes, so the others need no check and no pass is added.
template <class Poll>
Status expand_group_labels(const int32_t* group_labels, int64_t n_groups, int64_t n_partitions,
                           const int32_t* group_of, int64_t n_items, int32_t* out, Poll& poll,
                           PollBudget& budget) {
    if (n_partitions < 0 || n_items < 0 || n_groups < 0) return Status::refused;
    const uint32_t groups = static_cast<uint32_t>(n_groups > INT32_MAX ? INT32_MAX : n_groups);
    for (int64_t p = 0; p < n_partitions; ++p) {
        const int32_t* labels = group_labels + p * n_groups;
        int32_t* part = out + p * n_items;
        bool valid = true;
        const bool done = for_chunks(0, n_items, 1, poll, budget, [&](int64_t i, int64_t j) {
            if (p == 0) {
                for (int64_t q = i; q < j && valid; ++q) {
                    // group_of[q] - 1 below n_groups, as unsigned: 1..n_groups.
                    const uint32_t g = static_cast<uint32_t>(group_of[q]) - 1u;
                    valid = g < groups;
                    if (valid) part[q] = labels[g];
                }
            } else {
                for (int64_t q = i; q < j; ++q) part[q] = labels[group_of[q] - 1];
            }
        });
        if (!valid) return Status::refused;
        if (!done) return Status::stopped;
    }
    return Status::done;
}

}  // namespace varnokel

#endif
