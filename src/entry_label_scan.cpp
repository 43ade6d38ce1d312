// The checks of repair_min_size() and cluster_sizes() on the labels, as one
// native pass whose findings R reports.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/count/label_scan.h"
#include "par_decode.h"
#include "r_interrupt.h"

// labels and par as for repair_min_size_R (any min_size >= 0; 0 looks for
// no short partition). NULL when the labels pass and none other than NA
// lies outside 1..n_clusters; else c(the 1-based index of the first element
// that is not a label or 0, the first partition that holds fewer than
// n_clusters * min_size labels in 1..n_clusters or 0, the labels in
// 1..n_clusters it holds, how many labels other than NA lie outside
// 1..n_clusters, the 1-based index of the first or 0). One pass that
// Ctrl-C or a time limit stops.
extern "C" SEXP scan_labels_native(SEXP labels, SEXP par) {
    varnokel_params block;
    varnokel::decode_label_par(labels, par, &block, varnokel::MinSize::checked);
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    varnokel::LabelScan scan;
    const varnokel::Status status = varnokel::with_label_data(labels, [&](const auto* v) {
        return varnokel::scan_labels(v, block, &scan, poll, budget);
    });
    varnokel::finish_core_call(status, token);
    UNPROTECT(1);
    if (scan.bad_element < 0 && scan.short_partition < 0 && scan.outside.count == 0)
        return R_NilValue;
    SEXP found = PROTECT(Rf_allocVector(REALSXP, 5));
    REAL(found)[0] = static_cast<double>(scan.bad_element + 1);
    REAL(found)[1] = static_cast<double>(scan.short_partition + 1);
    REAL(found)[2] = static_cast<double>(scan.short_held);
    REAL(found)[3] = static_cast<double>(scan.outside.count);
    REAL(found)[4] = static_cast<double>(scan.outside.first + 1);
    UNPROTECT(1);
    return found;
}
