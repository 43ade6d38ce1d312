// Absence scan: which labels do not occur in the written part of a partition.
#ifndef VARNOKEL_CORE_PLAIN_ABSENCE_SCAN_H
#define VARNOKEL_CORE_PLAIN_ABSENCE_SCAN_H

#include <cstdint>
#include "core/base/params.h"
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

// The flag bytes that callers of the scan read (ARCHITECTURE.md, design notes).
constexpr char kAbsent = 'Y';
constexpr char kPresent = 'N';

// flags[j - 1] = 'Y' unless label j occurs at positions 0 .. n - m - 1 of
// partition p. Writes no flag when k <= 0. Offsets are 64-bit so that no
// position arithmetic can overflow. Both loops charge budget and stop, with
// the flags partly written, when src asks to.
template <class Source>
inline Status absence_scan(const int32_t* labels, char* flags, const varnokel_params& block,
                           int32_t m, int32_t p, Source& src, PollBudget& budget) {
    const int32_t n = block.n_items;
    const int32_t k = block.n_clusters;
    if (k <= 0) return Status::done;
    // Setting a flag costs far less than reading a label: 1/8 unit each.
    if (!for_chunks(0, (int64_t{k} + 7) / 8, 1, src, budget, [&](int64_t i, int64_t j) {
            const int64_t last = 8 * j < k ? 8 * j : k;
            for (int64_t f = 8 * i; f < last; ++f) flags[f] = kAbsent;
        }))
        return Status::stopped;
    const int64_t scanned = int64_t{n} - m;
    if (scanned <= 0) return Status::done;
    const int32_t* part = labels + int64_t{p} * n;
    if (!for_chunks(0, scanned, 1, src, budget, [&](int64_t i, int64_t j) {
            for (; i < j; ++i) {
                const int32_t v = part[i];
                if (v >= 1 && v <= k) flags[v - 1] = kPresent;
            }
        }))
        return Status::stopped;
    return Status::done;
}

// The same scan without polls.
inline void absence_scan(const int32_t* labels, char* flags, const varnokel_params& block,
                         int32_t m, int32_t p) {
    NeverStop never;
    PollBudget budget;
    absence_scan(labels, flags, block, m, p, never, budget);
}

}  // namespace varnokel

#endif
