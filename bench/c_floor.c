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

/* The memory floor of threads: allocates the integer result vector and
 * stores a constant in every element, on `threads` threads, each its own
 * contiguous slice (one thread where there are no POSIX threads). On fresh
 * pages this is what the page faults alone allow the threads to gain. */
#ifndef _WIN32
#include <pthread.h>
#endif

typedef struct {
    int *p;
    R_xlen_t n;
} write_slice;

static void *write_ones(void *arg) {
    write_slice *s = (write_slice *) arg;
    for (R_xlen_t i = 0; i < s->n; i++) s->p[i] = 1;
    return NULL;
}

SEXP c_write_threads(SEXP len, SEXP threads) {
    const R_xlen_t n = (R_xlen_t) REAL(len)[0];
    int t = (int) REAL(threads)[0];
#ifdef _WIN32
    t = 1;
#endif
    if (t < 1) t = 1;
    if (t > 64) t = 64;
    SEXP out = PROTECT(allocVector(INTSXP, n));
    write_slice s[64];
    const R_xlen_t per = (n + t - 1) / t;
    for (int i = 0; i < t; i++) {
        const R_xlen_t a = i * per < n ? i * per : n, b = a + per < n ? a + per : n;
        s[i].p = INTEGER(out) + a;
        s[i].n = b - a;
    }
#ifndef _WIN32
    pthread_t th[64];
    int made = 1;
    for (int i = 1; i < t; i++) made += pthread_create(&th[i], NULL, write_ones, &s[i]) == 0 ? 1 : 0;
    write_ones(&s[0]);
    for (int i = 1; i < made; i++) pthread_join(th[i], NULL);
    if (made < t) for (int i = made; i < t; i++) write_ones(&s[i]);
#else
    write_ones(&s[0]);
#endif
    UNPROTECT(1);
    return out;
}
