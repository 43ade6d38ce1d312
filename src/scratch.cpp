/*
 * Chooses where scratch lives: 1024 bytes still use the stack buffer, 1025 go to R_alloc.
 */
#include "scratch.h"

#define R_NO_REMAP
#include <R.h>

namespace varnokel {

void* call_scratch(size_t bytes, void* stack_buf) {
    if (bytes <= kStackScratch) return stack_buf;
    return R_alloc(bytes, 1);
}

}  // namespace varnokel
