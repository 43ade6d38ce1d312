// One stratified partition: the counts of every stratum and cluster (given,
// or the floor parts plus a draw of B, extras_draw.h), then within every
// stratum its labels laid out by those counts and shuffled with the uniform
// method's shuffle, then written to the stratum's items.
#ifndef VARNOKEL_CORE_STRATA_PARTITION_H
#define VARNOKEL_CORE_STRATA_PARTITION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/strata/extras_draw.h"
#include "core/strata/extras_table.h"
#include "core/strata/shape.h"
#include "core/uniform/partition.h"

namespace varnokel {

// What a call's partitions share, read-only: the shape, and the table of B
// when the shape has no counts.
struct StrataPlan {
    const StrataShape* shape;
    const ExtrasTable* table;  // null with counts
};

// Cells of per-thread scratch: the counts, the labels in stratum order
// (when the strata are not already in order), and B's draw.
inline int64_t strata_scratch_cells(const StrataShape& s) {
    int64_t extras = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) extras += s.stratum_size[i] % s.k;
    return int64_t{s.n_strata} * s.k + (s.order ? s.n : 0) + extras_scratch_cells(s.k, extras);
}
inline size_t strata_scratch_bytes(const StrataShape& s) {
    return static_cast<size_t>(strata_scratch_cells(s)) * sizeof(int32_t);
}

template <class Source>
Status strata_partition(int32_t* part, const StrataPlan& plan, Source& src, PollBudget& budget,
                        void* scratch) {
    const StrataShape& s = *plan.shape;
    const int32_t k = s.k;
    int32_t* counts = static_cast<int32_t*>(scratch);
    int32_t* laid = s.order ? counts + int64_t{s.n_strata} * k : part;
    int32_t* extra = counts + int64_t{s.n_strata} * k + (s.order ? s.n : 0);
    const int64_t cells = int64_t{s.n_strata} * k;
    if (s.counts) {
        std::copy(s.counts, s.counts + cells, counts);
    } else {
        for (int32_t i = 0; i < s.n_strata; ++i)
            std::fill(counts + int64_t{i} * k, counts + int64_t{i + 1} * k, s.stratum_size[i] / k);
        if (!draw_extras(*plan.table, counts, extra, src, budget)) return Status::stopped;
    }
    int64_t at = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) {
        const int32_t* row = counts + int64_t{i} * k;
        const int64_t begin = at;
        for (int32_t j = 0; j < k; ++j) {
            std::fill(laid + at, laid + at + row[j], j + 1);
            at += row[j];
        }
        if (!budget.spend(src, at - begin + k)) return Status::stopped;
        if (!uniform_detail::shuffle(laid + begin, at - begin, src, budget)) return Status::stopped;
    }
    if (s.order) {
        const bool ok = for_chunks(0, s.n, 1, src, budget, [&](int64_t i, int64_t j) {
            for (; i < j; ++i) part[s.order[i]] = laid[i];
        });
        if (!ok) return Status::stopped;
    }
    return Status::done;
}

// The call-level loop on one thread: n_partitions partitions in a row.
template <class Source>
Status strata_partitions(int32_t* labels, const StrataPlan& plan, Source& src, void* scratch) {
    PollBudget budget;
    return each_partition(labels, plan.shape->n, plan.shape->n_partitions, src, budget,
                          [&](int32_t* part, Source& s, PollBudget& b) {
                              return strata_partition(part, plan, s, b, scratch);
                          });
}

}  // namespace varnokel

#endif
