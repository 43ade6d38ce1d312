/*
 * Turns the two R arguments of a uniform-method call into a UniformShape. The parameter block is
 * decoded first, because the readers of the upper bound and of the fixed sizes need its n_items
 * and n_clusters. The finished shape then goes through check_uniform_shape, and each fault becomes
 * an R error.
 */
#include "uniform_call.h"

#include <cmath>
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "par_decode.h"
#include "r_messages.h"

namespace varnokel {

namespace {

// par with min_size 0, for fixed sizes (which make min_size irrelevant).
void decode_par_without_min(SEXP par, varnokel_params* out) {
    if (TYPEOF(par) != REALSXP || XLENGTH(par) < 4) stop_bad_par_vector(par);
    // The zero goes into a fresh vector because par belongs to the caller. If decoding raises an R
    // error, R itself unwinds the protect stack.
    SEXP copy = PROTECT(Rf_allocVector(REALSXP, 4));
    for (int i = 0; i < 3; ++i) REAL(copy)[i] = REAL(par)[i];
    REAL(copy)[3] = 0;
    decode_uniform_par(copy, out);
    UNPROTECT(1);
}

int32_t decode_max_size(SEXP par, const varnokel_params& block) {
    if (XLENGTH(par) < 5) return INT32_MAX;
    const double v = REAL(par)[4];
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v)) stop_refused("'max_size' must be a number, not NA or NaN");
    // Testing against n_items first keeps the cast in range, Inf included. With n_items 10, 12
    // gives INT32_MAX, 3.7 gives 3 and -0.5 gives -1.
    if (v >= block.n_items) return INT32_MAX;
    return v < 0 ? -1 : static_cast<int32_t>(v);
}

// The fixed sizes as int32: the integer vector itself, or a copy of a
// double vector (values that are not whole numbers in 1..2^31 - 1 become 0,
// which the shape check refuses).
const int32_t* decode_sizes(SEXP sizes, const varnokel_params& block) {
    if (Rf_isNull(sizes)) return nullptr;
    if ((TYPEOF(sizes) != INTSXP && TYPEOF(sizes) != REALSXP) ||
        XLENGTH(sizes) != block.n_clusters)
        stop_refused("'sizes' must be NULL or a numeric vector of length n_clusters (%d)",
                 static_cast<int>(block.n_clusters));
    // No copy here: the result points into the R vector, so it is valid only while sizes is alive.
    if (TYPEOF(sizes) == INTSXP) return INTEGER(sizes);
    // R reclaims this memory when the .Call returns, also after an error, so nothing frees it.
    int32_t* out = reinterpret_cast<int32_t*>(
        R_alloc(static_cast<size_t>(block.n_clusters), sizeof(int32_t)));
    const double* v = REAL(sizes);
    for (int32_t c = 0; c < block.n_clusters; ++c)
        out[c] = v[c] >= 1 && v[c] <= INT32_MAX && v[c] == std::trunc(v[c])
                     ? static_cast<int32_t>(v[c])
                     : 0;
    return out;
}

}  // namespace

void decode_uniform_shape(SEXP par, SEXP sizes, UniformShape* out) {
    if (Rf_isNull(sizes)) decode_uniform_par(par, &out->par);
    else decode_par_without_min(par, &out->par);
    out->max_size = decode_max_size(par, out->par);
    out->sizes = decode_sizes(sizes, out->par);
    // 64-bit, since k * max_size can exceed int32: 100000 * 30000 is 3e9.
    const long long n = out->par.n_items, k = out->par.n_clusters;
    switch (check_uniform_shape(*out)) {
    case ShapeFault::none:
        return;
    case ShapeFault::max_below_min:
        stop_refused("'max_size' must be at least max(min_size, 1) = %d, not %d",
                 static_cast<int>(uniform_detail::lower_bound_of(out->par)),
                 static_cast<int>(out->max_size));
    case ShapeFault::too_many_for_max:
        stop_refused("'n_items' must be at most n_clusters * max_size = %lld, not %lld",
                 k * out->max_size, n);
    case ShapeFault::size_below_one:
        stop_refused("'sizes' must be whole numbers >= 1 (not NA)");
    case ShapeFault::sizes_sum:
        stop_refused("'sizes' must sum to n_items = %lld", n);
    case ShapeFault::params:
        break;
    }
    stop_core_refused();
}

}  // namespace varnokel
