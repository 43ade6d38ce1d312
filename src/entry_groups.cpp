// Group randomisation, for .Call: the labels drawn over the groups given to
// the items of each group.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/groups/expand.h"
#include "r_interrupt.h"
#include "r_messages.h"

// group_labels: an integer vector of n_partitions partitions of the groups,
// partition-major; group_of: an integer vector, item i's group in
// 1..n_groups, n_groups = length(group_labels) / n_partitions. A new integer
// vector of length(group_of) * n_partitions labels, partition-major, item i
// of partition p labelled as its group is in p. One pass that Ctrl-C or a
// time limit stops.
extern "C" SEXP expand_groups_native(SEXP group_labels, SEXP group_of, SEXP n_partitions) {
    if (TYPEOF(group_labels) != INTSXP || TYPEOF(group_of) != INTSXP)
        varnokel::stop_bad_groups("'group_labels' and 'group_of' must be integer vectors");
    if (TYPEOF(n_partitions) != REALSXP || XLENGTH(n_partitions) != 1)
        varnokel::stop_bad_groups("'n_partitions' must be one double");
    const double parts = REAL(n_partitions)[0];
    const double n_items = static_cast<double>(XLENGTH(group_of));
    const double n_labels = static_cast<double>(XLENGTH(group_labels));
    if (!(parts >= 0 && parts <= 2147483647.0 && parts == static_cast<double>(static_cast<int64_t>(parts))))
        varnokel::stop_bad_groups("'n_partitions' must be a whole number in 0..2147483647");
    if (parts == 0 ? n_labels != 0 : n_labels != parts * static_cast<double>(static_cast<int64_t>(n_labels / parts)))
        varnokel::stop_bad_groups("length(group_labels) must be a multiple of n_partitions");
    if (n_items * parts > 2147483647.0)
        varnokel::stop_bad_groups("length(group_of) * n_partitions must be at most 2147483647");
    const int64_t n_parts = static_cast<int64_t>(parts);
    if (n_parts == 0) return Rf_allocVector(INTSXP, 0);
    const int64_t n_groups = static_cast<int64_t>(n_labels) / n_parts;

    SEXP out = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n_items * parts)));
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    const varnokel::Status status =
        varnokel::expand_group_labels(INTEGER(group_labels), n_groups, n_parts, INTEGER(group_of),
                                      static_cast<int64_t>(n_items), INTEGER(out), poll, budget);
    if (status == varnokel::Status::refused)
        varnokel::stop_bad_groups("every element of 'group_of' must lie in 1..n_groups");
    varnokel::finish_core_call(status, token);
    UNPROTECT(2);
    return out;
}
