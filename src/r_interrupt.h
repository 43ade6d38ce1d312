// Interrupt checks that never longjmp over the caller's frames.
#ifndef VARNOKEL_R_INTERRUPT_H
#define VARNOKEL_R_INTERRUPT_H

namespace varnokel {

// True when the user interrupted or a time limit ran out. The condition is
// consumed; the caller cleans up and then reports it with r_stop_interrupted().
bool r_interrupt_pending();

// Raises the R error that ends an interrupted call. Never returns.
[[noreturn]] void r_stop_interrupted();

}  // namespace varnokel

#endif
