// One stratified partition: the counts of every stratum and cluster (given,
// or the floor parts plus a draw of B, extras_draw.h), then within every
// stratum a uniform arrangement of labels with those counts, by the uniform
// method's transport step (i.i.d. labels moved to the counts; several
// labels a draw for R's generator and rand()) for strata of
// kStrataTransportFrom items or more, else laid out and shuffled; then
// written to the stratum's items. Each stratum's arrangement is uniform
// and independent of the others, given the counts.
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
#include "core/uniform/transport.h"

namespace varnokel {

// What a call's partitions share, read-only: the shape, and the table of B
// when the shape has no counts.
struct StrataPlan {
    const StrataShape* shape;
    const ExtrasTable* table;  // null with counts
};

// Strata of at least this many items are arranged by the transport step.
constexpr int64_t kStrataTransportFrom = 256;

// The largest stratum, and the transport step's scratch for it (none when
// no stratum takes the step), in int32 cells.
inline int64_t strata_transport_cells(const StrataShape& s) {
    int64_t most = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) most = std::max<int64_t>(most, s.stratum_size[i]);
    if (most < kStrataTransportFrom || s.k < 2) return 0;
    return (transport_bytes(most, s.k, transport_move_budget(most, s.k)) + 7) / 8 * 2;
}

// Cells of per-thread scratch: the transport step's (first, 8-byte
// aligned), the counts, the labels in stratum order (when the strata are
// not already in order), and B's draw.
inline int64_t strata_scratch_cells(const StrataShape& s) {
    int64_t extras = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) extras += s.stratum_size[i] % s.k;
    return strata_transport_cells(s) + int64_t{s.n_strata} * s.k + (s.order ? s.n : 0) +
           extras_scratch_cells(s.k, extras);
}
inline size_t strata_scratch_bytes(const StrataShape& s) {
    return static_cast<size_t>(strata_scratch_cells(s)) * sizeof(int32_t);
}

namespace strata_detail {

// A uniform arrangement of labels 1..k with counts row[0 .. k - 1] over
// seg[0 .. m - 1]: the transport step where transport (its scratch) is
// given, else laid out and shuffled.
template <class Source>
bool arrange(int32_t* seg, int64_t m, int32_t k, const int32_t* row, void* transport, Source& src,
             PollBudget& budget) {
    if (transport && m >= kStrataTransportFrom) {
        TransportScratch w(transport, m, k, transport_move_budget(m, k));
        if (!transport_fill(seg, m, k, w, src, budget)) return false;
        for (int32_t j = 0; j < k; ++j) w.sizes[j + 1] = row[j];
        TransportMoves how = TransportMoves::scan;
        if (!transport_moves(m, k, w, src, budget, &how)) return false;
        if (how != TransportMoves::over_budget) {
            const int64_t d = transport_deficits(k, w);
            if (!budget.spend(src, d) || !uniform_detail::shuffle(w.deficits, d, src, budget))
                return false;
            return how == TransportMoves::draw_positions
                       ? transport_draw_positions(seg, m, k, d, w, src, budget)
                       : transport_pick(k, w, src, budget) &&
                             transport_scan(seg, m, k, w, src, budget);
        }
    }
    int64_t at = 0;
    for (int32_t j = 0; j < k; ++j) {
        std::fill(seg + at, seg + at + row[j], j + 1);
        at += row[j];
    }
    if (!budget.spend(src, m + k)) return false;
    return uniform_detail::shuffle(seg, m, src, budget);
}

}  // namespace strata_detail

template <class Source>
Status strata_partition(int32_t* part, const StrataPlan& plan, Source& src, PollBudget& budget,
                        void* scratch) {
    const StrataShape& s = *plan.shape;
    const int32_t k = s.k;
    const int64_t transport_cells = strata_transport_cells(s);
    void* transport = transport_cells ? scratch : nullptr;
    int32_t* counts = static_cast<int32_t*>(scratch) + transport_cells;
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
        const int32_t m = s.stratum_size[i];
        if (!strata_detail::arrange(laid + at, m, k, counts + int64_t{i} * k, transport, src, budget))
            return Status::stopped;
        at += m;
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
