// Group randomisation, for .Call: the labels drawn over the groups given to
// the items of each group.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/groups/expand.h"
#include "core/groups/index.h"
#include "r_interrupt.h"
#include "r_messages.h"
#include "result_alloc.h"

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

    SEXP out = PROTECT(varnokel::alloc_result(INTSXP, static_cast<R_xlen_t>(n_items * parts), "label"));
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

namespace {

// The index of groups (an integer or double vector of n >= 1 values, no NA)
// by increasing value, or R_NilValue when they are not whole numbers in a
// range that a table serves; groups itself when its values are already
// 1..G, every one present.
template <class T>
SEXP index_of(SEXP groups, const T* v, SEXP token) {
    const int64_t n = XLENGTH(groups);
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    int64_t lo = 0, hi = 0;
    bool whole = false;
    varnokel::Status status = varnokel::whole_range(v, n, &lo, &hi, &whole, poll, budget);
    varnokel::finish_core_call(status, token);
    if (!whole || !varnokel::dense_range(lo, hi, n)) return R_NilValue;
    int32_t* table = reinterpret_cast<int32_t*>(R_alloc(static_cast<size_t>(hi - lo + 1), sizeof(int32_t)));
    int32_t n_groups = 0;
    status = varnokel::rank_table(v, n, lo, hi, table, &n_groups, poll, budget);
    varnokel::finish_core_call(status, token);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(n_groups));
    if (TYPEOF(groups) == INTSXP && lo == 1 && n_groups == hi) {
        SET_VECTOR_ELT(out, 0, groups);
    } else {
        SEXP of = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n));
        SET_VECTOR_ELT(out, 0, of);
        status = varnokel::map_ranks(v, n, lo, table, INTEGER(of), poll, budget);
        varnokel::finish_core_call(status, token);
    }
    UNPROTECT(1);
    return out;
}

}  // namespace

// groups: an integer or double vector of at least one value, no NA (the R
// side checks). list(of, n_groups): each item's group in 1..n_groups, the
// groups numbered by increasing value; NULL when the values are not whole
// numbers within a range that a table over it serves (core/groups/index.h).
extern "C" SEXP group_index_native(SEXP groups) {
    if ((TYPEOF(groups) != INTSXP && TYPEOF(groups) != REALSXP) || XLENGTH(groups) == 0)
        varnokel::stop_bad_groups("'groups' must be a non-empty integer or double vector");
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    SEXP out = TYPEOF(groups) == INTSXP ? index_of(groups, INTEGER(groups), token)
                                        : index_of(groups, REAL(groups), token);
    UNPROTECT(1);
    return out;
}
