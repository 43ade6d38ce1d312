// The frame that every .Call entry returning labels shares: the result
// vector and an interrupt token protected, the work run on the labels, then
// a parked interrupt continued or a refusal raised, and the result returned.
#ifndef VARNOKEL_LABEL_CALL_H
#define VARNOKEL_LABEL_CALL_H

#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/base/status.h"
#include "r_interrupt.h"

namespace varnokel {

// A new, unprotected integer vector for the n_items * n_partitions labels
// of block; written_here: the calling thread writes them all (not worker
// threads, whose first writes fault in parallel).
SEXP new_label_vector(const varnokel_params& block, bool written_here = true);

// A new, unprotected copy of the integer vector labels, attributes included.
SEXP copy_label_vector(SEXP labels);

// Runs work(INTEGER(out), token) -> Status with out and a new token
// protected. work must leave no C++ object with a destructor alive when it
// returns or when R jumps out of it (an R_alloc failure).
template <class Work>
SEXP run_on_labels(SEXP out, Work&& work) {
    PROTECT(out);
    SEXP token = PROTECT(r_interrupt_token());
    const Status status = work(INTEGER(out), token);
    r_unless_done(status, token);
    UNPROTECT(2);
    return out;
}

}  // namespace varnokel

#endif
