#include "label_call.h"

#include <cstring>

namespace varnokel {

SEXP new_label_vector(const varnokel_params& block) {
    return Rf_allocVector(INTSXP, static_cast<R_xlen_t>(block.n_items) * block.n_partitions);
}

SEXP copy_label_vector(SEXP labels) {
    const R_xlen_t len = XLENGTH(labels);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    if (len > 0)
        std::memcpy(INTEGER(out), INTEGER(labels), static_cast<size_t>(len) * sizeof(int));
    DUPLICATE_ATTRIB(out, labels);
    UNPROTECT(1);
    return out;
}

}  // namespace varnokel
