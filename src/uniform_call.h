// Memory of one uniform-method call: the plan's tables and the size vector,
// on the stack when small, else R_alloc'd (so an R error frees them).
// Trivially destructible and not copyable, like GenerateScratch.
#ifndef VARNOKEL_UNIFORM_CALL_H
#define VARNOKEL_UNIFORM_CALL_H

#include "varnokel.h"
#include "core/uniform/plan.h"
#include "scratch.h"

namespace varnokel {

struct UniformScratch {
    alignas(8) unsigned char plan_buf[kStackScratch];
    alignas(8) unsigned char sizes_buf[kStackScratch];
    void* plan = nullptr;
    void* sizes = nullptr;

    explicit UniformScratch(const varnokel_params& par) {
        plan = call_scratch(uniform_plan_bytes(par), plan_buf);
        sizes = call_scratch(static_cast<size_t>(par.n_clusters) * sizeof(int32_t), sizes_buf);
    }
    UniformScratch(const UniformScratch&) = delete;
    UniformScratch& operator=(const UniformScratch&) = delete;
};

}  // namespace varnokel

#endif
