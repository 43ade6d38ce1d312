#include "result_alloc.h"

namespace varnokel {

namespace {

struct Request {
    SEXPTYPE type;
    R_xlen_t length;
};

SEXP allocate(void* data) {
    const Request* request = static_cast<const Request*>(data);
    return Rf_allocVector(request->type, request->length);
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
    Request request{type, length};
    SEXP out = R_tryCatchError(allocate, &request, refused, nullptr);
    if (out != R_NilValue) return out;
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
