// Philox4x64-10, the counter-based generator of Salmon, Moraes, Dror and
// Shaw ("Parallel random numbers: as easy as 1, 2, 3", SC 2011): a keyed
// bijection of 256-bit counters, so any block is computed directly from
// (key, counter), with no state carried between blocks. The fast source
// takes one block per partition, as the start of that partition's stream.
#ifndef VARNOKEL_CORE_FAST_PHILOX_H
#define VARNOKEL_CORE_FAST_PHILOX_H

#include <cstdint>

namespace varnokel {

struct PhiloxKey {
    uint64_t k0, k1;
};

struct PhiloxBlock {
    uint64_t v[4];
};

namespace detail {

constexpr uint64_t kPhiloxM0 = 0xD2E7470EE14C6C93ull, kPhiloxM1 = 0xCA5A826395121157ull;
constexpr uint64_t kPhiloxW0 = 0x9E3779B97F4A7C15ull, kPhiloxW1 = 0xBB67AE8584CAA73Bull;

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 uint128_for_philox;
#endif

struct HiLo {
    uint64_t hi, lo;
};

// The high and low 64 bits of a * b from four 32 x 32-bit products, for
// compilers without a 128-bit integer.
inline HiLo mulhilo64_by_halves(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), a * b};
}

// The high and low 64 bits of a * b, returned by value so that both stay
// in registers.
inline HiLo mulhilo64(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    const uint128_for_philox p = static_cast<uint128_for_philox>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
    return mulhilo64_by_halves(a, b);
#endif
}

// One Philox round of one block.
inline void philox_round(uint64_t& x0, uint64_t& x1, uint64_t& x2, uint64_t& x3, uint64_t k0,
                         uint64_t k1) {
    const HiLo p0 = mulhilo64(kPhiloxM0, x0);
    const HiLo p1 = mulhilo64(kPhiloxM1, x2);
    x0 = p1.hi ^ x1 ^ k0;
    x1 = p1.lo;
    x2 = p0.hi ^ x3 ^ k1;
    x3 = p0.lo;
}

}  // namespace detail

// The Philox4x64-10 output for counter ctr under key: ten rounds, the key
// bumped by the Weyl constants after each.
inline PhiloxBlock philox4x64_10(PhiloxBlock ctr, PhiloxKey key) {
    uint64_t x0 = ctr.v[0], x1 = ctr.v[1], x2 = ctr.v[2], x3 = ctr.v[3];
    uint64_t k0 = key.k0, k1 = key.k1;
    for (int round = 0; round < 10; ++round) {
        detail::philox_round(x0, x1, x2, x3, k0, k1);
        k0 += detail::kPhiloxW0;
        k1 += detail::kPhiloxW1;
    }
    return {{x0, x1, x2, x3}};
}

// The blocks of counters ctr[0] and ctr[1] under one key, the same as
// philox4x64_10 on each: the two blocks' rounds are independent, so their
// multiplications overlap instead of waiting on one another. Two, not more:
// the eight words, the key and the multipliers just fit in registers.
constexpr int kPhiloxLanes = 2;

inline void philox4x64_10_pair(const PhiloxBlock* ctr, PhiloxKey key, PhiloxBlock* out) {
    uint64_t a0 = ctr[0].v[0], a1 = ctr[0].v[1], a2 = ctr[0].v[2], a3 = ctr[0].v[3];
    uint64_t b0 = ctr[1].v[0], b1 = ctr[1].v[1], b2 = ctr[1].v[2], b3 = ctr[1].v[3];
    uint64_t k0 = key.k0, k1 = key.k1;
    // Unrolled: without the loop's branch the two blocks' rounds interleave
    // freely (bench/notes.md has the gain).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 10
#endif
    for (int round = 0; round < 10; ++round) {
        detail::philox_round(a0, a1, a2, a3, k0, k1);
        detail::philox_round(b0, b1, b2, b3, k0, k1);
        k0 += detail::kPhiloxW0;
        k1 += detail::kPhiloxW1;
    }
    out[0] = {{a0, a1, a2, a3}};
    out[1] = {{b0, b1, b2, b3}};
}

}  // namespace varnokel

#endif
