// Counting the items of each cluster: the sizes behind cluster_sizes() in R.
#ifndef VARNOKEL_CORE_CLUSTER_SIZES_H
#define VARNOKEL_CORE_CLUSTER_SIZES_H

#include <cstddef>
#include <cstdint>

namespace varnokel {

// Adds the labels[0 .. count) that lie in 1..k to sizes[0 .. k): label c
// adds one to sizes[c - 1]. Labels outside 1..k (0, negatives, INT32_MIN as
// R's NA, anything above k) count for no cluster: label - 1, taken as
// unsigned, is below k exactly for the labels 1..k.
inline void add_cluster_sizes(const int32_t* labels, size_t count, int32_t k, int32_t* sizes) {
    const uint32_t clusters = static_cast<uint32_t>(k);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = static_cast<uint32_t>(labels[i]) - 1u;
        if (c < clusters) ++sizes[c];
    }
}

}  // namespace varnokel

#endif
