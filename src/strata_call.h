// Reading the arguments of the stratified .Call entries: par (n_items,
// n_clusters, n_partitions, lo, hi: the bounds on every cluster's total),
// the strata's sizes, the items in stratum order and the exact counts.
#ifndef VARNOKEL_STRATA_CALL_H
#define VARNOKEL_STRATA_CALL_H

#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/strata/extras_table.h"
#include "core/strata/partition.h"
#include "core/strata/shape.h"

namespace varnokel {

// Decodes into *out, checked against check_strata_shape: sizes an integer
// vector of the strata's sizes, order NULL (the items already in stratum
// order) or an integer vector of the n_items 0-based positions stratum by
// stratum, counts NULL or an integer vector of n_strata * n_clusters exact
// counts, stratum-major. Raises an R error otherwise.
void decode_strata_shape(SEXP par, SEXP sizes, SEXP order, SEXP counts, StrataShape* out);

// The message of a fault that the plan reported, which the entry returns
// in place of labels for R to raise as an argument error; null for none.
const char* strata_fault_message(ExtrasFault fault);

// The labels block of a stratified call: n_items x n_partitions labels,
// no repair.
inline varnokel_params strata_block(const StrataShape& s) {
    return varnokel_params{static_cast<int32_t>(s.n), s.k, static_cast<int32_t>(s.n_partitions), 0};
}

// Scratch for the stratified partitions that this thread draws.
inline void* strata_scratch(const StrataShape& s) {
    return R_alloc(strata_scratch_bytes(s) + 8, 1);
}

// The result of a stratified entry: draw(fault) returns the label vector
// it filled through one of label_call.h's runners, with fault set where the
// plan refused the shape; then the fault's message comes back in place of
// the labels, for R to raise as an argument error.
template <class Draw>
SEXP labels_or_strata_fault(Draw&& draw) {
    ExtrasFault fault = ExtrasFault::none;
    SEXP out = PROTECT(draw(fault));
    const char* message = strata_fault_message(fault);
    SEXP result = message ? Rf_mkString(message) : out;
    UNPROTECT(1);
    return result;
}

}  // namespace varnokel

#endif
