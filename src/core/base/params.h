/* The parameter block of one call, shared by the core and the entry points.
 * Plain C, so that varnokel.h can include it for C callers as well. */
#ifndef VARNOKEL_CORE_BASE_PARAMS_H
#define VARNOKEL_CORE_BASE_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Four signed 32-bit integers, in this order; laid out exactly like the
 * integer vector c(n_items, n_clusters, n_partitions, min_size) that R
 * hands to .C. No function writes it. */
typedef struct varnokel_params {
    int32_t n_items;      /* items per partition */
    int32_t n_clusters;   /* labels are 1..n_clusters */
    int32_t n_partitions; /* partitions in one label vector */
    int32_t min_size;     /* size that the repair brings every cluster up to */
} varnokel_params;

#ifdef __cplusplus
}
#endif

#endif
