// The size repair drawing from rand() where it stands: as R's .C finds it
// (f_clust_in_adj), and as repair_min_size() calls it through .Call.
//
// .C hands over bare pointers: this function cannot know how long the label
// vector is, nor whether either argument has integer storage. It trusts its
// caller for those, and refuses only what the parameter block alone shows
// to be impossible.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/base/param_rules.h"
#include "core/repair/size_repair.h"
#include "c_rand_source.h"
#include "label_call.h"
#include "par_decode.h"
#include "r_interrupt.h"
#include "r_messages.h"
#include "scratch.h"

// Brings every cluster of every partition up to min_size, drawing from
// rand() wherever the generator stands. Labels outside 1..k stay put.
extern "C" void f_clust_in_adj(int32_t* labels, const varnokel_params* block) {
    // An idle block (core/base/param_rules.h) is accepted whatever its
    // sizes say: the repair reads no label of it.
    if (!varnokel::repair_is_idle(*block)) {
        const varnokel::ParamFault fault = varnokel::check_repair_params(*block);
        if (fault != varnokel::ParamFault::none)
            varnokel::stop_on_fault(fault, *block, varnokel::shown_integers(*block));
    }
    alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
    void* scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(*block), stack_buf);
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::CRandDraws<varnokel::InterruptPoll> src{{token}};
    const varnokel::Status status = varnokel::repair_min_size(labels, *block, src, scratch);
    varnokel::finish_core_call(status, token);
    UNPROTECT(1);
}

// labels and par as for repair_min_size_R: a repaired integer copy of
// labels, attributes included, drawn exactly as f_clust_in_adj draws on the
// same labels.
extern "C" SEXP repair_min_size_rand(SEXP labels, SEXP par) {
    varnokel_params block;
    varnokel::decode_repair_par(labels, par, &block);
    return varnokel::run_on_label_copy(labels, [&](int32_t* out, SEXP token) {
        alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
        void* scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(block), stack_buf);
        varnokel::CRandDraws<varnokel::InterruptPoll> src{{token}};
        return varnokel::repair_min_size(out, block, src, scratch);
    });
}
