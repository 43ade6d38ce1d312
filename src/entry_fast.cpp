// The fast generator as R's .Call finds it: partitions drawn or repaired on
// one or more threads, every partition from its own stream under a key that
// R's generator supplies, so set.seed() governs the result and the thread
// count does not.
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

namespace {

// The call's key from kFastKeyDraws unif_rand() draws, made and saved
// (PutRNGstate) before any work starts: R's stream moves on by exactly
// these draws, also when the call is interrupted.
varnokel::PhiloxKey draw_fast_key() {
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

// Builds the plan of method uniform for block in R_alloc'd memory, polling R.
varnokel::Status build_plan(varnokel::UniformPlan* plan, const varnokel_params& block,
                            SEXP token) {
    const size_t bytes = varnokel::uniform_plan_bytes(block);
    void* memory = bytes ? R_alloc(bytes, 1) : nullptr;
    varnokel::InterruptPoll poll{token};
    varnokel::PollBudget budget;
    return varnokel::build_uniform_plan(plan, block, varnokel::choose_uniform_sampler(block),
                                        memory, poll, budget);
}

}  // namespace

// par as for random_cluster_C; method 0 complete, 1 uniform; threads >= 1.
// A new integer vector of n_items * n_partitions labels. Bad arguments are
// an R error raised before R's generator is touched.
extern "C" SEXP fast_partitions(SEXP par, SEXP method, SEXP threads) {
    const int32_t method_code = varnokel::decode_whole_arg(method, "method", 0, 1);
    varnokel_params block;
    if (method_code == 1) varnokel::decode_uniform_par(par, &block);
    else varnokel::decode_generate_par(par, &block);
    const int used = threads_for(block, threads);
    return varnokel::run_on_labels(
        varnokel::new_label_vector(block, used == 1), [&](int32_t* labels, SEXP token) {
            varnokel::FastJob job{labels, block, draw_fast_key(), true};
            varnokel::UniformPlan plan;  // built once here; the threads only read it
            if (method_code == 1 && block.n_partitions > 0) {
                const varnokel::Status built = build_plan(&plan, block, token);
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
