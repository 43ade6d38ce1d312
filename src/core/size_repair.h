// Minimum size repair: in every partition, each cluster j = 1..k in turn is
// brought up to min_size by moving random members of whichever cluster is
// largest at that moment.
#ifndef VARNOKEL_CORE_SIZE_REPAIR_H
#define VARNOKEL_CORE_SIZE_REPAIR_H

#include <cstddef>
#include <cstdint>
#include "../varnokel.h"
#include "draw_source.h"
#include "param_rules.h"

namespace varnokel {

// True when the repair has work to do at all for par: at least one item and
// partition, at least one cluster, a positive min_size, and a label vector
// that 32-bit positions can address.
inline bool repair_applies(const varnokel_params& par) {
    return par.n_partitions > 0 && par.n_clusters > 0 && par.min_size > 0 &&
           par.n_items > 0 && int64_t{par.n_items} * par.n_partitions <= kMaxLabels;
}

// Scratch bytes that repair_min_size needs for par.
inline size_t repair_scratch_bytes(const varnokel_params& par) {
    if (!repair_applies(par)) return 0;
    return static_cast<size_t>(par.n_clusters) * sizeof(int32_t);
}

// Largest count, lowest label on ties; largest stays 0 when every count is 0.
struct Donor {
    int32_t label;
    int32_t count;
};

inline Donor largest_cluster(const int32_t* counts, int32_t k) {
    Donor d{0, 0};
    for (int32_t c = 0; c < k; ++c)
        if (counts[c] > d.count) d = Donor{c + 1, counts[c]};
    return d;
}

// Repairs labels in place. Values outside 1..k count for no cluster and are
// never moved. A turn that cannot progress (the largest cluster is the one
// being filled, or no item has a label in 1..k) ends without a draw. Returns
// false when the source asks to stop.
template <class Source>
bool repair_min_size(int32_t* labels, const varnokel_params& par, Source& src,
                     void* scratch) {
    if (!repair_applies(par)) return true;
    const int32_t n = par.n_items, k = par.n_clusters, s = par.min_size;
    int32_t* counts = static_cast<int32_t*>(scratch);
    PollBudget budget;

    for (int64_t p = 0; p < par.n_partitions; ++p) {
        int32_t* part = labels + p * n;
        for (int32_t c = 0; c < k; ++c) counts[c] = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = part[i];
            if (v >= 1 && v <= k) ++counts[v - 1];
        }
        if (!budget.spend(src, n)) return false;

        for (int32_t j = 1; j <= k; ++j) {
            while (counts[j - 1] < s) {
                const Donor donor = largest_cluster(counts, k);
                if (donor.count == 0 || donor.label == j) break;
                int32_t d = src.below(donor.count);
                for (int32_t i = 0;; ++i) {
                    if (part[i] != donor.label) continue;
                    if (d-- == 0) {
                        part[i] = j;
                        break;
                    }
                }
                --counts[donor.label - 1];
                ++counts[j - 1];
                if (!budget.spend(src, n)) return false;
            }
        }
    }
    return true;
}

}  // namespace varnokel

#endif
