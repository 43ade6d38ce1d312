// The size repair of one partition with far more clusters than items, in
// O(n_items) scratch: the moves of plan.h, over slots, carried out in
// batches (move_batches.h), with the draws and labels of the dense form.
//
// With k > n most clusters are empty; each still gets its turn, in label
// order, and takes items from the largest cluster. Only the clusters that
// hold items at a moment are kept, each in a slot (count, label), at most
// one slot per labelled item plus one for the cluster whose turn it is. The
// labels that occur at the start are sorted once, so that turn j finds its
// cluster's slot by walking that sorted list alongside j. A slot is freed
// when its count drops to 0 and reused by a later turn; the donor tree
// breaks ties between slots by their labels. Each item knows its slot,
// which the moves keep, so that a walk finds the givers' members.
#ifndef VARNOKEL_CORE_REPAIR_SPARSE_H
#define VARNOKEL_CORE_REPAIR_SPARSE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "core/base/params.h"
#include "core/repair/donor_index.h"
#include "core/base/draw_source.h"
#include "core/count/label_counts.h"
#include "core/repair/move_batches.h"
#include "core/repair/plan.h"
#include "core/base/status.h"

namespace varnokel {
namespace detail {

class SparseRepair {
public:
    // Labels (1 .. 2^31 - 1) are sorted 8 bits at a time, in four passes.
    static constexpr int32_t kDigitBits = 8;
    static constexpr int32_t kBuckets = 1 << kDigitBits;

    // int32 cells of scratch for partitions of n items.
    static size_t cells(int32_t n) {
        const size_t items = static_cast<size_t>(n), slots = items + 1;
        return 2 * items + kBuckets + 3 * slots + DonorIndex::nodes_by_label(n + 1) +
               BatchedMoves::cells(n, int64_t{n} + 1);
    }

    SparseRepair(const varnokel_params& par, int32_t* scratch)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), sorted_(scratch),
          spare_(sorted_ + n_), buckets_(spare_ + n_), counts_(buckets_ + kBuckets),
          labels_(counts_ + n_ + 1), free_(labels_ + n_ + 1),
          donors_(counts_, n_ + 1, free_ + n_ + 1, labels_),
          moves_(free_ + n_ + 1 + DonorIndex::nodes_by_label(n_ + 1), n_, int64_t{n_} + 1) {}

    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        int64_t labelled = 0;
        if (!for_chunks(0, n_, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i)
                    if (is_label(part[i], k_)) sorted_[labelled++] = part[i];
            }))
            return Status::stopped;
        // No labelled item: every turn ends at once, without a draw.
        if (labelled == 0) return Status::done;
        if (!sort(labelled, src, budget)) return Status::stopped;

        // Slots 0 .. first - 1 hold the distinct labels in increasing order,
        // which also stay in sorted_[0 .. first - 1] for the turns; the
        // other slots are free.
        int64_t first = 0;
        if (!for_chunks(0, labelled, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i) {
                    if (i == 0 || sorted_[i] != sorted_[i - 1]) {
                        labels_[first] = sorted_[i];
                        sorted_[first] = sorted_[i];  // the distinct labels, kept
                        counts_[first++] = 0;
                    }
                    ++counts_[first - 1];
                }
            }))
            return Status::stopped;
        int64_t free_count = 0;
        if (!for_chunks(first, int64_t{n_} + 1, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i) {
                    counts_[i] = 0;
                    labels_[i] = 0;
                    free_[free_count++] = static_cast<int32_t>(i);
                }
            }))
            return Status::stopped;
        // After the sort, spare_ holds the slot of each item (-1: no cluster).
        if (!for_chunks(0, n_, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i)
                    spare_[i] = is_label(part[i], k_) ? slot_of(part[i], first) : -1;
            }))
            return Status::stopped;
        if (!donors_.rebuild(src, budget) || !moves_.prepare(src, budget))
            return Status::stopped;
        const Status status = turns(part, first, free_count, src, budget);
        if (status != Status::done) moves_.abandon();
        return status;
    }

private:
    // The items of a partition as slots, which the moves keep.
    struct Items {
        int32_t* part;
        int32_t* slots;
        const int32_t* labels;
        int32_t entry(int64_t i) const { return slots[i]; }
        const int32_t* keys() const { return slots; }
        int32_t key(int32_t e) const { return e; }
        void relabel(int64_t i, int32_t to) {
            part[i] = labels[to];
            slots[i] = to;
        }
    };

    // The slot of label v, one of the first distinct labels.
    int32_t slot_of(int32_t v, int64_t first) const {
        return static_cast<int32_t>(std::lower_bound(sorted_, sorted_ + first, v) - sorted_);
    }

    template <class Source>
    Status turns(int32_t* part, int64_t first, int64_t free_count, Source& src,
                 PollBudget& budget) {
        Items items{part, spare_, labels_};
        int64_t next = 0;  // slots 0 .. first - 1 whose turn has not come
        for (int64_t turn = 1; turn <= k_; ++turn) {
            const int32_t j = static_cast<int32_t>(turn);
            if (!budget.spend(src, 1)) return Status::stopped;
            int32_t slot = -1;
            if (next < first && sorted_[next] == j) {
                // Slot next started as j's; it still is unless j was drained,
                // and the slot freed and perhaps reused.
                if (labels_[next] == j && counts_[next] > 0) slot = static_cast<int32_t>(next);
                ++next;
            }
            if (slot >= 0 && counts_[slot] >= s_) continue;
            if (slot < 0) {
                slot = free_[--free_count];
                labels_[slot] = j;
                donors_.changed(slot);
            }
            Move move;
            while (next_move(counts_, donors_, slot, s_, move)) {
                const int32_t d = src.below(move.modulus);
                if (!moves_.carry(move, d, items, n_, src, budget)) return Status::stopped;
                if (counts_[move.from] == 0) free_[free_count++] = move.from;
            }
            if (counts_[slot] == 0) free_[free_count++] = slot;
        }
        return moves_.finish(items, n_, src, budget) ? Status::done : Status::stopped;
    }

    // Sorts sorted_[0 .. len - 1] (labels 1 .. 2^31 - 1), least significant
    // digit first: each pass counts the digits, turns the counts into
    // starts and moves the labels there in order, so ties keep their order
    // and four passes sort all 32 bits of the word.
    template <class Source>
    bool sort(int64_t len, Source& src, PollBudget& budget) {
        for (int32_t shift = 0; shift < 32; shift += kDigitBits) {
            for (int32_t b = 0; b < kBuckets; ++b) buckets_[b] = 0;
            auto digit = [&](int32_t v) {
                return (static_cast<uint32_t>(v) >> shift) & (kBuckets - 1);
            };
            if (!for_chunks(0, len, 1, src, budget, [&](int64_t i, int64_t j) {
                    for (; i < j; ++i) ++buckets_[digit(sorted_[i])];
                }))
                return false;
            int32_t start = 0;
            for (int32_t b = 0; b < kBuckets; ++b) {
                const int32_t count = buckets_[b];
                buckets_[b] = start;
                start += count;
            }
            if (!for_chunks(0, len, 1, src, budget, [&](int64_t i, int64_t j) {
                    for (; i < j; ++i) spare_[buckets_[digit(sorted_[i])]++] = sorted_[i];
                }))
                return false;
            int32_t* t = sorted_;
            sorted_ = spare_;
            spare_ = t;
        }
        return true;
    }

    int32_t n_, k_, s_;
    int32_t* sorted_;   // n cells: the labelled values, then sorted
    int32_t* spare_;    // n cells: the other half of each sorting pass, then the slot of each item
    int32_t* buckets_;  // kBuckets cells
    int32_t* counts_;   // n + 1 slots: the count of each slot's cluster
    int32_t* labels_;   // n + 1 slots: the cluster of each slot
    int32_t* free_;     // n + 1 cells: a stack of free slots
    DonorIndex donors_;
    BatchedMoves moves_;
};

}  // namespace detail
}  // namespace varnokel

#endif
