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

namespace varnokel {

// True when the repair has work to do at all for par: at least one item and
// partition, at least one cluster, a positive min_size, and a label vector
// that 32-bit positions can address.
inline bool repair_applies(const varnokel_params& par) {
    return par.n_partitions > 0 && par.n_clusters > 0 && par.min_size > 0 &&
           par.n_items > 0 && int64_t{par.n_items} * par.n_partitions <= kMaxLabels;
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

// Repairs labels in place. Values outside 1..k count for no cluster and are
// never moved. A turn that cannot progress (the largest cluster is the one
// being filled, or no item has a label in 1..k) ends without a draw. Returns
// false when the source asks to stop.
//
// Counts are made once per partition and kept up to date per move; a
// partition whose clusters all reach min_size is left at once.
template <class Source>
bool repair_min_size(int32_t* labels, const varnokel_params& par, Source& src,
                     void* scratch) {
    if (!repair_applies(par)) return true;
    const int32_t n = par.n_items, k = par.n_clusters, s = par.min_size;
    const detail::RepairLayout layout(par);
    int32_t* counts = static_cast<int32_t*>(scratch);
    DonorIndex donors(counts, k, counts + layout.counts);
    const bool use_blocks = layout.blocks > 0;
    MemberBlocks blocks(counts + layout.counts + layout.tree, n, k);
    PollBudget budget;

    for (int64_t p = 0; p < par.n_partitions; ++p) {
        int32_t* part = labels + p * n;
        if (use_blocks) {
            blocks.count(part, counts);
        } else {
            for (int32_t c = 0; c < k; ++c) counts[c] = 0;
            add_label_counts(part, n, k, counts);
        }
        // Counting, the check and the turns cost O(n + k), moves or not.
        if (!budget.spend(src, int64_t{n} + k)) return false;
        if (!detail::any_below(counts, k, s)) continue;
        donors.rebuild();

        for (int64_t turn = 1; turn <= k; ++turn) {  // 64-bit: k may be INT32_MAX
            const int32_t j = static_cast<int32_t>(turn);
            while (counts[j - 1] < s) {
                const Donor donor = donors.largest();
                if (donor.count == 0 || donor.label == j) break;
                const int32_t d = src.below(donor.count);
                int64_t work = 0, pos;
                if (use_blocks) {
                    pos = blocks.find(part, donor.label, d, work);
                    blocks.moved(pos, donor.label, j);
                } else {
                    pos = nth_member(part, 0, n, donor.label, d);
                    work = pos + 1;
                }
                part[pos] = j;
                --counts[donor.label - 1];
                ++counts[j - 1];
                donors.changed(donor.label - 1);
                donors.changed(j - 1);
                if (!budget.spend(src, work + k)) return false;
            }
        }
    }
    return true;
}

}  // namespace varnokel

#endif
