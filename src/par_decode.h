// Reading the double parameter vector that .Call entry points receive.
#ifndef VARNOKEL_PAR_DECODE_H
#define VARNOKEL_PAR_DECODE_H

#include <cstdint>

#include "varnokel.h"

namespace varnokel {

// Truncates elements 0..3 of par into *out and checks them against the
// generator's rules. Raises an R error that names the parameter and echoes
// its value when par is not a double vector of at least four elements or
// breaks a rule. Call it before anything is seeded or allocated.
void decode_generate_par(SEXP par, varnokel_params* out);

// Same for the uniform method, which also needs n_items >= n_clusters *
// max(min_size, 1).
void decode_uniform_par(SEXP par, varnokel_params* out);

// Same for a repair call on labels: par holds (n_items, n_clusters,
// n_partitions, min_size); labels must be an integer vector of exactly
// n_items * n_partitions elements, n_items and n_partitions >= 0 and
// n_clusters >= 1. A min_size <= 0 is accepted and means no repair.
void decode_repair_par(SEXP labels, SEXP par, varnokel_params* out);

// One whole number in lowest .. highest, from an integer or double vector
// of length 1. Raises an R error that names the argument (name) and shows
// the value otherwise, NA included.
int32_t decode_whole_arg(SEXP x, const char* name, int32_t lowest, int32_t highest);

}  // namespace varnokel

#endif
