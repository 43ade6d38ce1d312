// rand() as a draw source whose polls notice Ctrl-C and time limits, for the
// entry points that R calls.
#ifndef VARNOKEL_INTERRUPTIBLE_C_RAND_H
#define VARNOKEL_INTERRUPTIBLE_C_RAND_H

#include <cstdint>
#include "c_rand_source.h"
#include "r_interrupt.h"

namespace varnokel {

struct InterruptibleCRand : InterruptPoll {
    int32_t below(int32_t m) { return CRandSource().below(m); }
};

}  // namespace varnokel

#endif
