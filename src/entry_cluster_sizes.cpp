// cluster_sizes() in R: the size of every cluster of every partition.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/count/cluster_sizes.h"
#include "par_decode.h"
#include "r_interrupt.h"
#include "result_alloc.h"

namespace {

// The first k levels of the factor x, or R_NilValue when x is no factor or
// has fewer than k levels.
SEXP level_names(SEXP x, int32_t k) {
    if (!Rf_isFactor(x)) return R_NilValue;
    SEXP levels = Rf_getAttrib(x, R_LevelsSymbol);
    if (TYPEOF(levels) != STRSXP || XLENGTH(levels) < k) return R_NilValue;
    if (XLENGTH(levels) == k) return levels;
    SEXP first = PROTECT(Rf_allocVector(STRSXP, k));
    for (int32_t i = 0; i < k; ++i) SET_STRING_ELT(first, i, STRING_ELT(levels, i));
    UNPROTECT(1);
    return first;
}

// The result in its final shape: without a dim on x and with one partition
// a vector named by the levels, else an n_clusters x n_partitions matrix
// whose rows are named by the levels and columns by the columns of x.
SEXP new_sizes(SEXP x, const varnokel_params& block) {
    const R_xlen_t cells = static_cast<R_xlen_t>(block.n_clusters) * block.n_partitions;
    SEXP out = PROTECT(varnokel::alloc_result(INTSXP, cells, "count"));
    SEXP rows = PROTECT(level_names(x, block.n_clusters));
    SEXP x_dim = Rf_getAttrib(x, R_DimSymbol);
    if (Rf_isNull(x_dim) && block.n_partitions == 1) {
        if (!Rf_isNull(rows)) Rf_setAttrib(out, R_NamesSymbol, rows);
        UNPROTECT(2);
        return out;
    }
    SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(dim)[0] = block.n_clusters;
    INTEGER(dim)[1] = block.n_partitions;
    Rf_setAttrib(out, R_DimSymbol, dim);
    SEXP x_dimnames = Rf_getAttrib(x, R_DimNamesSymbol);
    SEXP cols = Rf_isNull(x_dimnames) ? R_NilValue : VECTOR_ELT(x_dimnames, 1);
    if (!Rf_isNull(rows) || !Rf_isNull(cols)) {
        SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
        SET_VECTOR_ELT(dimnames, 0, rows);
        SET_VECTOR_ELT(dimnames, 1, cols);
        Rf_setAttrib(out, R_DimNamesSymbol, dimnames);
        UNPROTECT(1);
    }
    UNPROTECT(3);
    return out;
}

}  // namespace

// x: an integer vector (a factor's codes included) or a double vector of
// labels (label_read.h), n_items * n_partitions of them, partition p in
// x[p * n_items ..]; par: the usual double block, min_size ignored. Returns
// the n_clusters sizes of each partition in the shape new_sizes() gives;
// labels outside 1..n_clusters and NA count for no cluster, and when some
// other than NA do, the attribute "varnokel_outside" holds c(how many,
// 1-based index of the first). One pass over x; Ctrl-C or a time limit
// stops it.
extern "C" SEXP cluster_sizes_native(SEXP x, SEXP par) {
    varnokel_params block;
    varnokel::decode_label_par(x, par, &block, varnokel::MinSize::as_given);
    SEXP out = PROTECT(new_sizes(x, block));
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    varnokel::Outsiders outsiders;
    const varnokel::Status status = varnokel::with_label_data(x, [&](const auto* v) {
        return varnokel::cluster_sizes(v, block, INTEGER(out), &outsiders, poll, budget);
    });
    varnokel::finish_core_call(status, token);
    if (outsiders.count > 0) {
        SEXP found = PROTECT(Rf_allocVector(REALSXP, 2));
        REAL(found)[0] = static_cast<double>(outsiders.count);
        REAL(found)[1] = static_cast<double>(outsiders.first + 1);
        Rf_setAttrib(out, Rf_install("varnokel_outside"), found);
        UNPROTECT(1);
    }
    UNPROTECT(2);
    return out;
}
