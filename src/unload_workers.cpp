// When R unloads the package's shared library (library.dynam.unload, a
// reload in development), the parked workers of the fast generator are
// joined first: no thread may be left running in code about to be unmapped.
#define R_NO_REMAP
#include <R_ext/Rdynload.h>

#include "core/threads/pool.h"

extern "C" void R_unload_varnokel(DllInfo*) { varnokel::shut_down_worker_pool(); }
