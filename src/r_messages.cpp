/*
 * Turns a refusal into text in fixed stack buffers and raises it as an R error. The other stop_
 * functions end in stop_refused(), which does not return to them. Doubles go through
 * format_double() first, and stop_on_fault() takes the three counts already spelled out in a
 * ShownParams. The buffers are plain arrays without destructors, so R's jump out of these frames
 * skips no cleanup.
 */
#include "r_messages.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace varnokel {

namespace {

// Indexed by which in stop_param_out_of_range() without a bounds check, so the order must stay
// that of the elements of par.
const char* const kParamNames[] = {"n_items", "n_clusters", "n_partitions", "min_size"};

// R's own spelling of a double: NaN, NA, Inf, -Inf or up to 15 digits.
void format_double(char* buf, size_t size, double v) {
    // NA is itself a NaN with a special payload, so ISNA must come first: after std::isnan this
    // test would never be reached and NA would print as NaN.
    if (ISNA(v)) std::snprintf(buf, size, "NA");
    else if (std::isnan(v)) std::snprintf(buf, size, "NaN");
    else if (std::isinf(v)) std::snprintf(buf, size, v > 0 ? "Inf" : "-Inf");
    else std::snprintf(buf, size, "%.15g", v);
}

}  // namespace

void stop_refused(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    // A message of 512 bytes or more is cut to 511 and still terminated.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Through the package's internal_error() (R/conditions.R) when its
    // namespace is loaded, so the error has class varnokel_error_internal;
    // a plain R error otherwise (the library loaded on its own).
    SEXP ns = Rf_findVarInFrame(R_NamespaceRegistry, Rf_install("varnokel"));
    if (ns != R_UnboundValue && TYPEOF(ns) == ENVSXP) {
        SEXP text = PROTECT(Rf_mkString(message));
        SEXP call = PROTECT(Rf_lang2(Rf_install("internal_error"), text));
        Rf_eval(call, ns);
        UNPROTECT(2);
    }
    // Reached when the namespace is not loaded or internal_error() returned, which keeps the
    // [[noreturn]] promise. The "%s" stops a percent sign in message from being read as a format.
    Rf_error("%s", message);
}

// Reads v[0] to v[2], so v needs at least three elements. The text is made from the doubles
// themselves: 2.5 shows as 2.5, not as the truncated 2.
ShownParams shown_doubles(const double* v) {
    ShownParams shown;
    for (int i = 0; i < 3; ++i) format_double(shown.value[i], sizeof shown.value[i], v[i]);
    return shown;
}

ShownParams shown_integers(const varnokel_params& block) {
    ShownParams shown;
    const int32_t v[3] = {block.n_items, block.n_clusters, block.n_partitions};
    for (int i = 0; i < 3; ++i) {
        // NA_INTEGER is the smallest int, which %d would show as -2147483648.
        if (v[i] == NA_INTEGER) std::snprintf(shown.value[i], sizeof shown.value[i], "NA");
        else std::snprintf(shown.value[i], sizeof shown.value[i], "%d", static_cast<int>(v[i]));
    }
    return shown;
}

void stop_on_fault(ParamFault fault, const varnokel_params& block, const ShownParams& shown) {
    stop_refused("internal error: the native code refused n_items = %s, n_clusters = %s, "
                 "n_partitions = %s, min_size = %d: %s does not hold",
                 shown.value[0], shown.value[1], shown.value[2], static_cast<int>(block.min_size),
                 fault_condition(fault));
}

void stop_bad_groups(const char* what) {
    stop_refused("internal error: the group expansion refused its arguments: %s", what);
}

void stop_bad_par_vector(SEXP par) {
    stop_refused("'par' must be a double vector of at least 4 elements, not %s of length %lld",
             Rf_type2char(TYPEOF(par)), static_cast<long long>(Rf_xlength(par)));
}

void stop_param_out_of_range(int which, double v) {
    char shown[64];
    format_double(shown, sizeof shown, v);
    stop_refused("internal error: the native code refused %s = %s: not a number in the 32-bit range",
             kParamNames[which], shown);
}

void stop_labels_not_numeric(SEXP labels) {
    stop_refused("internal error: the native code refused labels of type %s: not integer or double",
                 Rf_type2char(TYPEOF(labels)));
}

void stop_labels_length(long long expected, long long got) {
    stop_refused("internal error: the native code refused %lld label%s for n_items * n_partitions = %lld",
                 got, got == 1 ? "" : "s", expected);
}

void stop_not_scalar_number(SEXP x, const char* name) {
    stop_refused("'%s' must be a single whole number, not %s of length %lld", name,
             Rf_type2char(TYPEOF(x)), static_cast<long long>(Rf_xlength(x)));
}

void stop_whole_out_of_range(const char* name, int32_t lowest, int32_t highest, double v) {
    char shown[64];
    format_double(shown, sizeof shown, v);
    stop_refused("'%s' must be a whole number from %d to %d, not %s", name,
             static_cast<int>(lowest), static_cast<int>(highest), shown);
}

// %.0f writes the bounds out in full: 2^53 appears as 9007199254740992, which a 32-bit %d could
// not take.
void stop_whole_out_of_range_wide(const char* name, double lowest, double highest, double v) {
    char shown[64];
    format_double(shown, sizeof shown, v);
    stop_refused("'%s' must be a whole number from %.0f to %.0f, not %s", name, lowest, highest,
             shown);
}

void stop_bad_sizes(SEXP sizes, int32_t n_clusters) {
    stop_refused("'sizes' must be NULL or, for method uniform, an integer vector of %d size%s, "
             "not %s of length %lld",
             static_cast<int>(n_clusters), n_clusters == 1 ? "" : "s", Rf_type2char(TYPEOF(sizes)),
             static_cast<long long>(Rf_xlength(sizes)));
}

void stop_core_refused() {
    stop_refused("internal error: the native code refused input that the checks before it accepted");
}

}  // namespace varnokel
