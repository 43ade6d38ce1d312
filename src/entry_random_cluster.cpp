// The generator as R's .Call finds it, drawing from the C library generator.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "c_rand_source.h"
#include "core/generator.h"
#include "core/size_repair.h"
#include "par_decode.h"
#include "r_interrupt.h"
#include "scratch.h"

namespace {

// rand(), with polls that notice Ctrl-C and time limits.
struct InterruptibleCRand : varnokel::CRandSource {
    bool keep_going() { return !varnokel::r_interrupt_pending(); }
};

}  // namespace

// Seeds rand() from the clock (whole seconds, low 32 bits), then returns
// n_partitions partitions of n_items labels in a new integer vector, each
// with every label 1..n_clusters present when n_items >= n_clusters, and
// repaired to min_size.
extern "C" SEXP random_cluster_C(SEXP par) {
    varnokel_params block;
    varnokel::decode_generate_par(par, &block);

    const std::time_t now = std::time(nullptr);
    std::srand(static_cast<unsigned>(static_cast<uint64_t>(now) & 0xffffffffu));

    const R_xlen_t len = static_cast<R_xlen_t>(block.n_items) * block.n_partitions;
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    int32_t* labels = INTEGER(out);

    alignas(8) unsigned char gen_buf[varnokel::kStackScratch];
    alignas(8) unsigned char rep_buf[varnokel::kStackScratch];
    void* gen_scratch =
        varnokel::call_scratch(varnokel::generate_scratch_bytes(block), gen_buf);
    void* rep_scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(block), rep_buf);

    InterruptibleCRand src;
    const bool done = varnokel::generate_partitions(labels, block, src, gen_scratch) &&
                      varnokel::repair_min_size(labels, block, src, rep_scratch);
    UNPROTECT(1);
    if (!done) varnokel::r_stop_interrupted();
    return out;
}
