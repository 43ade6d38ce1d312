// rand() as a draw source whose polls notice Ctrl-C and time limits, for the
// entry points that R calls: the library's draws, and the unbiased ones of
// the uniform method (c_rand_source.h).
#ifndef VARNOKEL_INTERRUPTIBLE_C_RAND_H
#define VARNOKEL_INTERRUPTIBLE_C_RAND_H

#include <cstdint>
#include "c_rand_source.h"
#include "r_interrupt.h"

namespace varnokel {

struct InterruptibleCRand : InterruptPoll {
    int32_t below(int32_t m) { return CRandSource().below(m); }
};

struct InterruptibleCRandUniform : InterruptPoll {
    static constexpr int kUnitBits = CRandUniformSource::kUnitBits;
    int32_t below(int32_t m) { return CRandUniformSource().below(m); }
    double unit() { return CRandUniformSource().unit(); }
};

}  // namespace varnokel

#endif
