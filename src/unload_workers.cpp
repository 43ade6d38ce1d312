// When R unloads the package's shared library (library.dynam.unload, a
// namespace unloaded, a reload in development), the fast generator's
// workers are stopped and joined first: no thread may be left running in
// code about to be unmapped. R can unload from a handler that runs inside
// a call of this library (an interrupt or time-limit handler runs within
// the call's poll), whose frames then return into the library's code, so
// the library stays mapped: the loader keeps it (RTLD_NODELETE), as it
// already does for a library with GNU unique symbols.
#define R_NO_REMAP
#include <R_ext/Rdynload.h>

#if defined(__unix__) || defined(__APPLE__)
#include <dlfcn.h>
#endif

#include "core/threads/pool.h"

extern "C" void R_unload_varnokel(DllInfo*) {
    varnokel::shut_down_worker_pool();
#if defined(__unix__) || defined(__APPLE__)
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&R_unload_varnokel), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
