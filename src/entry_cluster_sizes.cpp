// cluster_sizes() in R: the size of every cluster of every partition.
#include <cstdint>
#include <cstring>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "varnokel.h"
#include "core/cluster_sizes.h"
#include "par_decode.h"

namespace {
// Labels counted between two checks for an interrupt.
constexpr size_t kLabelsPerPoll = size_t{1} << 20;
}  // namespace

// x: an integer vector of n_items * n_partitions labels, partition p in
// x[p * n_items ..]; par: the usual double block, min_size ignored. Returns
// the n_clusters * n_partitions sizes, column p for partition p; labels
// outside 1..n_clusters and NA count for no cluster. One pass over x.
extern "C" SEXP cluster_sizes_native(SEXP x, SEXP par) {
    varnokel_params p;
    varnokel::decode_repair_par(x, par, &p);
    const size_t n = static_cast<size_t>(p.n_items), k = static_cast<size_t>(p.n_clusters),
                 r = static_cast<size_t>(p.n_partitions);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(k * r)));
    int32_t* sizes = INTEGER(out);
    if (k * r > 0) std::memset(sizes, 0, k * r * sizeof(int32_t));
    const int32_t* labels = INTEGER(x);
    size_t since_poll = 0;
    for (size_t part = 0; part < r; ++part) {
        for (size_t done = 0; done < n;) {
            const size_t len = n - done < kLabelsPerPoll ? n - done : kLabelsPerPoll;
            varnokel::add_cluster_sizes(labels + part * n + done, len, p.n_clusters,
                                        sizes + part * k);
            done += len;
            since_poll += len;
            if (since_poll >= kLabelsPerPoll) {
                R_CheckUserInterrupt();  // nothing here owns a resource
                since_poll = 0;
            }
        }
        ++since_poll;  // empty partitions cost a step too
    }
    UNPROTECT(1);
    return out;
}
