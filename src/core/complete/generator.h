// The partition generator: prefix fill, then completion stages, partition
// after partition. The size repair is a separate pass (size_repair.h).
#ifndef VARNOKEL_CORE_COMPLETE_GENERATOR_H
#define VARNOKEL_CORE_COMPLETE_GENERATOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "core/base/params.h"
#include "core/complete/completion.h"
#include "core/base/draw_source.h"
#include "core/complete/label_presence.h"
#include "core/base/param_rules.h"
#include "core/base/status.h"

namespace varnokel {

// Scratch bytes that generate_partitions needs for block: none when the
// presence of the labels fits in one machine word.
inline size_t generate_scratch_bytes(const varnokel_params& block) {
    if (block.n_partitions <= 0 || block.n_clusters <= WordPresence::kMaxLabels) return 0;
    return LabelPresence::bytes(block.n_clusters);
}

namespace detail {

// Prefix positions [i, end) of one partition: one draw each; each label also
// marked in pres when there is one.
template <class Presence, class Source>
inline void fill_prefix(int32_t* part, int64_t i, int64_t end, int32_t k,
                        Source& src, Presence* pres) {
    if constexpr (has_fill_labels<Source>::value) {
        src.fill_labels(part + i, end - i, k);
        if (pres)
            for (; i < end; ++i) pres->mark_without_run(part[i]);
        return;
    }
    if (pres) {
        for (; i < end; ++i) {
            const int32_t v = src.below(k) + 1;
            part[i] = v;
            pres->mark_without_run(v);
        }
    } else {
        for (; i < end; ++i) part[i] = src.below(k) + 1;
    }
}

// The same for word presence: the present bits gather in a local word, which
// stays in a register across the calls of the source, and join the presence
// once.
template <class Source>
inline void fill_prefix(int32_t* part, int64_t i, int64_t end, int32_t k,
                        Source& src, WordPresence* pres) {
    if constexpr (has_fill_labels_present<Source>::value) {
        const uint64_t present = src.fill_labels_present(part + i, end - i, k);
        if (pres) pres->mark_bits_without_run(present);
        return;
    } else if constexpr (has_fill_labels<Source>::value) {
        src.fill_labels(part + i, end - i, k);
        if (!pres) return;
        // The scan ends once every label has been seen: typically after
        // about k ln k labels.
        const uint64_t all = bit(k + 1) - 2;
        uint64_t present = 0;
        for (; i < end && present != all; ++i) present |= bit(part[i]);
        pres->mark_bits_without_run(present);
        return;
    }
    if (!pres) {
        for (; i < end; ++i) part[i] = src.below(k) + 1;
        return;
    }
    uint64_t present = 0;
    for (; i < end; ++i) {
        const int32_t v = src.below(k) + 1;
        part[i] = v;
        present |= bit(v);
    }
    pres->mark_bits_without_run(present);
}

// The completion stages of one partition, [prefix, n), once the prefix is
// written and pres holds its labels; false when the source asks to stop.
template <class Presence, class Source>
bool fill_stages(int32_t* part, int32_t n, int32_t k, int64_t prefix, Presence& pres,
                 Source& src, PollBudget& budget) {
    if (!pres.recompute_longest_run(src, budget)) return false;
    // Stage m writes position n - m: the stages fill [prefix, n) in order.
    if (pres.all_present()) {
        // Every label occurs: no tuple passes, every stage draws 1..k, as the
        // prefix does (with nothing left to mark).
        return for_chunks(prefix, n, 1, src, budget, [&](int64_t i, int64_t j) {
            fill_prefix(part, i, j, k, src, static_cast<Presence*>(nullptr));
        });
    }
    return for_chunks(prefix, n, 1, src, budget, [&](int64_t i, int64_t j) {
        for (; i < j; ++i) {
            const int32_t v = completion_label(pres, k, static_cast<int32_t>(n - i), src);
            part[i] = v;
            pres.mark_keeping_run(v);
        }
    });
}

// One partition, for one kind of presence (none when k == 1; a bitset lives
// in scratch). The presence is made here, a local that the compiler may
// keep in registers across the draws; handed over by value, it went
// through the stack, whose wide reload waited for the narrow stores that
// built it. Every loop charges budget per label or per word, so a poll
// comes at least every kPollEvery units of work, in the stages too.
template <class Presence, class Source>
Status generate_one(int32_t* part, int32_t n, int32_t k, int64_t prefix,
                    Source& src, PollBudget& budget, void* scratch, bool complete) {
    Presence presence = [&] {
        if constexpr (std::is_same<Presence, WordPresence>::value) return WordPresence(k);
        else return LabelPresence(scratch, k);
    }();
    Presence* pres = complete ? &presence : nullptr;
    if (pres && !pres->clear(src, budget)) return Status::stopped;
    if (!for_chunks(0, prefix, 1, src, budget, [&](int64_t i, int64_t j) {
            fill_prefix(part, i, j, k, src, pres);
        }))
        return Status::stopped;
    if (!pres) return Status::done;
    return fill_stages(part, n, k, prefix, *pres, src, budget) ? Status::done : Status::stopped;
}

}  // namespace detail

// One partition after another for one parameter block that
// check_generate_params accepts. The caller lays out the scratch once
// (generate_scratch_bytes) and may run one generator per thread, each with
// scratch, source and budget of its own.
class PartitionGenerator {
public:
    PartitionGenerator(const varnokel_params& block, void* scratch)
        : n_(block.n_items), k_(block.n_clusters),
          prefix_(n_ >= k_ ? int64_t{n_} - k_ + 1 : 0), scratch_(scratch) {}

    // Writes part[0 .. n_items - 1]: n - k + 1 uniform labels, then k - 1
    // completion stages, so that every label occurs when n >= k. Draws in
    // exactly that order. Stopped, with part partly written, when the
    // source asks to stop.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) const {
        if (k_ <= WordPresence::kMaxLabels)
            return detail::generate_one<WordPresence>(part, n_, k_, prefix_, src, budget,
                                                      scratch_, k_ >= 2);
        return detail::generate_one<LabelPresence>(part, n_, k_, prefix_, src, budget,
                                                   scratch_, true);
    }

private:
    int32_t n_, k_;
    int64_t prefix_;
    void* scratch_;
};

// Fills labels[0 .. n_items * n_partitions - 1], partition after partition
// (PartitionGenerator::run). Refused, with nothing written or drawn, when block
// breaks the generator's rules; stopped, with the vector partly written,
// when the source asks to stop.
template <class Source>
Status generate_partitions(int32_t* labels, const varnokel_params& block, Source& src,
                           void* scratch) {
    if (check_generate_params(block) != ParamFault::none) return Status::refused;
    // n == 0 only with k == 1: nothing to write or draw.
    if (block.n_partitions == 0 || block.n_items == 0) return Status::done;
    const PartitionGenerator gen(block, scratch);
    PollBudget budget;
    return each_partition(labels, block.n_items, block.n_partitions, src, budget,
                          [&](int32_t* part, Source& s, PollBudget& b) { return gen.run(part, s, b); });
}

}  // namespace varnokel

#endif
