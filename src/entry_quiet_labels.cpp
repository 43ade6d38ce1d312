// The most labels a native call on one thread can hold and never reach a
// poll (kQuietLabels), for the R side to read once when the package loads.
#define R_NO_REMAP
#include <Rinternals.h>

#include "core/base/draw_source.h"
#include "varnokel.h"

extern "C" SEXP quiet_labels(void) {
    return Rf_ScalarInteger(static_cast<int>(varnokel::kQuietLabels));
}
