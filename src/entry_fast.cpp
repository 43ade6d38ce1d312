// The fast generator as R's .Call finds it: partitions drawn or repaired on
// one or more threads, every partition from its own stream under a key that
// R's generator supplies, so set.seed() governs the result and the thread
// count does not.
#include <cmath>
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Random.h>

#include "varnokel.h"
#include "core/fast/run.h"
#include "core/uniform/plan.h"
#include "par_decode.h"
#include "label_call.h"
#include "r_messages.h"
#include "uniform_call.h"

namespace {

// The call's key from kFastKeyDraws unif_rand() draws, made and saved
// (PutRNGstate) before any work starts: R's stream moves on by exactly
// these draws, also when the call is interrupted.
varnokel::FastKey draw_fast_key() {
    double u[varnokel::kFastKeyDraws];
    GetRNGstate();
    for (double& x : u) x = unif_rand();
    PutRNGstate();
    return varnokel::fast_key_from_uniforms(u);
}

// The threads that a job on block can use of those that the argument
// threads asks for (a whole number >= 1, checked here).
int threads_for(const varnokel_params& block, SEXP threads) {
    const int32_t asked = varnokel::decode_whole_arg(threads, "threads", 1, INT32_MAX);
    return varnokel::threads_to_use(asked, block.n_partitions, block.n_items);
}

// Stream indices are exact in a double up to here: 2^53.
constexpr double kLastStream = 9007199254740992.0;

// The stream index of the call's partition 0 from first, the 1-based index
// of the call's first partition in the key's stream: a whole number with
// 1 <= first and first + n_partitions - 1 <= 2^53 (checked here).
int64_t decode_first_stream(SEXP first, int32_t n_partitions) {
    if ((TYPEOF(first) != INTSXP && TYPEOF(first) != REALSXP) || XLENGTH(first) != 1)
        varnokel::stop_not_scalar_number(first, "first");
    double v;
    if (TYPEOF(first) == INTSXP) v = INTEGER(first)[0] == NA_INTEGER ? NA_REAL : INTEGER(first)[0];
    else v = REAL(first)[0];
    const double highest = kLastStream - (n_partitions > 0 ? n_partitions - 1 : 0);
    if (!(v >= 1 && v <= highest && v == std::trunc(v)))
        varnokel::stop_whole_out_of_range_wide("first", 1, highest, v);
    return static_cast<int64_t>(v) - 1;
}

// Runs job on used threads (threads_for), with their scratch from R_alloc
// (released by R when the call ends, an error included), polling R for
// interrupts on this thread. Every thread is joined when it returns.
varnokel::Status run_fast(const varnokel::FastJob& job, int used, SEXP token) {
    const size_t bytes = varnokel::FastScratchLayout(job).bytes() * static_cast<size_t>(used);
    unsigned char* scratch =
        bytes ? reinterpret_cast<unsigned char*>(R_alloc(bytes, 1)) : nullptr;
    varnokel::InterruptPoll poll{token};
    return varnokel::run_fast_job(job, used, scratch, poll);
}

// Builds the plan of method uniform for shape in R_alloc'd memory, polling R.
varnokel::Status build_plan(varnokel::UniformPlan* plan, const varnokel::UniformShape& shape,
                            SEXP token) {
    // The fast streams price their draws as words; the scratch of every
    // thread follows from the plan (uniform_scratch_bytes(plan)).
    const varnokel::UniformChoice choice =
        varnokel::choose_uniform_sampler(shape, varnokel::DrawCost::words);
    const size_t bytes = varnokel::uniform_plan_bytes(choice);
    void* memory = bytes ? R_alloc(bytes, 1) : nullptr;
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    return varnokel::build_uniform_plan(plan, shape, choice, memory, poll, budget);
}

}  // namespace

// par as for random_cluster_C (method uniform: and max_size); method 0
// complete, 1 uniform; threads >= 1; first: the 1-based stream index of the
// call's first partition (partition p, 0-based, draws from stream
// first - 1 + p), 1 <= first, first + n_partitions - 1 <= 2^53; sizes NULL,
// or for method uniform n_clusters fixed cluster sizes. A new integer
// vector of n_items * n_partitions labels. Bad arguments are an R error
// raised before R's generator is touched.
extern "C" SEXP fast_partitions(SEXP par, SEXP method, SEXP threads, SEXP first, SEXP sizes) {
    const int32_t method_code = varnokel::decode_whole_arg(method, "method", 0, 1);
    varnokel::UniformShape shape;
    if (method_code == 1) {
        varnokel::decode_uniform_shape(par, sizes, &shape);
    } else {
        varnokel::decode_generate_par(par, &shape.par);
        if (!Rf_isNull(sizes)) varnokel::stop_bad_sizes(sizes, shape.par.n_clusters);
    }
    const varnokel_params& block = shape.par;
    const int used = threads_for(block, threads);
    const int64_t first_stream = decode_first_stream(first, block.n_partitions);
    return varnokel::run_on_labels(
        varnokel::new_label_vector(block), [&](int32_t* labels, SEXP token) {
            varnokel::FastJob job{labels, block, draw_fast_key(), true};
            job.first_stream = first_stream;
            if (used == 1) {  // after the key, which an interrupt must not skip
                const varnokel::Status present = varnokel::make_labels_present(labels, block, token);
                if (present != varnokel::Status::done) return present;
            }
            varnokel::UniformPlan plan;  // built once here; the threads only read it
            if (method_code == 1 && block.n_partitions > 0) {
                const varnokel::Status built = build_plan(&plan, shape, token);
                if (built != varnokel::Status::done) return built;
                job.uniform = &plan;
            }
            return run_fast(job, used, token);
        });
}

// labels and par as for repair_min_size_R; threads >= 1. A repaired integer
// copy of labels, attributes included.
extern "C" SEXP fast_repair(SEXP labels, SEXP par, SEXP threads) {
    varnokel_params block;
    varnokel::decode_repair_par(labels, par, &block);
    const int used = threads_for(block, threads);
    return varnokel::run_on_labels(varnokel::label_vector_like(labels), [&](int32_t* out,
                                                                            SEXP token) {
        const varnokel::FastJob job{out, block, draw_fast_key(), false};
        const varnokel::Status copied = varnokel::copy_labels_polling(labels, out, token);
        if (copied != varnokel::Status::done) return copied;
        return run_fast(job, used, token);
    });
}
