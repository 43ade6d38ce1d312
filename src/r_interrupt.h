// Interrupt and time-limit checks that never longjmp over the caller's C++
// frames. A caught condition is held in a continuation token instead of
// being raised: the entry point cleans up (PutRNGstate) and then lets it go
// on with r_resume_interrupt(), so R sees the original interrupt or
// time-limit error, with its own class and message. The jump resets R's
// protection stack, so nothing needs to be unprotected first.
#ifndef VARNOKEL_R_INTERRUPT_H
#define VARNOKEL_R_INTERRUPT_H

#include "varnokel.h"
#include "core/base/status.h"

namespace varnokel {

// A new continuation token; PROTECT it for the whole call.
SEXP r_interrupt_token();

// Runs R's checks for Ctrl-C and time limits. False when nothing fired;
// true when something did, its unwind now parked in token.
bool r_interrupt_caught(SEXP token);

// Continues the unwind parked in token. Never returns. Call it with no C++
// object that has a destructor alive.
[[noreturn]] void r_resume_interrupt(SEXP token);

// Ends a call of core code by its status: returns on done; continues the
// unwind parked in token on stopped; raises an internal R error on refused,
// which only a bug can cause, as the entry points check the parameters
// before they run the core. Call it while token is still protected, with no
// C++ object that has a destructor alive.
void finish_core_call(Status status, SEXP token);

// The keep_going() half of a draw source: polls R through token.
struct InterruptPoll {
    SEXP token;
    bool keep_going() { return !r_interrupt_caught(token); }
};

}  // namespace varnokel

#endif
