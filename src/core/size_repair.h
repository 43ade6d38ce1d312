// Minimum size repair: in every partition, each cluster j = 1..k in turn is
// brought up to min_size by moving random members of whichever cluster is
// largest at that moment.
#ifndef VARNOKEL_CORE_SIZE_REPAIR_H
#define VARNOKEL_CORE_SIZE_REPAIR_H

#include <cstddef>
#include <cstdint>
#include "../varnokel.h"
#include "donor_index.h"
#include "draw_source.h"
#include "member_lookup.h"
#include "param_rules.h"
#include "status.h"

namespace varnokel {

// True when the repair runs at all for par: a block that is not idle, that
// the repair's rules accept, with at least one item.
inline bool repair_applies(const varnokel_params& par) {
    return !repair_is_idle(par) && check_repair_params(par) == ParamFault::none &&
           par.n_items > 0;
}

namespace detail {

// Scratch of the repair, all int32 cells: the k cluster counts, the donor
// tree and the block counts of the member lookup.
struct RepairLayout {
    size_t counts, tree, blocks;

    explicit RepairLayout(const varnokel_params& par)
        : counts(static_cast<size_t>(par.n_clusters)),
          tree(DonorIndex::nodes(par.n_clusters)),
          blocks(MemberBlocks::cells(par.n_items, par.n_clusters)) {}

    size_t cells() const { return counts + tree + blocks; }
};

// Reads every count rather than stopping early: the answer is random, and a
// fixed loop predicts well.
inline bool any_below(const int32_t* counts, int32_t k, int32_t s) {
    bool below = false;
    for (int32_t c = 0; c < k; ++c) below |= counts[c] < s;
    return below;
}

}  // namespace detail

// Scratch bytes that repair_min_size needs for par: O(n_items + n_clusters).
inline size_t repair_scratch_bytes(const varnokel_params& par) {
    if (!repair_applies(par)) return 0;
    return detail::RepairLayout(par).cells() * sizeof(int32_t);
}

namespace detail {

// The repair of one partition after another, with the scratch laid out once
// (repair_scratch_bytes) for a block where repair_applies; one per thread,
// each with scratch, source and budget of its own.
class PartitionRepair {
public:
    PartitionRepair(const varnokel_params& par, void* scratch)
        : PartitionRepair(par, RepairLayout(par), static_cast<int32_t*>(scratch)) {}

    // Counts part once, leaves it at once when every cluster reaches
    // min_size, else moves items turn by turn with counts kept per move.
    // Every loop charges budget as it goes, so a poll comes at least every
    // kPollEvery units of work.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        bool going = for_chunks(0, k_, 1, src, budget, [&](int64_t i, int64_t j) {
            for (; i < j; ++i) counts_[i] = 0;
        });
        if (going && use_blocks_) {
            going = blocks_.count(part, counts_, src, budget);
        } else if (going) {
            going = for_chunks(0, n_, 1, src, budget, [&](int64_t i, int64_t j) {
                add_label_counts(part + i, j - i, k_, counts_);
            });
        }
        bool below = false;
        going = going && for_chunks(0, k_, 1, src, budget, [&](int64_t i, int64_t j) {
                    below |= any_below(counts_ + i, static_cast<int32_t>(j - i), s_);
                });
        if (!going) return Status::stopped;
        if (!below) return Status::done;
        if (!donors_.rebuild(src, budget)) return Status::stopped;

        for (int64_t turn = 1; turn <= k_; ++turn) {  // 64-bit: k may be INT32_MAX
            const int32_t j = static_cast<int32_t>(turn);
            if (!budget.spend(src, 1)) return Status::stopped;
            while (counts_[j - 1] < s_) {
                const Donor donor = donors_.largest();
                if (donor.count == 0 || donor.label == j) break;
                const int32_t d = src.below(donor.count);
                int64_t work = k_, pos;
                if (use_blocks_) {
                    pos = blocks_.find(part, donor.label, d, work);
                    blocks_.moved(pos, donor.label, j);
                } else {
                    pos = nth_member(part, 0, n_, donor.label, d);
                    work += pos + 1;
                }
                part[pos] = j;
                --counts_[donor.label - 1];
                ++counts_[j - 1];
                donors_.changed(donor.label - 1);
                donors_.changed(j - 1);
                if (!budget.spend(src, work)) return Status::stopped;
            }
        }
        return Status::done;
    }

private:
    PartitionRepair(const varnokel_params& par, const RepairLayout& layout, int32_t* cells)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), counts_(cells),
          donors_(cells, k_, cells + layout.counts), use_blocks_(layout.blocks > 0),
          blocks_(cells + layout.counts + layout.tree, n_, k_) {}

    int32_t n_, k_, s_;
    int32_t* counts_;
    DonorIndex donors_;
    bool use_blocks_;
    MemberBlocks blocks_;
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
    for (int64_t p = 0; p < par.n_partitions; ++p) {
        const Status status = repair.run(labels + p * par.n_items, src, budget);
        if (status != Status::done) return status;
    }
    return Status::done;
}

}  // namespace varnokel

#endif
