// Scratch memory for one call: a stack buffer when it fits, else R_alloc,
// which R releases when the call returns or raises an error, so nothing
// leaks on a longjmp.
#ifndef VARNOKEL_SCRATCH_H
#define VARNOKEL_SCRATCH_H

#include <cstddef>

namespace varnokel {

constexpr size_t kStackScratch = 1024;

// Returns stack_buf when bytes <= kStackScratch, else R_alloc'd memory
// (an R error if that fails).
void* call_scratch(size_t bytes, void* stack_buf);

// Up to two pieces of scratch of one call (8-byte aligned), each in its
// own stack buffer when small. Trivially destructible, so an R error may
// unwind over it. Not copyable: the pointers may point into the object.
struct CallScratch {
    alignas(8) unsigned char buf[2][kStackScratch];
    void* piece[2] = {nullptr, nullptr};

    explicit CallScratch(size_t first, size_t second = 0) {
        piece[0] = call_scratch(first, buf[0]);
        piece[1] = call_scratch(second, buf[1]);
    }
    CallScratch(const CallScratch&) = delete;
    CallScratch& operator=(const CallScratch&) = delete;
};

}  // namespace varnokel

#endif
