// Small bit and count helpers that several parts use.
#ifndef VARNOKEL_CORE_BASE_BITS_H
#define VARNOKEL_CORE_BASE_BITS_H

#include <cstdint>

namespace varnokel {

inline int32_t lowest_bit(uint64_t x) { return __builtin_ctzll(x); }
inline int32_t highest_bit(uint64_t x) { return 63 - __builtin_clzll(x); }
inline uint64_t bit(int32_t i) { return uint64_t{1} << i; }

namespace detail {

// Reads every count rather than stopping early: the answer is random, and a
// fixed loop predicts well.
inline bool any_below(const int32_t* counts, int32_t k, int32_t s) {
    bool below = false;
    for (int32_t c = 0; c < k; ++c) below |= counts[c] < s;
    return below;
}

}  // namespace detail
}  // namespace varnokel

#endif
