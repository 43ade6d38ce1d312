// Fisher-Yates steps for sources that hand out whole 64-bit words (the fast
// streams): several consecutive steps take their indices from one word, one
// multiply-shift each, instead of one draw (and, for a pair, a division)
// each.
//
// Why it is exact: for bounds b_0 .. b_{g-1} with product P, the steps
// compute L_0 = x, q_r = floor(L_r b_r / 2^64), L_{r+1} = L_r b_r mod 2^64.
// Then x P = Q 2^64 + L_g with Q = q_0 b_1 .. b_{g-1} + q_1 b_2 .. + q_{g-1}
// (each q_r < b_r), so (q_0 .. q_{g-1}) are the mixed-radix digits of
// Q = floor(x P / 2^64): Lemire's multiply-shift draw on P. Rejecting x
// whenever L_g < 2^64 mod P leaves every Q in 0 .. P - 1 with exactly
// floor(2^64 / P) words, so the digits are independent and uniform in
// 0 .. b_r - 1. The check costs a division only when L_g < P (probability
// below P / 2^64 <= 2^-8). The swaps are made as the digits come; a
// rejected word's swaps are undone in reverse order before the next word.
//
// Which steps share a word depends on i alone (batch_steps), never on
// where a poll falls, so the draws are the same however the partitions of
// a call are split between threads or polls.
#ifndef VARNOKEL_CORE_UNIFORM_BATCHED_SHUFFLE_H
#define VARNOKEL_CORE_UNIFORM_BATCHED_SHUFFLE_H

#include <cstdint>
#include <utility>

namespace varnokel {
namespace uniform_detail {

using Wide = unsigned __int128;

// Steps of one word from step i (bound i + 1 = b): the most g with b^g <=
// 2^56, so that P <= 2^56 and a word is checked by division at most once
// in 256; never more than the i steps left.
constexpr int kMaxBatchSteps = 8;
inline int64_t batch_steps(int64_t i) {
    const int64_t b = i + 1;
    const int64_t g = b <= (1 << 7) ? 8 : b <= (1 << 8) ? 7 : b <= (1 << 9) ? 6
                    : b <= (1 << 11) ? 5 : b <= (1 << 14) ? 4 : b <= (1 << 18) ? 3
                    : b <= (1 << 28) ? 2 : 1;
    return g < i ? g : i;
}

// The steps i, i - 1, .., i - g + 1 (g = batch_steps(i)) on part from words
// of next(); returns g.
template <class NextWord>
inline int64_t batched_steps(int32_t* part, int64_t i, NextWord& next) {
    const int64_t g = batch_steps(i);
    const uint64_t b0 = static_cast<uint64_t>(i) + 1;
    for (;;) {
        const uint64_t x = next();
        uint64_t low = x, product = 1;
        for (int64_t r = 0; r < g; ++r) {
            const Wide m = static_cast<Wide>(low) * (b0 - r);
            low = static_cast<uint64_t>(m);
            product *= b0 - r;
            std::swap(part[i - r], part[static_cast<int64_t>(m >> 64)]);
        }
        if (__builtin_expect(low >= product, 1) || low >= (0 - product) % product) return g;
        // Rejected: the same digits again, the swaps undone last first.
        int64_t j[kMaxBatchSteps];
        low = x;
        for (int64_t r = 0; r < g; ++r) {
            const Wide m = static_cast<Wide>(low) * (b0 - r);
            low = static_cast<uint64_t>(m);
            j[r] = static_cast<int64_t>(m >> 64);
        }
        for (int64_t r = g - 1; r >= 0; --r) std::swap(part[i - r], part[j[r]]);
    }
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
