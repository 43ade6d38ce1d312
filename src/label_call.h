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
// of block, with huge pages advised for its large middle.
SEXP new_label_vector(const varnokel_params& block);

// Makes the pages of labels, a new vector from new_label_vector(block),
// present when they are fresh, in pieces with a poll of R through token
// after each (core/base/present_pieces.h); stopped when a poll caught an
// interrupt. For a vector that this thread writes in full: first writes of
// worker threads fault in parallel, which is faster.
Status make_labels_present(int32_t* labels, const varnokel_params& block, SEXP token);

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

// run_on_labels on a new vector for block whose labels this thread writes
// in full, its pages made present first (make_labels_present).
template <class Work>
SEXP run_on_new_labels(const varnokel_params& block, Work&& work) {
    return run_on_labels(new_label_vector(block), [&](int32_t* labels, SEXP token) {
        const Status present = make_labels_present(labels, block, token);
        if (present != Status::done) return present;
        return work(labels, token);
    });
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
