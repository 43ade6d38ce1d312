// Scratch memory for one call: a caller's stack buffer when it fits, else
// R_alloc, which R releases when the call returns or raises an error, so
// nothing leaks on a longjmp.
#ifndef VARNOKEL_SCRATCH_H
#define VARNOKEL_SCRATCH_H

#include <cstddef>

namespace varnokel {

constexpr size_t kStackScratch = 1024;

// Returns stack_buf when bytes <= kStackScratch, else R_alloc'd memory
// (an R error if that fails).
void* call_scratch(size_t bytes, void* stack_buf);

}  // namespace varnokel

#endif
