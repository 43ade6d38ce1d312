// Draw sources backed by the C library generator, each with the keep_going()
// of its Poll: NeverStop (draw_source.h) where nothing can stop the work,
// InterruptPoll (r_interrupt.h) in the entry points that R calls.
//
// CRandDraws, for the complete method and the repair: one rand() per draw,
// reduced with the C remainder, as random_cluster_C and f_clust_in_adj have
// always drawn. Biased towards low values on purpose: callers reproduce
// these draws (ARCHITECTURE.md, design notes; tests/cpp/reference.h).
//
// CRandUniformDraws, for the uniform method, which needs unbiased draws
// with no structure that its samplers could line up with: rand() itself
// (additive lagged Fibonacci in glibc: o[i] = o[i-3] + o[i-31] mod 2^31
// to within a carry) skews the two-level sizes and the shuffles that follow
// them. So rand() only keys the call: kRandKeyDraws values of it, first
// highest, make a FastKey, and every draw comes from that key's stream 0 of
// the fast generator (core/fast/source.h). rand() still decides the result,
// so two calls after the same srand() (or in one clock second, from R)
// agree, and the other rand() entry points continue its sequence after
// those few values.
#ifndef VARNOKEL_C_RAND_SOURCE_H
#define VARNOKEL_C_RAND_SOURCE_H

#include <cstdint>
#include <cstdlib>
#include "core/base/draw_source.h"
#include "core/fast/source.h"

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

// Values of rand() that key one call of the uniform method: 124 bits with
// glibc (31 a value), 60 where RAND_MAX is 32767.
constexpr int kRandKeyDraws = 4;

// The key from the next kRandKeyDraws values of rand(), each reduced to its
// kRandBits low bits: the first two make k0, the last two k1.
inline FastKey rand_key() {
    uint64_t half[2] = {0, 0};
    for (int i = 0; i < kRandKeyDraws; ++i) {
        const uint64_t v = static_cast<uint64_t>(std::rand()) & ((uint64_t{1} << kRandBits) - 1);
        half[i / 2] = (half[i / 2] << kRandBits) | v;
    }
    return {half[0], half[1]};
}

}  // namespace detail

template <class Poll>
class CRandUniformDraws : public FastSource<Poll> {
public:
    explicit CRandUniformDraws(Poll poll = Poll()) : FastSource<Poll>(detail::rand_key(), poll) {
        this->start_stream(0);
    }
};

using CRandSource = CRandDraws<NeverStop>;
using CRandUniformSource = CRandUniformDraws<NeverStop>;

}  // namespace varnokel

#endif
