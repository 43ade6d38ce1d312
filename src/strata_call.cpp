/*
 * Turns the R arguments of a stratified call into a StrataShape, raising an R error at the first
 * one that does not fit. Types and lengths are tested before the data is read, and
 * check_strata_shape() runs last, on the filled shape. The shape borrows pointers into the R
 * vectors, so these must stay protected while it is used.
 */
#include "strata_call.h"

#include <cmath>
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "r_messages.h"

namespace varnokel {

namespace {

int64_t whole_at(SEXP par, int i, const char* name) {
    const double v = REAL(par)[i];
    // Written as a negated range test so that NaN and NA, which fail every comparison, are refused
    // too. 2.5 fails on trunc.
    if (!(v >= 0 && v <= 2147483647.0 && v == std::trunc(v)))
        stop_refused("'%s' must be a whole number in 0..2147483647", name);
    return static_cast<int64_t>(v);
}

const int32_t* int_vector(SEXP x, R_xlen_t length, const char* name) {
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != length)
        stop_refused("'%s' must be an integer vector of length %lld", name,
                     static_cast<long long>(length));
    return INTEGER(x);
}

}  // namespace

void decode_strata_shape(SEXP par, SEXP sizes, SEXP order, SEXP counts, StrataShape* out) {
    if (TYPEOF(par) != REALSXP || XLENGTH(par) != 5)
        stop_refused("'par' must be a double vector of 5 elements");
    out->n = whole_at(par, 0, "n_items");
    out->k = static_cast<int32_t>(whole_at(par, 1, "n_clusters"));
    out->n_partitions = whole_at(par, 2, "n_partitions");
    out->lo = whole_at(par, 3, "lo");
    out->hi = whole_at(par, 4, "hi");
    if (out->k < 1) stop_refused("'n_clusters' must be at least 1");
    // 65536 items in 32768 partitions make 2147483648 labels, one too many; 65535 items make
    // 2147450880 and pass.
    if (out->n * out->n_partitions > INT32_MAX)
        stop_refused("'n_items' * 'n_partitions' must be at most 2147483647");
    if (TYPEOF(sizes) != INTSXP || XLENGTH(sizes) > INT32_MAX)
        stop_refused("'sizes' must be an integer vector");
    out->n_strata = static_cast<int32_t>(XLENGTH(sizes));
    out->stratum_size = INTEGER(sizes);
    out->order = Rf_isNull(order) ? nullptr : int_vector(order, out->n, "order");
    // Widened before multiplying: 50000 strata of 50000 clusters need 2.5e9 counts, beyond 32
    // bits.
    out->counts = Rf_isNull(counts)
                      ? nullptr
                      : int_vector(counts, static_cast<R_xlen_t>(out->n_strata) * out->k, "counts");
    switch (check_strata_shape(*out)) {
    case StrataFault::none:
        return;
    case StrataFault::params:
        stop_refused("the strata's sizes must be >= 0 and sum to n_items, and 1 <= lo <= hi");
    case StrataFault::order:
        stop_refused("'order' must hold positions in 0..n_items - 1");
    case StrataFault::counts:
        stop_refused("'counts' must be >= 0 with every stratum's counts summing to its size");
    }
}

// Returns string literals, so the caller frees nothing; null tells labels_or_strata_fault() to
// return the labels.
const char* strata_fault_message(ExtrasFault fault) {
    switch (fault) {
    case ExtrasFault::none:
        break;
    case ExtrasFault::infeasible:
        return "no labelling meets the balance within the strata together with the bounds on "
               "the cluster sizes";
    case ExtrasFault::too_costly:
        return "the exact sampler cannot serve this shape of strata: it would redraw the "
               "clusters of the strata's remainders over 4096 times a partition (the table "
               "that avoids it would be too large)";
    }
    return nullptr;
}

}  // namespace varnokel
