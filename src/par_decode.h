// Reading the double parameter vector that .Call entry points receive.
#ifndef VARNOKEL_PAR_DECODE_H
#define VARNOKEL_PAR_DECODE_H

#include "varnokel.h"

namespace varnokel {

// Truncates elements 0..3 of par into *out and checks them against the
// generator's rules. Raises an R error that names the parameter and echoes
// its value when par is not a double vector of at least four elements or
// breaks a rule. Call it before anything is seeded or allocated.
void decode_generate_par(SEXP par, varnokel_params* out);

}  // namespace varnokel

#endif
