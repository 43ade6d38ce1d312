// Absence scan: which labels do not occur in the written part of a partition.
#ifndef VARNOKEL_CORE_ABSENCE_SCAN_H
#define VARNOKEL_CORE_ABSENCE_SCAN_H

#include <cstdint>
#include "../varnokel.h"

namespace varnokel {

constexpr char kAbsent = 'Y';
constexpr char kPresent = 'N';

// flags[j - 1] = 'Y' unless label j occurs at positions 0 .. n - m - 1 of
// partition p. Writes no flag when k <= 0. Offsets are 64-bit so that no
// position arithmetic can overflow.
inline void absence_scan(const int32_t* labels, char* flags,
                         const varnokel_params& par, int32_t m, int32_t p) {
    const int32_t n = par.n_items;
    const int32_t k = par.n_clusters;
    if (k <= 0) return;
    for (int32_t j = 0; j < k; ++j) flags[j] = kAbsent;
    const int64_t scanned = int64_t{n} - m;
    if (scanned <= 0) return;
    const int32_t* part = labels + int64_t{p} * n;
    for (int64_t i = 0; i < scanned; ++i) {
        const int32_t v = part[i];
        if (v >= 1 && v <= k) flags[v - 1] = kPresent;
    }
}

}  // namespace varnokel

#endif
