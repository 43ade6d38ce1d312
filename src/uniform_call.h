// Reading the arguments of a uniform-method .Call entry: par (n_items,
// n_clusters, n_partitions, min_size[, max_size]) and sizes (NULL or the
// fixed size of every cluster).
#ifndef VARNOKEL_UNIFORM_CALL_H
#define VARNOKEL_UNIFORM_CALL_H

#include "varnokel.h"
#include "core/uniform/shape.h"

namespace varnokel {

// Decodes par and sizes into *out, checked against check_uniform_shape.
// A par of length 4, or a max_size of n_items or more (Inf included), means
// no upper bound. With sizes, min_size and max_size are ignored. sizes is
// an integer (or whole double) vector of n_clusters values >= 1 summing to
// n_items; a double vector is copied into R_alloc'd memory. Raises an R
// error that names the argument otherwise. Call it before anything is seeded.
void decode_uniform_shape(SEXP par, SEXP sizes, UniformShape* out);

}  // namespace varnokel

#endif
