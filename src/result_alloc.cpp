#include "result_alloc.h"

namespace varnokel {

namespace {

// The vector comes back in holder, a protected list of one, not as the
// value of R_tryCatchError: a value that passes through R's tryCatch
// keeps references from its frames, so R would copy the whole result the
// first time anything set an attribute on it (dim(x) <- .. in
// random_partitions(), twice the memory and a copy of every label).
struct Request {
    SEXPTYPE type;
    R_xlen_t length;
    SEXP holder;
};

SEXP allocate(void* data) {
    const Request* request = static_cast<const Request*>(data);
    SET_VECTOR_ELT(request->holder, 0, Rf_allocVector(request->type, request->length));
    return R_NilValue;
}

// Whatever R's allocation raised (out of memory, R's vector size limits),
// the call ends in the package's error below; NULL marks the failure.
SEXP refused(SEXP, void*) { return R_NilValue; }

}  // namespace

SEXP alloc_result(SEXPTYPE type, R_xlen_t length, const char* what) {
    // Below this many elements a failure means R has run out of memory as
    // a whole, and the handler would cost more than the allocation.
    constexpr R_xlen_t kCaught = R_xlen_t{1} << 20;
    if (length < kCaught) return Rf_allocVector(type, length);
    SEXP holder = PROTECT(Rf_allocVector(VECSXP, 1));
    Request request{type, length, holder};
    R_tryCatchError(allocate, &request, refused, nullptr);
    SEXP out = VECTOR_ELT(holder, 0);
    if (out != R_NilValue) {
        // Replacing it drops the list's reference: out is referenced by
        // nothing, as a plain Rf_allocVector's result is.
        PROTECT(out);
        SET_VECTOR_ELT(holder, 0, R_NilValue);
        UNPROTECT(2);
        return out;
    }
    UNPROTECT(1);
    const double bytes = static_cast<double>(length) * (type == REALSXP ? sizeof(double) : sizeof(int));
    SEXP cells = PROTECT(Rf_ScalarReal(static_cast<double>(length)));
    SEXP size = PROTECT(Rf_ScalarReal(bytes));
    SEXP name = PROTECT(Rf_mkString(what));
    SEXP call = PROTECT(Rf_lang4(Rf_install("stop_too_large"), cells, size, name));
    SEXP ns = PROTECT(R_FindNamespace(PROTECT(Rf_mkString("varnokel"))));
    Rf_eval(call, ns);  // raises the error
    UNPROTECT(6);
    Rf_error("the result would hold %g elements, more than R can allocate", static_cast<double>(length));
}

}  // namespace varnokel
