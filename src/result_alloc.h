// A result vector whose size the caller's arguments decide and which may not
// fit in memory (cluster_sizes() of many clusters and partitions asks for
// n_clusters * n_partitions counts): where R cannot allocate it, the call
// stops with the package's classed error naming its size, not R's own
// unclassed "cannot allocate vector".
#ifndef VARNOKEL_RESULT_ALLOC_H
#define VARNOKEL_RESULT_ALLOC_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace varnokel {

// Rf_allocVector(type, length), unprotected; what names one element in the
// message ("count"). Call it with no C++ object that has a destructor alive.
SEXP alloc_result(SEXPTYPE type, R_xlen_t length, const char* what);

}  // namespace varnokel

#endif
