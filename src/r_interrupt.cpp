#include "r_interrupt.h"

#include <csetjmp>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "r_messages.h"

namespace varnokel {

namespace {

struct Landing {
    std::jmp_buf where;
};

SEXP run_checks(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

// Called by R_UnwindProtect when an unwind passes; jumps back into
// r_interrupt_caught over R's own C frames only.
void land(void* data, Rboolean jump) {
    if (jump) std::longjmp(static_cast<Landing*>(data)->where, 1);
}

}  // namespace

SEXP r_interrupt_token() { return R_MakeUnwindCont(); }

bool r_interrupt_caught(SEXP token) {
    Landing landing;
    if (setjmp(landing.where)) return true;
    R_UnwindProtect(run_checks, nullptr, land, &landing, token);
    return false;
}

void r_resume_interrupt(SEXP token) { R_ContinueUnwind(token); }

void finish_core_call(Status status, SEXP token) {
    switch (status) {
    case Status::done:
        return;
    case Status::stopped:
        r_resume_interrupt(token);
    case Status::refused:
        break;
    }
    stop_core_refused();
}

}  // namespace varnokel
