// One generation call as both .Call entry points run it: scratch prepared
// first (it may allocate, and so raise an R error), then the partitions and
// the size repair drawn from one source.
#ifndef VARNOKEL_GENERATE_CALL_H
#define VARNOKEL_GENERATE_CALL_H

#include <cstdint>

#include "varnokel.h"
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "core/base/status.h"
#include "scratch.h"

namespace varnokel {

// Stack buffers for small calls, R_alloc'd memory for large ones. Trivially
// destructible, so an R error may unwind over it. Not copyable: the
// pointers may point into the object itself.
struct GenerateScratch {
    alignas(8) unsigned char gen_buf[kStackScratch];
    alignas(8) unsigned char rep_buf[kStackScratch];
    void* gen = nullptr;
    void* rep = nullptr;

    explicit GenerateScratch(const varnokel_params& par) {
        gen = call_scratch(generate_scratch_bytes(par), gen_buf);
        rep = call_scratch(repair_scratch_bytes(par), rep_buf);
    }
    GenerateScratch(const GenerateScratch&) = delete;
    GenerateScratch& operator=(const GenerateScratch&) = delete;
};

// Fills labels with par.n_partitions partitions and repairs them; the first
// status that is not done, else done.
template <class Source>
Status generate_and_repair(int32_t* labels, const varnokel_params& par, Source& src,
                           GenerateScratch& scratch) {
    const Status status = generate_partitions(labels, par, src, scratch.gen);
    if (status != Status::done) return status;
    return repair_min_size(labels, par, src, scratch.rep);
}

}  // namespace varnokel

#endif
