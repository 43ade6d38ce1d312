// Every R error that the native code raises, worded in one place. The
// argument errors name the argument and show the value that R passed. The
// R functions check every rule first, so each of these is an internal error
// (class varnokel_error_internal) unless a raw call made it.
#ifndef VARNOKEL_R_MESSAGES_H
#define VARNOKEL_R_MESSAGES_H

#include "varnokel.h"
#include "core/base/param_rules.h"

namespace varnokel {

// Raises the message formatted as by printf() as an internal error of the
// package (R/conditions.R). Call it with no C++ object that has a
// destructor alive.
[[noreturn]] void stop_refused(const char* format, ...) __attribute__((format(printf, 1, 2)));

// n_items, n_clusters and n_partitions as the caller received them: R's
// spelling of the doubles of a .Call block, or the integers of a .C block
// (NA for NA_INTEGER).
struct ShownParams {
    char value[3][32];
};
ShownParams shown_doubles(const double* v);
ShownParams shown_integers(const varnokel_params& block);

// The error for a rule of param_rules.h that block breaks.
[[noreturn]] void stop_on_fault(ParamFault fault, const varnokel_params& block,
                                const ShownParams& shown);

// par is not a double vector of at least four elements.
[[noreturn]] void stop_bad_par_vector(SEXP par);

// Parameter `which` (0 n_items, 1 n_clusters, 2 n_partitions, 3 min_size) is NaN,
// infinite or outside the 32-bit range.
[[noreturn]] void stop_param_out_of_range(int which, double v);

// The labels of a .Call on labels.
[[noreturn]] void stop_labels_not_numeric(SEXP labels);
[[noreturn]] void stop_labels_length(long long expected, long long got);

// A scalar argument of an entry point (threads, method) that is not one
// number, or not a whole number within lowest..highest.
[[noreturn]] void stop_not_scalar_number(SEXP x, const char* name);
[[noreturn]] void stop_whole_out_of_range(const char* name, int32_t lowest, int32_t highest,
                                          double v);

// The same for a whole number within lowest..highest beyond the 32-bit
// range (first, a stream index up to 2^53).
[[noreturn]] void stop_whole_out_of_range_wide(const char* name, double lowest, double highest,
                                               double v);

// sizes of a fast call: not NULL, and not an integer vector of n_clusters
// sizes for method uniform.
[[noreturn]] void stop_bad_sizes(SEXP sizes, int32_t n_clusters);

// The arguments of the group expansion (entry_groups.cpp), which only a raw
// call can get wrong; what names the rule broken.
[[noreturn]] void stop_bad_groups(const char* what);

// The core refused input that the checks accepted: a bug, or labels that
// a raw call passed unchecked (a double that is not a label).
[[noreturn]] void stop_core_refused();

}  // namespace varnokel

#endif
