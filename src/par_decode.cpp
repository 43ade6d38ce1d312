#include "par_decode.h"

#include <cmath>
#include <cstdio>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "core/param_rules.h"
#include "core/uniform_plan.h"

namespace varnokel {

namespace {

// R's own spelling of a double: NaN, NA, Inf, -Inf or up to 15 digits.
void format_double(char* buf, size_t size, double v) {
    if (ISNA(v)) std::snprintf(buf, size, "NA");
    else if (std::isnan(v)) std::snprintf(buf, size, "NaN");
    else if (std::isinf(v)) std::snprintf(buf, size, v > 0 ? "Inf" : "-Inf");
    else std::snprintf(buf, size, "%.15g", v);
}

// Checks that par is a double vector of at least four elements, truncates
// elements 0..3 into *out and refuses n_items, n_clusters or n_partitions
// outside the 32-bit range; a min_size there becomes INT32_MIN, which
// switches the repair off. Returns the elements.
const double* read_block(SEXP par, varnokel_params* out) {
    if (TYPEOF(par) != REALSXP || XLENGTH(par) < 4)
        Rf_error("'par' must be a double vector of at least 4 elements, not %s of length %lld",
                 Rf_type2char(TYPEOF(par)), static_cast<long long>(Rf_xlength(par)));
    const double* v = REAL(par);
    static const char* const names[] = {"n_items", "n_clusters", "n_partitions"};
    for (int i = 0; i < 3; ++i) {
        if (param_in_range(v[i])) continue;
        char shown[64];
        format_double(shown, sizeof shown, v[i]);
        Rf_error("'%s' must be a finite number within the 32-bit integer range, not %s",
                 names[i], shown);
    }
    out->n_items = truncate_param(v[0]);
    out->n_clusters = truncate_param(v[1]);
    out->n_partitions = truncate_param(v[2]);
    out->min_size = truncate_param(v[3]);
    return v;
}

// Raises the R error for fault, naming the parameter; v holds the doubles
// that R passed, echoed where one parameter alone is at fault.
[[noreturn]] void stop_on_fault(ParamFault fault, const double* v, const varnokel_params& p) {
    char shown[64];
    const long long n = p.n_items, k = p.n_clusters, r = p.n_partitions, s = p.min_size;
    switch (fault) {
    case ParamFault::none:
        break;
    case ParamFault::n_items_negative:
        format_double(shown, sizeof shown, v[0]);
        Rf_error("'n_items' must be >= 0, not %s", shown);
    case ParamFault::n_partitions_negative:
        format_double(shown, sizeof shown, v[2]);
        Rf_error("'n_partitions' must be >= 0, not %s", shown);
    case ParamFault::too_many_labels:
        Rf_error("'n_items' * 'n_partitions' must be at most 2147483647, not %lld "
                 "(n_items = %lld, n_partitions = %lld)", n * r, n, r);
    case ParamFault::n_clusters_too_small:
        format_double(shown, sizeof shown, v[1]);
        Rf_error("'n_clusters' must be >= 1, not %s", shown);
    case ParamFault::too_few_items:
        Rf_error("'n_items' must be at least n_clusters - 1 = %lld, not %lld", k - 1, n);
    case ParamFault::n_clusters_too_large:
        Rf_error("'n_clusters' must be at most %lld, not %lld",
                 static_cast<long long>(kMaxClusters), k);
    case ParamFault::too_few_for_min_size:
        Rf_error("'n_items' must be at least n_clusters * min_size = %lld when "
                 "min_size >= 1, not %lld", k * s, n);
    case ParamFault::too_few_for_uniform:
        Rf_error("'n_items' must be at least n_clusters * max(min_size, 1) = %lld for "
                 "method \"uniform\", not %lld", k * (s > 1 ? s : 1), n);
    }
    Rf_error("internal error: no parameter fault to report");
}

}  // namespace

void decode_generate_par(SEXP par, varnokel_params* out) {
    const double* v = read_block(par, out);
    const ParamFault fault = check_generate_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, v, *out);
}

void decode_uniform_par(SEXP par, varnokel_params* out) {
    const double* v = read_block(par, out);
    const ParamFault fault = check_uniform_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, v, *out);
}

void decode_repair_par(SEXP labels, SEXP par, varnokel_params* out) {
    const double* v = read_block(par, out);
    if (TYPEOF(labels) != INTSXP)
        Rf_error("'labels' must be an integer vector, not %s", Rf_type2char(TYPEOF(labels)));
    const ParamFault fault = check_repair_params(*out);
    if (fault != ParamFault::none) stop_on_fault(fault, v, *out);

    const long long n = out->n_items, r = out->n_partitions;
    const long long len = static_cast<long long>(XLENGTH(labels));
    if (n * r != len)
        Rf_error("'labels' must hold n_items * n_partitions = %lld values, not %lld", n * r, len);
}

}  // namespace varnokel
