// Minimum size repair: in every partition, each cluster j = 1..k in turn is
// brought up to min_size by moving random members of whichever cluster is
// largest at that moment (the turn rule, plan.h). One partition is repaired
// by masks.h when it is short with few clusters, else by dense.h, or, when
// that needs less scratch with far more clusters than items, by sparse.h;
// all make the same draws and moves.
#ifndef VARNOKEL_CORE_REPAIR_SIZE_REPAIR_H
#define VARNOKEL_CORE_REPAIR_SIZE_REPAIR_H

#include <cstddef>
#include <cstdint>
#include <variant>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/param_rules.h"
#include "core/repair/dense.h"
#include "core/repair/masks.h"
#include "core/repair/sparse.h"
#include "core/base/status.h"

namespace varnokel {

// True when the repair runs at all for par: a block that is not idle, that
// the repair's rules accept, with at least one item.
inline bool repair_applies(const varnokel_params& par) {
    return !repair_is_idle(par) && check_repair_params(par) == ParamFault::none &&
           par.n_items > 0;
}

namespace detail {

// The sparse form when it needs fewer cells: O(n_items) instead of
// O(n_clusters).
inline bool repair_is_sparse(const varnokel_params& par) {
    return par.n_clusters > par.n_items &&
           SparseRepair::cells(par.n_items) < DenseRepair::cells(par);
}

}  // namespace detail

// Scratch bytes that repair_min_size needs for par: about n_clusters +
// n_items / 5 cells at most, and O(n_items) when n_clusters is far larger.
inline size_t repair_scratch_bytes(const varnokel_params& par) {
    if (!repair_applies(par)) return 0;
    const size_t count = detail::MaskRepair::fits(par)  ? detail::MaskRepair::cells(par)
                         : detail::repair_is_sparse(par) ? detail::SparseRepair::cells(par.n_items)
                                                         : detail::DenseRepair::cells(par);
    return count * sizeof(int32_t);
}

namespace detail {

// The repair of one partition after another, with the scratch laid out once
// (repair_scratch_bytes) for a block where repair_applies; one per thread,
// each with scratch, source and budget of its own.
class PartitionRepair {
public:
    PartitionRepair(const varnokel_params& par, void* scratch)
        : form_(make(par, static_cast<int32_t*>(scratch))) {}

    // Repairs part[0 .. n_items - 1]; stopped, with part partly repaired,
    // when the source asks to stop.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        if (MaskRepair* masks = std::get_if<MaskRepair>(&form_))
            return masks->run(part, src, budget);
        if (DenseRepair* dense = std::get_if<DenseRepair>(&form_))
            return dense->run(part, src, budget);
        return std::get_if<SparseRepair>(&form_)->run(part, src, budget);
    }

private:
    using Form = std::variant<MaskRepair, DenseRepair, SparseRepair>;  // trivially destructible
    static Form make(const varnokel_params& par, int32_t* scratch) {
        if (MaskRepair::fits(par)) return Form(std::in_place_type<MaskRepair>, par, scratch);
        if (repair_is_sparse(par)) return Form(std::in_place_type<SparseRepair>, par, scratch);
        return Form(std::in_place_type<DenseRepair>, par, scratch);
    }
    Form form_;
};

}  // namespace detail

// Repairs labels in place. Values outside 1..k count for no cluster and are
// never moved. A turn that cannot progress (the largest cluster is the one
// being filled, or no item has a label in 1..k) ends without a draw. Done at
// once when the block is idle; refused, with nothing changed or drawn, when
// it breaks the repair's rules; stopped when the source asks to stop.
template <class Source>
Status repair_min_size(int32_t* labels, const varnokel_params& par, Source& src,
                       void* scratch) {
    if (repair_is_idle(par)) return Status::done;
    if (check_repair_params(par) != ParamFault::none) return Status::refused;
    if (par.n_items == 0) return Status::done;
    detail::PartitionRepair repair(par, scratch);
    PollBudget budget;
    return each_partition(labels, par.n_items, par.n_partitions, src, budget,
                          [&](int32_t* part, Source& s, PollBudget& b) { return repair.run(part, s, b); });
}

}  // namespace varnokel

#endif
