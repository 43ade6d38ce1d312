// The size repair of one partition, with one count per cluster: the moves
// of plan.h, each found through the block counts of member_lookup.h with
// few clusters, else carried out in batches (move_batches.h).
#ifndef VARNOKEL_CORE_REPAIR_DENSE_H
#define VARNOKEL_CORE_REPAIR_DENSE_H

#include <cstddef>
#include <cstdint>
#include "core/base/bits.h"
#include "core/base/params.h"
#include "core/repair/donor_index.h"
#include "core/base/draw_source.h"
#include "core/count/label_counts.h"
#include "core/repair/member_lookup.h"
#include "core/repair/move_batches.h"
#include "core/repair/plan.h"
#include "core/base/status.h"

namespace varnokel {
namespace detail {

// Scratch, all int32 cells: the k cluster counts, the donor tree, and the
// block counts or the batches of moves.
class DenseRepair {
public:
    // Cells of scratch for par.
    static size_t cells(const varnokel_params& par) {
        const int32_t n = par.n_items, k = par.n_clusters;
        return static_cast<size_t>(k) + DonorIndex::nodes(k) +
               (MemberBlocks::used(k) ? MemberBlocks::cells(n, k) : BatchedMoves::cells(n, k));
    }

    DenseRepair(const varnokel_params& par, int32_t* scratch)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), counts_(scratch),
          donors_(scratch, k_, scratch + k_), use_blocks_(MemberBlocks::used(k_)),
          blocks_(scratch + k_ + DonorIndex::nodes(k_), n_, k_),
          moves_(scratch + k_ + DonorIndex::nodes(k_), n_, k_) {}

    // Counts part once, leaves it at once when every cluster reaches
    // min_size, else plans the moves turn by turn and carries them out.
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
        if (use_blocks_) return moves_one_by_one(part, src, budget);
        if (!moves_.prepare(src, budget)) return Status::stopped;
        const Status status = moves(part, src, budget);
        if (status != Status::done) moves_.abandon();
        return status;
    }

private:
    // The items of a partition as entries of the counts.
    struct Items {
        int32_t* part;
        int32_t k;
        int32_t entry(int64_t i) const { return is_label(part[i], k) ? part[i] - 1 : -1; }
        const int32_t* keys() const { return part; }
        int32_t key(int32_t e) const { return e + 1; }
        void relabel(int64_t i, int32_t to) { part[i] = to + 1; }
    };

    template <class Source>
    Status moves_one_by_one(int32_t* part, Source& src, PollBudget& budget) {
        Move move;
        for (int32_t j = 1; j <= k_; ++j) {
            if (!budget.spend(src, 1)) return Status::stopped;
            while (next_move(counts_, donors_, j - 1, s_, move)) {
                const int32_t from = move.from + 1;
                int64_t work = k_;
                const int64_t pos = blocks_.find(part, from, src.below(move.modulus), work);
                blocks_.moved(pos, from, j);
                part[pos] = j;
                if (!budget.spend(src, work)) return Status::stopped;
            }
        }
        return Status::done;
    }

    template <class Source>
    Status moves(int32_t* part, Source& src, PollBudget& budget) {
        Items items{part, k_};
        Move move;
        for (int64_t turn = 1; turn <= k_; ++turn) {  // 64-bit: k may be INT32_MAX
            const int32_t j = static_cast<int32_t>(turn);
            if (!budget.spend(src, 1)) return Status::stopped;
            while (next_move(counts_, donors_, j - 1, s_, move)) {
                const int32_t d = src.below(move.modulus);
                if (!moves_.carry(move, d, items, n_, src, budget)) return Status::stopped;
            }
        }
        return moves_.finish(items, n_, src, budget) ? Status::done : Status::stopped;
    }

    int32_t n_, k_, s_;
    int32_t* counts_;
    DonorIndex donors_;
    bool use_blocks_;
    MemberBlocks blocks_;  // with few clusters
    BatchedMoves moves_;   // else; in the same cells
};

}  // namespace detail
}  // namespace varnokel

#endif
