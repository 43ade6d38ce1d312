// Philox4x64-10, the counter-based generator of Salmon, Moraes, Dror and
// Shaw ("Parallel random numbers: as easy as 1, 2, 3", SC 2011): a keyed
// bijection of 256-bit counters, so any block of any stream is computed
// directly from (key, counter), with no state carried between blocks. The
// 64-bit variant needs half the multiplications per output bit of the
// 32-bit one.
#ifndef VARNOKEL_CORE_PHILOX_H
#define VARNOKEL_CORE_PHILOX_H

#include <cstddef>
#include <cstdint>
#include <utility>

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

// The high and low 64 bits of a * b.
inline uint64_t mulhilo64(uint64_t a, uint64_t b, uint64_t* hi) {
#ifdef __SIZEOF_INT128__
    const uint128_for_philox p = static_cast<uint128_for_philox>(a) * b;
    *hi = static_cast<uint64_t>(p >> 64);
    return static_cast<uint64_t>(p);
#else
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return a * b;
#endif
}

// One Philox round of one block.
inline void philox_round(uint64_t& x0, uint64_t& x1, uint64_t& x2, uint64_t& x3, uint64_t k0,
                         uint64_t k1) {
    uint64_t hi0, hi1;
    const uint64_t lo0 = mulhilo64(kPhiloxM0, x0, &hi0);
    const uint64_t lo1 = mulhilo64(kPhiloxM1, x2, &hi1);
    x0 = hi1 ^ x1 ^ k0;
    x1 = lo1;
    x2 = hi0 ^ x3 ^ k1;
    x3 = lo0;
}

// Blocks J... side by side: each round written out for every block, so that
// the blocks stay in registers and their multiplications overlap.
template <size_t... J>
inline void philox_blocks(uint64_t first, uint64_t c1, uint64_t c2, uint64_t c3,
                          PhiloxKey key, PhiloxBlock* out, std::index_sequence<J...>) {
    uint64_t x0[] = {(first + J)...}, x1[] = {(c1 + 0 * J)...}, x2[] = {(c2 + 0 * J)...},
             x3[] = {(c3 + 0 * J)...};
    uint64_t k0 = key.k0, k1 = key.k1;
    for (int round = 0; round < 10; ++round) {
        (philox_round(x0[J], x1[J], x2[J], x3[J], k0, k1), ...);
        k0 += kPhiloxW0;
        k1 += kPhiloxW1;
    }
    ((out[J] = PhiloxBlock{{x0[J], x1[J], x2[J], x3[J]}}), ...);
}

}  // namespace detail

// The Philox4x64-10 outputs of the counters (first + j, c1, c2, c3) for j =
// 0 .. Count - 1, into out[j].
template <size_t Count>
inline void philox4x64_10(uint64_t first, uint64_t c1, uint64_t c2, uint64_t c3,
                          PhiloxKey key, PhiloxBlock* out) {
    detail::philox_blocks(first, c1, c2, c3, key, out, std::make_index_sequence<Count>{});
}

// One block: the output for counter ctr.
inline PhiloxBlock philox4x64_10(PhiloxBlock ctr, PhiloxKey key) {
    PhiloxBlock out;
    philox4x64_10<1>(ctr.v[0], ctr.v[1], ctr.v[2], ctr.v[3], key, &out);
    return out;
}

}  // namespace varnokel

#endif
