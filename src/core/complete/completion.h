// Completion stages over incrementally kept presence (label_presence.h).
//
// Stage m (m open positions, k labels) tests candidate tuples whose j-th
// coordinate ranges over j .. k - m + j. Coordinates are independent, so a
// tuple passes iff every such window of width k - m + 1 holds an absent
// label, i.e. iff no run of present labels is that long; and the first
// passing tuple's coordinate j is the smallest absent label >= j.
#ifndef VARNOKEL_CORE_COMPLETE_COMPLETION_H
#define VARNOKEL_CORE_COMPLETE_COMPLETION_H

#include <cstdint>
#include "core/complete/label_presence.h"

namespace varnokel {

// Completion stage m: returns the label for position n - m and makes the
// draw that the stage makes (none when m == 1 and a tuple passes).
template <class Presence, class Source>
inline int32_t completion_label(const Presence& pres, int32_t k, int32_t m, Source& src) {
    const int32_t width = k - m + 1;
    if (pres.longest_present_run() < width) {
        const int32_t entry = m >= 2 ? src.below(m) : 0;
        return pres.next_absent(entry + 1);
    }
    return src.below(k) + 1;
}

}  // namespace varnokel

#endif
