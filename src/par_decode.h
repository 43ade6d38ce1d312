// Reading the double parameter vector that .Call entry points receive.
#ifndef VARNOKEL_PAR_DECODE_H
#define VARNOKEL_PAR_DECODE_H

#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"

namespace varnokel {

// How min_size (par[3]) is read. checked, for the package's own entry
// points: a number in the 32-bit range (truncated; 0 or less means none),
// else an R error. as_given,
// for random_cluster_C and for counts that ignore it: NA, NaN, infinities
// and values outside the 32-bit range become INT32_MIN, which switches the
// repair off, as that entry always read them.
enum class MinSize { checked, as_given };

// Truncates elements 0..3 of par into *out and checks them against the
// generator's rules. Raises an R error that names the parameter and echoes
// its value when par is not a double vector of at least four elements or
// breaks a rule. Call it before anything is seeded or allocated.
void decode_generate_par(SEXP par, varnokel_params* out, MinSize min_size = MinSize::checked);

// Same for the uniform method, which also needs n_items >= n_clusters *
// max(min_size, 1).
void decode_uniform_par(SEXP par, varnokel_params* out);

// Same for a call on labels: par holds (n_items, n_clusters, n_partitions,
// min_size); labels must be an integer or double vector of exactly n_items *
// n_partitions elements, n_items and n_partitions >= 0 and n_clusters >= 1.
// A min_size of 0 means no repair.
void decode_label_par(SEXP labels, SEXP par, varnokel_params* out, MinSize min_size);

// read(REAL(labels)) or read(INTEGER(labels)), for labels that
// decode_label_par accepted: core code reads both kinds (label_read.h).
template <class Read>
auto with_label_data(SEXP labels, Read&& read) {
    return TYPEOF(labels) == REALSXP ? read(REAL(labels)) : read(INTEGER(labels));
}

// decode_label_par with min_size checked, for the repairs.
inline void decode_repair_par(SEXP labels, SEXP par, varnokel_params* out) {
    decode_label_par(labels, par, out, MinSize::checked);
}

// One whole number in lowest .. highest, from an integer or double vector
// of length 1. Raises an R error that names the argument (name) and shows
// the value otherwise, NA included.
int32_t decode_whole_arg(SEXP x, const char* name, int32_t lowest, int32_t highest);

}  // namespace varnokel

#endif
