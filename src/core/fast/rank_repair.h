// The size repair of a short partition that the fast generator drew (at
// most 256 items, at most 64 clusters, at least k * min_size items, every
// one labelled): the moves of LevelPlan (core/repair/plan.h), each giving a
// uniformly random member of its donor, as in every form. The member is not
// the d-th in position order, though: a donor's gifts are a partial
// Fisher-Yates shuffle of its members' ranks (their order of position
// before the repair), whose draw at each move is below the donor's count at
// that moment. Every member the donor still holds is equally likely at each
// move, so the law is the repair's; the draws are not the mask repair's,
// which only the fast generator is free to change. A donor never receives
// (LevelPlan), so its mask of positions stays as built and no move waits
// for the one before.
#ifndef VARNOKEL_CORE_FAST_RANK_REPAIR_H
#define VARNOKEL_CORE_FAST_RANK_REPAIR_H

#include <cstdint>
#include <cstring>
#include "core/base/bit_select.h"
#include "core/base/bits.h"
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/repair/masks.h"
#include "core/repair/plan.h"

namespace varnokel {
namespace detail {

class RankRepair {
public:
    static constexpr int32_t kMaxItems = MaskRepair::kMaxItems;
    static constexpr int32_t kMaxClusters = MaskRepair::kMaxClusters;
    static constexpr int32_t kMaxWords = MaskRepair::kMaxWords;

    // The shapes it serves; the items of a generated partition then number
    // at least k * min_size, as LevelPlan needs.
    static bool fits(const varnokel_params& par) {
        return MaskRepair::fits(par) &&
               int64_t{par.n_items} >= int64_t{par.n_clusters} * par.min_size;
    }

    explicit RankRepair(const varnokel_params& par)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size), words_((par.n_items + 63) / 64) {
        // Bytes past n_items stay 0, which is no label.
        for (int32_t i = 0; i < kMaxItems; ++i) bytes_[i] = 0;
        for (int32_t i = 0; i < kMaxItems + kCopy; ++i) identity_[i] = static_cast<uint8_t>(i);
    }

    // part[0 .. n - 1] holds labels 1..k only, counts[c] the items of
    // cluster c (c = 1..k). Makes every turn's moves.
    template <class Source>
    Status run(int32_t* part, const int32_t* counts, Source& src, PollBudget& budget) {
        Plan plan;
        const int32_t moves =
            LevelPlan::plan(counts + 1, k_, s_, plan.from, plan.modulus, plan.to);
        if (moves <= 0) return Status::done;
        uint64_t donors = 0;
        for (int32_t t = 0; t < moves; ++t) donors |= bit(plan.from[t] - 1);
        // Each donor's ranks 0 .. count - 1, one after the other.
        int32_t pooled = 0;
        for (uint64_t left = donors; left != 0; left &= left - 1) {
            const int32_t c = lowest_bit(left) + 1;
            first_rank_[c] = pooled;
            for (int32_t o = 0; o < counts[c]; o += kCopy)
                std::memcpy(ranks_ + pooled + o, identity_ + o, kCopy);
            pooled += counts[c];
        }
        for (int32_t t = 0; t < moves; ++t) {
            const int32_t c = plan.from[t], m = plan.modulus[t];
            uint8_t* ranks = ranks_ + first_rank_[c];
            const int32_t given = counts[c] - m;
            const int32_t pick = given + src.below(m);
            plan.rank[t] = ranks[pick];
            ranks[pick] = ranks[given];
        }
        pack_label_bytes(part, n_, k_, bytes_);
#if defined(VARNOKEL_HARD_BITS)
        if (hard_bits_) place_hard(part, plan, moves, donors);
        else
#endif
            place<PortableBitOps>(part, plan, moves, donors);
        return budget.spend(src, int64_t{moves} + n_ + k_) ? Status::done : Status::stopped;
    }

private:
    static constexpr int32_t kCopy = 16;  // bytes per copy of the ranks

    // LevelPlan's moves with its slack, and the rank each move gives.
    struct Plan {
        int32_t modulus[kMaxItems + 1];
        uint8_t from[kMaxItems + 1], to[kMaxItems + LevelPlan::kToSlack], rank[kMaxItems];
    };

    // The donors' masks and the members before each word, then every
    // move's item relabelled.
    template <class Bits>
    void place(int32_t* part, const Plan& plan, int32_t moves, uint64_t donors) {
        for (uint64_t left = donors; left != 0; left &= left - 1) {
            const int32_t c = lowest_bit(left) + 1;
            uint64_t* mask = masks_ + (c - 1) * kMaxWords;
            int32_t* before = before_ + (c - 1) * kMaxWords;
            label_mask(bytes_, words_, c, mask);
            before[0] = 0;
            for (int32_t w = 1; w < kMaxWords; ++w)
                before[w] = w < words_ ? before[w - 1] + Bits::count(mask[w - 1]) : kMaxItems;
        }
        for (int32_t t = 0; t < moves; ++t) {
            const int32_t c = plan.from[t], r = plan.rank[t];
            const int32_t* before = before_ + (c - 1) * kMaxWords;
            const int32_t w = (r >= before[1]) + (r >= before[2]) + (r >= before[3]);
            const int32_t at = Bits::select(masks_[(c - 1) * kMaxWords + w], r - before[w]);
            part[64 * w + at] = plan.to[t];
        }
    }

#if defined(VARNOKEL_HARD_BITS)
    // Compiled for popcnt and pdep, with everything it calls inlined.
    VARNOKEL_HARD_BITS_TARGET __attribute__((flatten)) void place_hard(int32_t* part,
                                                                      const Plan& plan,
                                                                      int32_t moves,
                                                                      uint64_t donors) {
        place<PopcntPdepBitOps>(part, plan, moves, donors);
    }
#endif

    int32_t n_, k_, s_, words_;
    bool hard_bits_ = hard_bits_fast();
    int32_t first_rank_[kMaxClusters + 1];
    int32_t before_[kMaxClusters * kMaxWords];
    uint64_t masks_[kMaxClusters * kMaxWords];
    uint8_t ranks_[kMaxItems + kCopy];
    uint8_t identity_[kMaxItems + kCopy];
    alignas(16) uint8_t bytes_[kMaxItems];
};

}  // namespace detail
}  // namespace varnokel

#endif
