// Draw source backed by R's generator: one R_unif_index(m) per draw and
// one unif_rand() per unit(), so
// set.seed(), RNGkind() (sample.kind included) and parallel streams govern
// the result. Callers bracket its use with GetRNGstate/PutRNGstate, and
// give it a continuation token for its interrupt polls.
#ifndef VARNOKEL_R_RNG_SOURCE_H
#define VARNOKEL_R_RNG_SOURCE_H

#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Random.h>

#include "core/base/draw_source.h"
#include "r_interrupt.h"

namespace varnokel {

struct RRngSource : InterruptPoll {
    // R_unif_index spends one unif_rand() per try below 2^15 (sample.kind
    // "Rejection"), so the i.i.d. fill draws labels in groups up to it; the
    // choice of method uniform prices these draws (kUnitsGroupBelow).
    static constexpr int64_t kGroupBelow = kUnitsGroupBelow;
    int32_t below(int32_t m) { return static_cast<int32_t>(R_unif_index(m)); }
    // unif_rand() is in (0, 1) for every kind of generator R offers.
    double unit() { return unif_rand(); }
};

}  // namespace varnokel

#endif
