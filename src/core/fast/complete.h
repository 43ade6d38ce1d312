// Method complete under the fast source, then the size repair: the
// generator (core/complete/generator.h) and the fast repair's moves
// (core/fast/repair.h) composed, the generator's fills counting the labels
// so that the repair needs no count of its own.
#ifndef VARNOKEL_CORE_FAST_COMPLETE_H
#define VARNOKEL_CORE_FAST_COMPLETE_H

#include <cstdint>
#include <optional>
#include "core/base/draw_source.h"
#include "core/base/params.h"
#include "core/base/status.h"
#include "core/complete/generator.h"
#include "core/complete/label_presence.h"
#include "core/fast/rank_repair.h"
#include "core/fast/repair.h"
#include "core/repair/size_repair.h"

namespace varnokel {

static_assert(kFastRepairMaxLabels == WordPresence::kMaxLabels,
              "the rejection repair follows a generator whose presence fits a word");

namespace detail {

// The labels 1..k with counts[v] > 0, as bits.
inline uint64_t present_labels(const int32_t* counts, int32_t k) {
    uint64_t present = 0;
    for (int32_t c = 1; c <= k; ++c) present |= uint64_t{counts[c] > 0} << c;
    return present;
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
        return present_labels(counts, k);
    }
};

}  // namespace detail

// Method complete under the fast source for 2 <= k <= kFastRepairMaxLabels
// with a repair to run: the generator's draws, with the prefix counted as
// it is drawn, then the turns on those counts: in a short partition one
// move by only_move, kRankMoves moves or more by the rank repair
// (core/fast/rank_repair.h), whose set-up pays for itself from there
// (bench/notes.md); else by fast_moves.
class FastCompleteThenRepair {
public:
    static bool fits(const varnokel_params& par) {
        return par.n_clusters >= 2 && par.n_clusters <= kFastRepairMaxLabels &&
               repair_applies(par);
    }

    // The generator's prefix, n - k + 1 labels.
    static int64_t prefix_of(const varnokel_params& par) {
        return par.n_items >= par.n_clusters ? int64_t{par.n_items} - par.n_clusters + 1 : 0;
    }

    // Neither the generator's draws for k <= kFastRepairMaxLabels nor the
    // repair need scratch.
    explicit FastCompleteThenRepair(const varnokel_params& par)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size),
          prefix_(static_cast<int32_t>(prefix_of(par))) {
        if (detail::RankRepair::fits(par)) ranks_.emplace(par);
    }

    // The generator's prefix, counted as it is drawn, then run_after_prefix.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        int32_t counts[kFastRepairMaxLabels + 1];
        detail::clear_counts(counts, k_);
        if (!for_chunks(0, prefix_, 1, src, budget, [&](int64_t i, int64_t j) {
                src.fill_labels_counted(part + i, j - i, k_, counts);
            }))
            return Status::stopped;
        return run_after_prefix(part, counts, src, budget);
    }

    // The prefix length, n - k + 1 (fast_range_lanes, core/fast/lanes_range.h).
    int32_t lanes_prefix() const { return prefix_; }

    // The rest of a partition whose prefix is written, with counts[1 .. k]
    // its labels' counts (clear_counts for the rest) and src where the
    // prefix left it: the stages and the repair.
    template <class Source>
    Status run_after_prefix(int32_t* part, int32_t* counts, Source& src, PollBudget& budget) {
        WordPresence pres(k_);
        pres.clear(src, budget);
        pres.mark_bits_without_run(detail::present_labels(counts, k_));
        detail::CountingFill<Source> counted{src, counts};
        if (!detail::fill_stages(part, n_, k_, prefix_, pres, counted, budget))
            return Status::stopped;
        if (counted.counted < n_ - prefix_)
            for (int32_t i = prefix_; i < n_; ++i) ++counts[part[i]];
        return repair(part, counts, src, budget);
    }

private:
    // Moves from which the rank repair pays (bench/notes.md).
    static constexpr int32_t kRankMoves = 3;

    template <class Source>
    Status repair(int32_t* part, int32_t* counts, Source& src, PollBudget& budget) {
        // The items missing below min_size, the moves here (there are
        // k * s labels or more, check_generate_params); none: no turn moves.
        int32_t moves = 0;
        for (int32_t c = 1; c <= k_; ++c) moves += counts[c] < s_ ? s_ - counts[c] : 0;
        if (moves == 0) return Status::done;
        if (moves == 1 && n_ <= 64) return detail::only_move(part, n_, k_, s_, counts, src, budget);
        if (ranks_ && moves >= kRankMoves) return ranks_->run(part, counts, src, budget);
        return detail::fast_moves(part, n_, k_, s_, counts, src, budget);
    }

    int32_t n_, k_, s_, prefix_;
    std::optional<detail::RankRepair> ranks_;  // trivially destructible
};

}  // namespace varnokel

#endif
