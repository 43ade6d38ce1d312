// The absence scan as R's .C finds it.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/plain/absence_scan.h"
#include "r_interrupt.h"

// Writes k absence flags for partition p, scanning its first n - m positions;
// Ctrl-C or a time limit stops it, with the flags partly written.
extern "C" void f_in_random_cluster(const int32_t* labels, char* flags,
                                    const varnokel_params* block, int32_t m, int32_t p) {
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    varnokel::finish_core_call(varnokel::absence_scan(labels, flags, *block, m, p, poll, budget),
                               token);
    UNPROTECT(1);
}
