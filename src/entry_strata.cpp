// Stratified partitions (core/strata/) from R's generator and from the fast
// streams. A shape that the sampler cannot serve returns its reason as a
// string, which R raises as an argument error; R's generator is then left
// as it was.
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Random.h>

#include "varnokel.h"
#include "core/fast/source.h"
#include "core/strata/run.h"
#include "par_decode.h"
#include "label_call.h"
#include "r_interrupt.h"
#include "r_messages.h"
#include "r_rng_source.h"
#include "strata_call.h"

// par (n_items, n_clusters, n_partitions, lo, hi), sizes, order and counts
// as decode_strata_shape reads them; every labelling that meets the strata
// and the bounds (or the counts) equally likely, drawn from R's generator.
extern "C" SEXP strata_partitions_R(SEXP par, SEXP sizes, SEXP order, SEXP counts) {
    varnokel::StrataShape shape;
    varnokel::decode_strata_shape(par, sizes, order, counts, &shape);
    return varnokel::labels_or_strata_fault([&](varnokel::ExtrasFault& fault) {
        return varnokel::run_on_new_labels(
            varnokel::strata_block(shape), [&](int32_t* labels, SEXP token) {
                void* scratch = varnokel::strata_scratch(shape);
                // Read before the plan (GetRNGstate may raise an error), saved
                // unless the plan refused the shape.
                GetRNGstate();
                varnokel::RRngSource src{{token}};
                const varnokel::Status status = varnokel::with_strata_plan(
                    shape, src, fault, [&](const varnokel::StrataPlan& plan) {
                        return varnokel::strata_partitions(labels, plan, src, scratch);
                    });
                if (fault == varnokel::ExtrasFault::none) PutRNGstate();
                return status;
            });
    });
}

namespace {

varnokel::FastKey key_from(const double* u) { return varnokel::fast_key_from_uniforms(u); }

}  // namespace

// The same from the fast streams: threads >= 1, first the 1-based stream
// index of the call's first partition (partition p, 0-based, draws from
// stream first - 1 + p). The key's four unif_rand() draws are saved unless
// the plan refused the shape.
extern "C" SEXP strata_partitions_fast(SEXP par, SEXP sizes, SEXP order, SEXP counts, SEXP threads,
                                       SEXP first) {
    varnokel::StrataShape shape;
    varnokel::decode_strata_shape(par, sizes, order, counts, &shape);
    const int32_t asked = varnokel::decode_whole_arg(threads, "threads", 1, INT32_MAX);
    const int used = varnokel::threads_to_use(asked, shape.n_partitions, shape.n);
    const double first_index = Rf_asReal(first);
    if (!(first_index >= 1 && first_index + shape.n_partitions - 1 <= 9007199254740992.0 &&
          first_index == static_cast<double>(static_cast<int64_t>(first_index))))
        varnokel::stop_refused("'first' must be a whole number from 1 to 2^53 - n_partitions + 1");
    const varnokel_params block = varnokel::strata_block(shape);
    return varnokel::labels_or_strata_fault([&](varnokel::ExtrasFault& fault) {
        return varnokel::run_on_labels(varnokel::new_label_vector(block), [&](int32_t* labels,
                                                                              SEXP token) {
            const size_t bytes = varnokel::strata_thread_bytes(shape) * static_cast<size_t>(used);
            unsigned char* scratch = reinterpret_cast<unsigned char*>(R_alloc(bytes + 8, 1));
            double u[varnokel::kFastKeyDraws];
            GetRNGstate();
            for (double& x : u) x = unif_rand();
            const varnokel::FastKey key = key_from(u);
            varnokel::InterruptPoll poll{token};
            const varnokel::Status status = varnokel::with_strata_plan(
                shape, poll, fault, [&](const varnokel::StrataPlan& plan) {
                    if (used == 1) {  // this thread writes every label
                        const varnokel::Status present =
                            varnokel::make_labels_present(labels, block, token);
                        if (present != varnokel::Status::done) return present;
                    }
                    return varnokel::run_strata_fast(plan, labels, key,
                                                     static_cast<int64_t>(first_index) - 1, used,
                                                     scratch, poll);
                });
            if (fault == varnokel::ExtrasFault::none) PutRNGstate();
            return status;
        });
    });
}
