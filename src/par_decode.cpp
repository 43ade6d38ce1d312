/*
 * Turns the raw arguments of a .Call into checked C++ values, or leaves through an R error. The
 * block decoders share read_block, which tests type, length and range and fills *out; each then
 * applies its own rule check to the truncated numbers. A fault is reported with the doubles as R
 * passed them, so an n_items of 10.7 is shown as 10.7 although 10 was checked.
 */
#include "par_decode.h"

#include <cmath>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "core/base/param_rules.h"
#include "r_messages.h"

namespace varnokel {

namespace {

// Checks that par is a double vector of at least four elements, truncates
// elements 0..3 into *out and refuses n_items, n_clusters or n_partitions
// outside the 32-bit range, and min_size as MinSize says. Returns the
// elements.
const double* read_block(SEXP par, varnokel_params* out, MinSize min_size) {
    if (TYPEOF(par) != REALSXP || XLENGTH(par) < 4) stop_bad_par_vector(par);
    const double* v = REAL(par);
    for (int i = 0; i < 3; ++i)
        if (!param_in_range(v[i])) stop_param_out_of_range(i, v[i]);
    if (min_size == MinSize::checked && !param_in_range(v[3])) stop_param_out_of_range(3, v[3]);
    out->n_items = truncate_param(v[0]);
    out->n_clusters = truncate_param(v[1]);
    out->n_partitions = truncate_param(v[2]);
    out->min_size = truncate_param(v[3]);
    return v;
}

}  // namespace

void decode_generate_par(SEXP par, varnokel_params* out, MinSize min_size) {
    const double* v = read_block(par, out, min_size);
    const ParamFault fault = check_generate_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, *out, shown_doubles(v));
}

void decode_uniform_par(SEXP par, varnokel_params* out) {
    const double* v = read_block(par, out, MinSize::checked);
    const ParamFault fault = check_uniform_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, *out, shown_doubles(v));
}

void decode_label_par(SEXP labels, SEXP par, varnokel_params* out, MinSize min_size) {
    const double* v = read_block(par, out, min_size);
    if (TYPEOF(labels) != INTSXP && TYPEOF(labels) != REALSXP) stop_labels_not_numeric(labels);
    const ParamFault fault = check_repair_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, *out, shown_doubles(v));

    // Widened before multiplying: 100000 items in 50000 partitions make 5000000000 labels, more
    // than int32_t holds.
    const long long n = out->n_items, r = out->n_partitions;
    const long long len = static_cast<long long>(XLENGTH(labels));
    if (n * r != len) stop_labels_length(n * r, len);
}

int32_t decode_whole_arg(SEXP x, const char* name, int32_t lowest, int32_t highest) {
    if ((TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) || XLENGTH(x) != 1)
        stop_not_scalar_number(x, name);
    double v;
    // NA_INTEGER is an ordinary int in C, so it is mapped to NA_REAL, which the test below refuses
    // and the message shows as NA.
    if (TYPEOF(x) == INTSXP) v = INTEGER(x)[0] == NA_INTEGER ? NA_REAL : INTEGER(x)[0];
    else v = REAL(x)[0];
    // Stated as what must hold and then negated, because comparisons with NaN are false and NaN
    // must be refused. The cast after it is exact.
    if (!(v >= lowest && v <= highest && v == std::trunc(v)))
        stop_whole_out_of_range(name, lowest, highest, v);
    return static_cast<int32_t>(v);
}

}  // namespace varnokel
