// cluster_sizes() in R: the size of every cluster of every partition.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/count/cluster_sizes.h"
#include "par_decode.h"
#include "r_interrupt.h"

// x: an integer vector of n_items * n_partitions labels, partition p in
// x[p * n_items ..]; par: the usual double block, min_size ignored. Returns
// the n_clusters * n_partitions sizes, column p for partition p; labels
// outside 1..n_clusters and NA count for no cluster. One pass over x;
// Ctrl-C or a time limit stops it.
extern "C" SEXP cluster_sizes_native(SEXP x, SEXP par) {
    varnokel_params p;
    varnokel::decode_repair_par(x, par, &p);
    const R_xlen_t cells = static_cast<R_xlen_t>(p.n_clusters) * p.n_partitions;
    SEXP out = PROTECT(Rf_allocVector(INTSXP, cells));
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptPoll src{token};
    varnokel::PollBudget budget;
    varnokel::r_unless_done(varnokel::cluster_sizes(INTEGER(x), p, INTEGER(out), src, budget), token);
    UNPROTECT(2);
    return out;
}
