#include "r_interrupt.h"

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace varnokel {

static void check_interrupt(void*) { R_CheckUserInterrupt(); }

bool r_interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

void r_stop_interrupted() { Rf_error("computation interrupted"); }

}  // namespace varnokel
