// The second that rand() is seeded from, for callers (the tests) that must
// know whether two calls read the same one.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "seed_clock.h"

// The clock's whole seconds now, as a double.
extern "C" SEXP seed_clock_second_native() {
    return Rf_ScalarReal(static_cast<double>(varnokel::seed_clock_second()));
}
