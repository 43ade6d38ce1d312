/* The C generator's floor as R sees it: what random_cluster_C cannot avoid
 * doing. Seeds rand() from the clock, allocates the integer result vector
 * and gives every element one rand() value. Built by bench/bench.R. */
#include <stdlib.h>
#include <time.h>

#include <Rinternals.h>

SEXP c_floor(SEXP len) {
    const R_xlen_t n = (R_xlen_t) REAL(len)[0];
    srand((unsigned) time(NULL));
    SEXP out = PROTECT(allocVector(INTSXP, n));
    int *p = INTEGER(out);
    for (R_xlen_t i = 0; i < n; i++) p[i] = rand();
    UNPROTECT(1);
    return out;
}
