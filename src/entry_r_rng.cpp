// Generation and repair drawing from R's generator, for .Call. The same core
// code as the C-rand entry points; only the draw source differs. R's
// generator state is read once before the first draw and saved once after
// the last, also when an interrupt ends the call.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/repair/size_repair.h"
#include "generate_call.h"
#include "par_decode.h"
#include "label_call.h"
#include "r_rng_source.h"
#include "scratch.h"
#include "core/uniform/partition.h"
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

// run_on_new_labels with work(labels, src) drawing from R's generator.
template <class Work>
SEXP on_labels_from_r(const varnokel_params& block, Work&& work) {
    return varnokel::run_on_new_labels(block, [&](int32_t* labels, SEXP token) {
        return drawing_from_r(token, [&](varnokel::RRngSource& src) { return work(labels, src); });
    });
}

}  // namespace

// A new integer vector of n_items * n_partitions labels, partition-major,
// drawn with R_unif_index. Bad parameters are an R error raised before R's
// generator is touched.
extern "C" SEXP random_partitions_R(SEXP par) {
    varnokel_params block;
    varnokel::decode_generate_par(par, &block);
    return on_labels_from_r(block,
                            [&](int32_t* labels, varnokel::RRngSource& src) {
                                varnokel::CallScratch scratch(
                                    varnokel::generate_scratch_bytes(block),
                                    varnokel::repair_scratch_bytes(block));
                                return varnokel::generate_and_repair(labels, block, src, scratch);
                            });
}

// Method uniform: par (n_items, n_clusters, n_partitions, min_size[,
// max_size]) and sizes (NULL or n_clusters fixed sizes) as
// decode_uniform_shape reads them. A new integer vector of n_items *
// n_partitions labels, partition-major, every labelling whose cluster sizes
// all lie in max(min_size, 1)..max_size (or equal sizes) equally likely;
// draws with unif_rand and R_unif_index. Bad arguments are an R error raised
// before R's generator is touched.
extern "C" SEXP uniform_partitions_R(SEXP par, SEXP sizes) {
    varnokel::UniformShape shape;
    varnokel::decode_uniform_shape(par, sizes, &shape);
    return on_labels_from_r(shape.par,
                            [&](int32_t* labels, varnokel::RRngSource& src) {
                                const varnokel::UniformCallSizes call =
                                    varnokel::size_uniform_call(shape);
                                varnokel::CallScratch scratch(call.plan_bytes, call.scratch_bytes);
                                return varnokel::uniform_partitions(labels, shape, call.choice, src,
                                                                    scratch.piece[0], scratch.piece[1]);
                            });
}

// A repaired integer copy of labels (an integer or double vector of labels,
// label_read.h), attributes included; the argument itself is left as it
// was. par is (n_items, n_clusters, n_partitions, min_size), with n_items *
// n_partitions == length(labels). R's generator is read only after the copy.
extern "C" SEXP repair_min_size_R(SEXP labels, SEXP par) {
    varnokel_params block;
    varnokel::decode_repair_par(labels, par, &block);
    return varnokel::run_on_label_copy(labels, [&](int32_t* out, SEXP token) {
        return drawing_from_r(token, [&](varnokel::RRngSource& src) {
            alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
            void* scratch =
                varnokel::call_scratch(varnokel::repair_scratch_bytes(block), stack_buf);
            return varnokel::repair_min_size(out, block, src, scratch);
        });
    });
}
