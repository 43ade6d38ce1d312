// Draw sources backed by the C library generator, each with the keep_going()
// of its Poll: NeverStop (draw_source.h) where nothing can stop the work,
// InterruptPoll (r_interrupt.h) in the entry points that R calls.
//
// CRandDraws, for the complete method and the repair: one rand() per draw,
// reduced with the C remainder, as random_cluster_C and f_clust_in_adj have
// always drawn. Biased towards low values on purpose: callers reproduce
// these draws (ARCHITECTURE.md, design notes; tests/cpp/reference.h).
//
// CRandUniformDraws, for the uniform method, which needs unbiased draws:
// rand() gives kRandBits bits per call (31 with glibc, whose RAND_MAX is
// 2^31 - 1; 15 where it is 32767), and rand_bits() concatenates calls, the
// first call's bits highest. below(m) takes 31 bits x and returns
// floor(x m / 2^31), drawing x again when x m mod 2^31 falls below
// 2^31 mod m (Lemire's method: no bias). unit() takes 52 bits b and returns
// (2 b + 1) / 2^53: exact in a double, in (0, 1), never 0 or 1.
#ifndef VARNOKEL_C_RAND_SOURCE_H
#define VARNOKEL_C_RAND_SOURCE_H

#include <cstdint>
#include <cstdlib>
#include "core/base/draw_source.h"

namespace varnokel {

template <class Poll>
struct CRandDraws : Poll {
    int32_t below(int32_t m) { return std::rand() % m; }
};

namespace detail {

// Bits that every rand() value carries: the largest b with 2^b - 1 <= RAND_MAX.
constexpr int rand_bits_of(uint64_t max) { return max >= 1 ? 1 + rand_bits_of(max >> 1) : 0; }
constexpr int kRandBits = rand_bits_of(static_cast<uint64_t>(RAND_MAX) + 1) - 1;
static_assert(kRandBits >= 15, "rand() must give at least 15 bits");

// One rand() value below 2^kRandBits: other values (none when RAND_MAX is
// 2^kRandBits - 1) are drawn again, which keeps the bits uniform.
inline uint64_t rand_chunk() {
    for (;;) {
        const uint64_t v = static_cast<uint64_t>(std::rand());
        if (v >> kRandBits == 0) return v;
    }
}

// bits <= 63 uniform bits from as few rand() calls as carry them.
inline uint64_t rand_bits(int bits) {
    uint64_t v = 0;
    int have = 0;
    while (have < bits) {
        v = (v << kRandBits) | rand_chunk();
        have += kRandBits;
    }
    return v >> (have - bits);
}

}  // namespace detail

template <class Poll>
struct CRandUniformDraws : Poll {
    static constexpr int kUnitBits = 52;
    // below(m) for m <= 2^26 takes one 31-bit value, rarely two: the
    // transport step draws labels in groups up to it.
    static constexpr int64_t kGroupBelow = int64_t{1} << 26;
    int32_t below(int32_t m) {
        const uint64_t um = static_cast<uint32_t>(m);
        uint64_t prod = detail::rand_bits(31) * um;
        uint64_t low = prod & 0x7fffffffu;
        if (low < um) {
            const uint64_t reject_below = (0x80000000u - um) % um;
            while (low < reject_below) {
                prod = detail::rand_bits(31) * um;
                low = prod & 0x7fffffffu;
            }
        }
        return static_cast<int32_t>(prod >> 31);
    }
    double unit() { return static_cast<double>(2 * detail::rand_bits(52) + 1) * 0x1p-53; }
};

using CRandSource = CRandDraws<NeverStop>;
using CRandUniformSource = CRandUniformDraws<NeverStop>;

}  // namespace varnokel

#endif
