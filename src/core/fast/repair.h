// The size repair under the fast generator, for few clusters. The turns,
// the donors and the number of moves are those of plan.h: the donor
// is the largest cluster at that moment, the lowest label on ties, and
// depends on the counts alone. What differs is how a move picks its item: a
// uniformly random member of the donor, found by drawing positions of the
// partition until one holds the donor's label (rejection), instead of the
// d-th member in item order. Both pick each member with the same
// probability, given everything before, so the repaired partitions have the
// same law; the rejection needs no index of the members, and the donor,
// being the largest cluster, holds at least 1 / k of the labelled items.
#ifndef VARNOKEL_CORE_FAST_REPAIR_H
#define VARNOKEL_CORE_FAST_REPAIR_H

#include <cstdint>
#include <cstring>
#include "core/base/bit_select.h"
#include "core/base/bits.h"
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/count/label_counts.h"
#include "core/repair/donor_index.h"
#include "core/repair/member_lookup.h"
#include "core/repair/plan.h"
#include "core/repair/size_repair.h"

namespace varnokel {

// Clusters at most for the rejection repair: counts live on the stack, and
// a move takes at most about k * n / (labelled items) tries on average.
// Equal to the word presence's limit (core/fast/complete.h checks), so that
// the generator it follows keeps its presence in a register too.
constexpr int32_t kFastRepairMaxLabels = 62;

namespace detail {

// The turns of clusters 1..k on part[0 .. n - 1], whose counts[v] hold the
// items labelled v (v = 1..k) and are kept. A turn that cannot progress (the
// largest cluster is the one being filled, or no item has a label in 1..k)
// ends without a draw (next_move of plan.h). Each try charges the budget.
template <class Source>
Status fast_moves(int32_t* part, int32_t n, int32_t k, int32_t s, int32_t* counts,
                  Source& src, PollBudget& budget) {
    if (!any_below(counts + 1, k, s)) return Status::done;
    int32_t tree[kFastRepairMaxLabels + 2];
    DonorIndex donors(counts + 1, k, tree);
    NeverStop never;
    PollBudget unpolled;  // a tree of at most 64 nodes
    donors.rebuild(never, unpolled);
    Move move;
    for (int32_t j = 1; j <= k; ++j) {
        while (next_move(counts + 1, donors, j - 1, s, move)) {
            int64_t tries = 0;
            part[src.position_of(part, n, move.from + 1, tries)] = j;
            if (!budget.spend(src, tries)) return Status::stopped;
        }
    }
    return Status::done;
}

// The positions of part[0 .. n - 1] (n <= 64) that hold label, as bits:
// 16 at a time by match_mask16, the last 16 ending at n (a block that
// overlaps the one before sets the same bits again).
inline uint64_t positions_of(const int32_t* part, int32_t n, int32_t label) {
    uint64_t bits = 0;
    if (n < 16) {
        for (int32_t i = 0; i < n; ++i) bits |= uint64_t{part[i] == label} << i;
        return bits;
    }
    for (int32_t i = 0; i + 16 <= n; i += 16) bits |= uint64_t{match_mask16(part + i, label)} << i;
    if (n % 16 != 0) bits |= uint64_t{match_mask16(part + n - 16, label)} << (n - 16);
    return bits;
}

// The repair of a generated partition of at most 64 items that needs one
// move: every item holds a label 1..k, n >= k * s (check_generate_params),
// and exactly one cluster holds s - 1 items. Then the largest cluster
// (lowest label on ties), which holds more than s, gives it its d-th
// member, d drawn below its count: the move of plan.h, made with no loop
// over the turns.
template <class Source>
Status only_move(int32_t* part, int32_t n, int32_t k, int32_t s, const int32_t* counts,
                 Source& src, PollBudget& budget) {
    int32_t to = 0;
    for (int32_t c = 1; c <= k; ++c) to = counts[c] < s ? c : to;
    const Donor donor = largest_cluster(counts + 1, k);
    const uint64_t members = positions_of(part, n, donor.label);
    part[select_in_word(members, src.below(donor.count))] = to;
    return budget.spend(src, int64_t{n} + k) ? Status::done : Status::stopped;
}

// counts[0 .. k] = 0; a fixed size below 16 labels, so that the compiler
// writes it with a few vector stores.
inline void clear_counts(int32_t* counts, int32_t k) {
    if (k < 16) {
        std::memset(counts, 0, 16 * sizeof(int32_t));
        return;
    }
    std::memset(counts, 0, (static_cast<size_t>(k) + 1) * sizeof(int32_t));
}

}  // namespace detail

// The repair of given labels under the fast source: fast_moves when k is
// small and at least half of the items hold a label 1..k, so that a try
// finds the donor with probability at least 1 / (2k); else repair, the same
// law through the item index of size_repair.h.
class FastRepairGivenLabels {
public:
    FastRepairGivenLabels(const varnokel_params& par, detail::PartitionRepair* repair)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), repair_(repair) {}

    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) const {
        if (k_ > kFastRepairMaxLabels) return repair_->run(part, src, budget);
        int32_t counts[kFastRepairMaxLabels + 1];
        detail::clear_counts(counts, k_);
        if (!for_chunks(0, n_, 1, src, budget, [&](int64_t i, int64_t j) {
                add_label_counts(part + i, j - i, k_, counts + 1);
            }))
            return Status::stopped;
        int64_t labelled = 0;
        for (int32_t c = 1; c <= k_; ++c) labelled += counts[c];
        if (2 * labelled < n_) return repair_->run(part, src, budget);
        return detail::fast_moves(part, n_, k_, s_, counts, src, budget);
    }

private:
    int32_t n_, k_, s_;
    detail::PartitionRepair* repair_;
};

}  // namespace varnokel

#endif
