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

// A new, unprotected integer vector as long as labels (an integer or
// double vector) with its attributes; the labels are not copied yet.
SEXP label_vector_like(SEXP labels);

// Copies labels (integer, or double converted by label_read.h) into out,
// polling R through token; refused when a double is not a label.
Status copy_labels_polling(SEXP labels, int32_t* out, SEXP token);

// Runs work(INTEGER(out), token) -> Status with out and a new token
// protected. work must leave no C++ object with a destructor alive when it
// returns or when R jumps out of it (an R_alloc failure).
template <class Work>
SEXP run_on_labels(SEXP out, Work&& work) {
    PROTECT(out);
    SEXP token = PROTECT(r_interrupt_token());
    const Status status = work(INTEGER(out), token);
    finish_core_call(status, token);
    UNPROTECT(2);
    return out;
}

// run_on_labels on a copy of labels (attributes included) made first, in
// chunks that poll R; labels itself is never written.
template <class Work>
SEXP run_on_label_copy(SEXP labels, Work&& work) {
    return run_on_labels(label_vector_like(labels), [&](int32_t* out, SEXP token) {
        const Status copied = copy_labels_polling(labels, out, token);
        if (copied != Status::done) return copied;
        return work(out, token);
    });
}

}  // namespace varnokel

#endif
