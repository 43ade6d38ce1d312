// The size repair of one partition, with one count per cluster: the moves
// of plan.h, each made by finding the d-th member of the giver.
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
#include "core/repair/plan.h"
#include "core/base/status.h"

namespace varnokel {
namespace detail {

// Scratch, all int32 cells: the k cluster counts, the donor tree and the
// block counts of the member lookup.
class DenseRepair {
public:
    // Cells of scratch for par.
    static size_t cells(const varnokel_params& par) {
        return static_cast<size_t>(par.n_clusters) + DonorIndex::nodes(par.n_clusters) +
               MemberBlocks::cells(par.n_items, par.n_clusters);
    }

    DenseRepair(const varnokel_params& par, int32_t* cells)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), counts_(cells),
          donors_(cells, k_, cells + k_), use_blocks_(MemberBlocks::cells(n_, k_) > 0),
          blocks_(cells + k_ + DonorIndex::nodes(k_), n_, k_) {}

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

        Move move;
        for (int64_t turn = 1; turn <= k_; ++turn) {  // 64-bit: k may be INT32_MAX
            const int32_t j = static_cast<int32_t>(turn);
            if (!budget.spend(src, 1)) return Status::stopped;
            while (next_move(counts_, donors_, j - 1, s_, move)) {
                const int32_t from = move.from + 1;
                const int32_t d = src.below(move.modulus);
                int64_t work = k_, pos;
                if (use_blocks_) {
                    pos = blocks_.find(part, from, d, work);
                    blocks_.moved(pos, from, j);
                } else {
                    pos = nth_member(part, 0, n_, from, d);
                    work += pos + 1;
                }
                part[pos] = j;
                if (!budget.spend(src, work)) return Status::stopped;
            }
        }
        return Status::done;
    }

private:
    int32_t n_, k_, s_;
    int32_t* counts_;
    DonorIndex donors_;
    bool use_blocks_;
    MemberBlocks blocks_;
};

}  // namespace detail
}  // namespace varnokel

#endif
