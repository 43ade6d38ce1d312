// The size repair as R's .C finds it.
//
// .C hands over bare pointers: this function cannot know how long the label
// vector is, nor whether either argument has integer storage. It trusts its
// caller (repair_min_size() in R checks all of that) for those, and refuses
// only what the parameter block alone shows to be impossible.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/base/param_rules.h"
#include "core/repair/size_repair.h"
#include "interruptible_c_rand.h"
#include "r_interrupt.h"
#include "r_messages.h"
#include "scratch.h"

// Brings every cluster of every partition up to min_size, drawing from
// rand() wherever the generator stands. Labels outside 1..k stay put.
extern "C" void f_clust_in_adj(int32_t* labels, const varnokel_params* par) {
    // No vector that .C accepts holds partitions that break the rules.
    if (!varnokel::repair_is_idle(*par)) {
        const varnokel::ParamFault fault = varnokel::check_repair_params(*par);
        if (fault != varnokel::ParamFault::none)
            varnokel::stop_on_fault(fault, *par, varnokel::shown_integers(*par));
    }
    alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
    void* scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(*par), stack_buf);
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptibleCRand src{{token}};
    const varnokel::Status status = varnokel::repair_min_size(labels, *par, src, scratch);
    varnokel::r_unless_done(status, token);
    UNPROTECT(1);
}
