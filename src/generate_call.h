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

// Fills labels with par.n_partitions partitions and repairs them; the first
// status that is not done, else done. scratch: CallScratch of
// generate_scratch_bytes(par), then repair_scratch_bytes(par).
template <class Source>
Status generate_and_repair(int32_t* labels, const varnokel_params& par, Source& src,
                           CallScratch& scratch) {
    const Status status = generate_partitions(labels, par, src, scratch.piece[0]);
    if (status != Status::done) return status;
    return repair_min_size(labels, par, src, scratch.piece[1]);
}

}  // namespace varnokel

#endif
