/* The C generator's floors as R sees them: what random_cluster_C cannot
 * avoid doing. Seeds rand() from the clock, allocates the integer result
 * vector and gives every element one rand() value. Built by bench/bench.R. */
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

/* The job floor: as c_floor, with one rand() for every draw that the job
 * makes (draws, from the C++ benchmark's count) instead of one per label. */
SEXP c_job_floor(SEXP len, SEXP draws) {
    const R_xlen_t n = (R_xlen_t) REAL(len)[0], d = (R_xlen_t) REAL(draws)[0];
    const R_xlen_t stored = d < n ? d : n;
    srand((unsigned) time(NULL));
    SEXP out = PROTECT(allocVector(INTSXP, n));
    int *p = INTEGER(out);
    for (R_xlen_t i = 0; i < stored; i++) p[i] = rand();
    for (R_xlen_t i = stored; i < n; i++) p[i] = 0;
    volatile int extra = 0;
    for (R_xlen_t i = stored; i < d; i++) extra += rand();
    UNPROTECT(1);
    return out;
}
