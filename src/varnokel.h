/* varnokel: random partitions of n_items items into n_clusters clusters.
 *
 * The parameter block and every entry point that R finds by name: the five
 * whose draws are fixed (random_cluster_C, f_clust_in_adj,
 * f_in_random_cluster, xrand, draw_rand; ARCHITECTURE.md), then the
 * package's own, which ?random_partitions, ?repair_min_size and
 * ?cluster_sizes call. Everything here has C linkage; the algorithms behind
 * them live in core/.
 */
#ifndef VARNOKEL_H
#define VARNOKEL_H

#include <stdint.h>

#include "core/base/params.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Same type as R's own SEXP, declared here so that this header needs no R. */
typedef struct SEXPREC *SEXP;


/* .Call: par is a double vector (n_items, n_clusters, n_partitions, min_size).
 * Seeds the C library generator from the clock and returns a new integer
 * vector of n_items * n_partitions labels, partition-major. Bad parameters
 * are an R error, raised before anything is seeded or allocated. */
SEXP random_cluster_C(SEXP par);

/* .C: brings every cluster of every partition of labels up to min_size by
 * moving random members of the largest cluster; draws from rand(). */
void f_clust_in_adj(int32_t *labels, const varnokel_params *block);

/* Sets flags[j - 1] to 'Y' when label j is absent from the first
 * n_items - m positions of partition p, else 'N'. */
void f_in_random_cluster(const int32_t *labels, char *flags,
                         const varnokel_params *block, int32_t m, int32_t p);

/* low + (rand() mod (high - low + 1)), in wrapping 32-bit arithmetic. */
int32_t xrand(int32_t low, int32_t high);

/* values[rand() mod count]; NA_INTEGER when count is 0. */
int32_t draw_rand(const int32_t *values, int32_t count);

/* The same generation and repair with every draw from R's generator
 * (R_unif_index), for .Call; they bracket their draws with GetRNGstate and
 * PutRNGstate, so set.seed() governs them. */

/* par as for random_cluster_C; returns a new integer vector. */
SEXP random_partitions_R(SEXP par);

/* labels: integer or double vector of n_items * n_partitions labels
 * (core/count/label_read.h); par: double vector (n_items, n_clusters,
 * n_partitions, min_size). Returns a repaired integer copy with the
 * attributes of labels; labels itself is not changed. */
SEXP repair_min_size_R(SEXP labels, SEXP par);

/* The same repair drawing from rand() where it stands, exactly as
 * f_clust_in_adj draws on the same labels. */
SEXP repair_min_size_rand(SEXP labels, SEXP par);

/* labels and par as for repair_min_size_R: NULL when every element is a
 * label, none other than NA lies outside 1..n_clusters and, for
 * min_size >= 1, every partition holds n_clusters * min_size labels in
 * 1..n_clusters; else c(first bad element, first short partition, its
 * labels in 1..n_clusters, labels outside, the first of them), 1-based, 0
 * for none. */
SEXP scan_labels_native(SEXP labels, SEXP par);

/* x and par as for repair_min_size_R, min_size ignored: the cluster sizes,
 * a vector for one partition of a vector, else an n_clusters x n_partitions
 * matrix; attribute "varnokel_outside" c(count, first index) when labels
 * other than NA lie outside 1..n_clusters. */
SEXP cluster_sizes_native(SEXP x, SEXP par);

/* Method uniform: par = (n_items, n_clusters, n_partitions, min_size[,
 * max_size]), sizes NULL or n_clusters fixed sizes summing to n_items;
 * every labelling whose cluster sizes lie in max(min_size, 1)..max_size (or
 * equal sizes) is equally likely. The first draws from R's generator, the
 * second from rand() seeded from the clock. */
SEXP uniform_partitions_R(SEXP par, SEXP sizes);
SEXP uniform_partitions_rand(SEXP par, SEXP sizes);
/* The fast generator: every partition from its own stream (xoshiro256**
 * seeded by SplitMix64), keyed by four unif_rand() draws of R's
 * generator, so set.seed() governs the result and the number of threads
 * does not. threads is an integer >= 1. */

/* par as for random_cluster_C; method 0 complete, 1 uniform; first the
 * 1-based stream index of the first partition (a double); sizes NULL or,
 * for method uniform, fixed cluster sizes. */
SEXP fast_partitions(SEXP par, SEXP method, SEXP threads, SEXP first, SEXP sizes);

/* labels and par as for repair_min_size_R; returns a repaired copy. */
SEXP fast_repair(SEXP labels, SEXP par, SEXP threads);

/* Stratified partitions (core/strata/): par = (n_items, n_clusters,
 * n_partitions, lo, hi), lo..hi the bounds on every cluster's total;
 * sizes the strata's sizes; order NULL or the 0-based positions of the
 * items stratum by stratum; counts NULL or exact counts per stratum and
 * cluster, stratum-major. Within a stratum of m items every cluster gets
 * m / k or m / k + 1 (or its count), every such labelling equally likely.
 * A new integer vector, or a string saying why the shape is refused. */
SEXP strata_partitions_R(SEXP par, SEXP sizes, SEXP order, SEXP counts);
SEXP strata_partitions_rand(SEXP par, SEXP sizes, SEXP order, SEXP counts);
SEXP strata_partitions_fast(SEXP par, SEXP sizes, SEXP order, SEXP counts, SEXP threads,
                            SEXP first);

/* The most labels a call on one thread can hold and never reach a poll of
 * the native code (an integer), which R reads once at load. */
SEXP quiet_labels(void);

/* The calendar time in whole seconds that random_cluster_C and
 * uniform_partitions_rand would seed rand() from now, a double. */
SEXP seed_clock_second_native(void);

/* The second that rand() was last seeded from by random_cluster_C or
 * uniform_partitions_rand in this process, a double (NA before the first). */
SEXP last_rand_seed_second(void);

#ifdef __cplusplus
}
#endif

#endif
