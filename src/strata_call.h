// Reading the arguments of the stratified .Call entries: par (n_items,
// n_clusters, n_partitions, lo, hi: the bounds on every cluster's total),
// the strata's sizes, the items in stratum order and the exact counts.
#ifndef VARNOKEL_STRATA_CALL_H
#define VARNOKEL_STRATA_CALL_H

#include "varnokel.h"
#include "core/strata/extras_table.h"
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

}  // namespace varnokel

#endif
