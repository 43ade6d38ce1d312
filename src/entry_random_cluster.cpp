// The generators as R's .Call finds them, drawing from the C library
// generator seeded from the clock.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/uniform/partition.h"
#include "generate_call.h"
#include "par_decode.h"
#include "c_rand_source.h"
#include "r_interrupt.h"
#include "label_call.h"
#include "seed_clock.h"
#include "uniform_call.h"
#include "core/strata/run.h"
#include "strata_call.h"

namespace {

// The second of the last seed_rand_from_clock() in this process, for
// last_rand_seed_second; only R's thread seeds.
bool seeded = false;
std::time_t last_seed_second = 0;

// The clock in whole seconds, low 32 bits, as the seed of rand().
void seed_rand_from_clock() {
    const std::time_t now = varnokel::seed_clock_second();
    std::srand(static_cast<unsigned>(static_cast<uint64_t>(now) & 0xffffffffu));
    seeded = true;
    last_seed_second = now;
}

}  // namespace

// Seeds rand() from the clock (whole seconds, low 32 bits: equal calls within
// one second give equal results, as callers expect; ARCHITECTURE.md, design
// notes), then returns
// n_partitions partitions of n_items labels in a new integer vector, each
// with every label 1..n_clusters present when n_items >= n_clusters, and
// repaired to min_size.
extern "C" SEXP random_cluster_C(SEXP par) {
    varnokel_params block;
    varnokel::decode_generate_par(par, &block, varnokel::MinSize::as_given);
    seed_rand_from_clock();
    return varnokel::run_on_new_labels(block, [&](int32_t* labels, SEXP token) {
        varnokel::CallScratch scratch(varnokel::generate_scratch_bytes(block),
                                      varnokel::repair_scratch_bytes(block));
        varnokel::CRandDraws<varnokel::InterruptPoll> src{{token}};
        return varnokel::generate_and_repair(labels, block, src, scratch);
    });
}

// Method uniform with rand() seeded as random_cluster_C seeds it: par and
// sizes as for uniform_partitions_R, drawn without the bias of rand() % m
// (c_rand_source.h).
extern "C" SEXP uniform_partitions_rand(SEXP par, SEXP sizes) {
    varnokel::UniformShape shape;
    varnokel::decode_uniform_shape(par, sizes, &shape);
    seed_rand_from_clock();
    return varnokel::run_on_new_labels(shape.par, [&](int32_t* labels, SEXP token) {
        // Its draws come from a fast stream (c_rand_source.h), priced so.
        const varnokel::UniformCallSizes call =
            varnokel::size_uniform_call(shape, varnokel::DrawCost::words);
        varnokel::CallScratch scratch(call.plan_bytes, call.scratch_bytes);
        varnokel::CRandUniformDraws<varnokel::InterruptPoll> src{{token}};
        return varnokel::uniform_partitions(labels, shape, call.choice, src, scratch.piece[0],
                                            scratch.piece[1]);
    });
}

// Stratified partitions (core/strata/) drawing from rand() seeded from the
// clock; arguments and result as strata_partitions_R.
extern "C" SEXP strata_partitions_rand(SEXP par, SEXP sizes, SEXP order, SEXP counts) {
    varnokel::StrataShape shape;
    varnokel::decode_strata_shape(par, sizes, order, counts, &shape);
    return varnokel::labels_or_strata_fault([&](varnokel::ExtrasFault& fault) {
        return varnokel::run_on_new_labels(
            varnokel::strata_block(shape), [&](int32_t* labels, SEXP token) {
                void* scratch = varnokel::strata_scratch(shape);
                varnokel::InterruptPoll poll{token};
                return varnokel::with_strata_plan(
                    shape, poll, fault, [&](const varnokel::StrataPlan& plan) {
                        seed_rand_from_clock();
                        // Keyed by rand() once it is seeded.
                        varnokel::CRandUniformDraws<varnokel::InterruptPoll> src{poll};
                        return varnokel::strata_partitions(labels, plan, src, scratch);
                    });
            });
    });
}

// The second that the last call of random_cluster_C, uniform_partitions_rand
// or strata_partitions_rand in this process seeded rand() from, as a double;
// NA before the first.
extern "C" SEXP last_rand_seed_second(void) {
    return Rf_ScalarReal(seeded ? static_cast<double>(last_seed_second) : NA_REAL);
}
