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
#include <optional>
#include "core/base/bits.h"
#include "core/base/params.h"
#include "core/repair/donor_index.h"
#include "core/repair/plan.h"
#include "core/base/draw_source.h"
#include "core/complete/generator.h"
#include "core/count/label_counts.h"
#include "core/repair/size_repair.h"
#include "core/base/status.h"

namespace varnokel {

// Clusters at most for the rejection repair: counts live on the stack, and
// a move takes at most about k * n / (labelled items) tries on average.
// Equal to the word presence's limit, so that the generator it follows
// keeps its presence in a register too.
constexpr int32_t kFastRepairMaxLabels = WordPresence::kMaxLabels;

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

// counts[0 .. k] = 0; a fixed size below 16 labels, so that the compiler
// writes it with a few vector stores.
inline void clear_counts(int32_t* counts, int32_t k) {
    if (k < 16) {
        std::memset(counts, 0, 16 * sizeof(int32_t));
        return;
    }
    std::memset(counts, 0, (static_cast<size_t>(k) + 1) * sizeof(int32_t));
}

// A source whose fills also count the labels they write (counts[v] for
// label v <= kFastRepairMaxLabels), and how many; the counts give the
// present labels without a scan.
template <class Source>
struct CountingFill {
    Source& src;
    int32_t* counts;
    int64_t counted = 0;
    int32_t below(int32_t m) { return src.below(m); }
    bool keep_going() { return src.keep_going(); }
    void fill_labels(int32_t* out, int64_t count, int32_t k) {
        src.fill_labels_counted(out, count, k, counts);
        counted += count;
    }
    uint64_t fill_labels_present(int32_t* out, int64_t count, int32_t k) {
        fill_labels(out, count, k);
        uint64_t present = 0;
        for (int32_t c = 1; c <= k; ++c) present |= uint64_t{counts[c] > 0} << c;
        return present;
    }
};

}  // namespace detail

// Method complete under the fast source for 2 <= k <= kFastRepairMaxLabels
// with a repair to run: the generator's draws, with the prefix counted as
// it is drawn, then the turns: by fast_moves, or, for short partitions that
// need a few moves or more, by the mask repair (repair_masks.h) on those
// counts, whose moves cost a few nanoseconds each after a set-up that
// costs about as much as two rejection moves.
class FastCompleteRepaired {
public:
    static bool fits(const varnokel_params& par) {
        return par.n_clusters >= 2 && par.n_clusters <= kFastRepairMaxLabels &&
               repair_applies(par);
    }

    // gen_scratch: generate_scratch_bytes(par); repair_scratch:
    // repair_scratch_bytes(par).
    FastCompleteRepaired(const varnokel_params& par, void* gen_scratch, void* repair_scratch)
        : gen_(par, gen_scratch), n_(par.n_items), k_(par.n_clusters), s_(par.min_size),
          prefix_(n_ >= k_ ? n_ - k_ + 1 : 0) {
        if (detail::MaskRepair::fits(par))
            masks_.emplace(par, static_cast<int32_t*>(repair_scratch));
    }

    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        int32_t counts[kFastRepairMaxLabels + 1];
        detail::clear_counts(counts, k_);
        detail::CountingFill<Source> counted{src, counts};
        const Status status = gen_.run(part, counted, budget);
        if (status != Status::done) return status;
        // The generator fills the prefix, and the stages too when every
        // label occurs in the prefix; else the stages draw one label at a
        // time, uncounted.
        if (counted.counted < n_)
            for (int32_t i = prefix_; i < n_; ++i) ++counts[part[i]];
        if (masks_) {
            int32_t moves = 0;
            for (int32_t c = 1; c <= k_; ++c) moves += counts[c] < s_ ? s_ - counts[c] : 0;
            if (moves >= kMaskMoves) return masks_->run_counted(part, counts, src, budget);
        }
        return detail::fast_moves(part, n_, k_, s_, counts, src, budget);
    }

private:
    // Moves from which the mask repair pays (measured on (100, 10, 1e4, 10)
    // and (20, 5, 5e4, 2)).
    static constexpr int32_t kMaskMoves = 3;

    PartitionGenerator gen_;
    int32_t n_, k_, s_, prefix_;
    std::optional<detail::MaskRepair> masks_;  // trivially destructible
};

// The repair alone under the fast source: fast_moves when k is small and
// at least half of the items hold a label 1..k, so that a try finds the
// donor with probability at least 1 / (2k); else repair, the same law
// through the item index of size_repair.h.
class FastRepairOnly {
public:
    FastRepairOnly(const varnokel_params& par, detail::PartitionRepair* repair)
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
