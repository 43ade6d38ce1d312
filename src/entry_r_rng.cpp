// Generation and repair drawing from R's generator, for .Call. The same core
// code as the C-rand entry points; only the draw source differs. R's
// generator state is read once before the first draw and saved once after
// the last, also when an interrupt ends the call.
#include <cstdint>
#include <cstring>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/size_repair.h"
#include "generate_call.h"
#include "par_decode.h"
#include "r_interrupt.h"
#include "r_rng_source.h"
#include "scratch.h"
#include "core/uniform_partition.h"
#include "uniform_call.h"

namespace {

// Runs work(src) between one GetRNGstate and one PutRNGstate, the latter
// also when work stops early on an interrupt.
template <class Work>
varnokel::Status drawing_from_r(SEXP token, Work&& work) {
    varnokel::RRngSource src{{token}};
    GetRNGstate();
    const varnokel::Status status = work(src);
    PutRNGstate();
    return status;
}

}  // namespace

// A new integer vector of n_items * n_partitions labels, partition-major,
// drawn with R_unif_index. Bad parameters are an R error raised before R's
// generator is touched.
extern "C" SEXP random_partitions_R(SEXP par) {
    varnokel_params block;
    varnokel::decode_generate_par(par, &block);

    const R_xlen_t len = static_cast<R_xlen_t>(block.n_items) * block.n_partitions;
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::GenerateScratch scratch(block);

    const varnokel::Status status = drawing_from_r(token, [&](varnokel::RRngSource& src) {
        return varnokel::generate_and_repair(INTEGER(out), block, src, scratch);
    });
    varnokel::r_unless_done(status, token);
    UNPROTECT(2);
    return out;
}

// Method uniform: a new integer vector of n_items * n_partitions labels,
// partition-major, every labelling with all clusters >= max(min_size, 1)
// equally likely; draws with unif_rand and R_unif_index. Bad parameters are
// an R error raised before R's generator is touched.
extern "C" SEXP uniform_partitions_R(SEXP par) {
    varnokel_params block;
    varnokel::decode_uniform_par(par, &block);

    const R_xlen_t len = static_cast<R_xlen_t>(block.n_items) * block.n_partitions;
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    SEXP token = PROTECT(varnokel::r_interrupt_token());
    varnokel::UniformScratch scratch(block);

    const varnokel::Status status = drawing_from_r(token, [&](varnokel::RRngSource& src) {
        return varnokel::uniform_partitions(INTEGER(out), block, src, scratch.plan, scratch.sizes);
    });
    varnokel::r_unless_done(status, token);
    UNPROTECT(2);
    return out;
}

// A repaired copy of the integer vector labels (attributes included); the
// argument itself is left as it was. par is (n_items, n_clusters,
// n_partitions, min_size), with n_items * n_partitions == length(labels).
extern "C" SEXP repair_min_size_R(SEXP labels, SEXP par) {
    varnokel_params block;
    varnokel::decode_repair_par(labels, par, &block);

    const R_xlen_t len = XLENGTH(labels);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    if (len > 0)
        std::memcpy(INTEGER(out), INTEGER(labels), static_cast<size_t>(len) * sizeof(int));
    DUPLICATE_ATTRIB(out, labels);
    SEXP token = PROTECT(varnokel::r_interrupt_token());

    alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
    void* scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(block), stack_buf);

    const varnokel::Status status = drawing_from_r(token, [&](varnokel::RRngSource& src) {
        return varnokel::repair_min_size(INTEGER(out), block, src, scratch);
    });
    varnokel::r_unless_done(status, token);
    UNPROTECT(2);
    return out;
}
