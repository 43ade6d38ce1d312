// The fast draw source: one stream per partition, whose start Philox4x64-10
// computes from the call's key and the partition's index, so what a
// partition draws depends on the key and on its index alone: not on the
// thread that runs it, nor on how many partitions the call makes.
#ifndef VARNOKEL_CORE_FAST_SOURCE_H
#define VARNOKEL_CORE_FAST_SOURCE_H

#include <cmath>
#include <cstdint>
#include "philox.h"

namespace varnokel {

// Draws of R's generator (unif_rand) that make one call's key.
constexpr int kFastKeyDraws = 4;

// The key from kFastKeyDraws uniforms in [0, 1): 16 bits of each,
// floor(u * 2^16), first draw highest, make its first 64-bit word; the
// second is 0. Every kind of R's generator gives at least 16 good bits per
// draw (Knuth-TAOCP gives 30, the others 31 or 32, and R's own rejection
// sampling trusts 16), so the key takes no more.
inline PhiloxKey fast_key_from_uniforms(const double* u) {
    uint64_t bits = 0;
    for (int i = 0; i < kFastKeyDraws; ++i) {
        const double scaled = std::floor(u[i] * 65536.0);
        const uint64_t chunk =
            scaled <= 0 ? 0 : scaled >= 65535 ? 65535 : static_cast<uint64_t>(scaled);
        bits = (bits << 16) | chunk;
    }
    return {bits, 0};
}

// m >= 1: one draw in 0 .. m - 1 from the 32-bit words of next(), without
// bias (Lemire's multiply and reject): the high half of x * m, with x drawn
// again while the low half falls below 2^32 mod m. The remainder is taken
// only when the low half is below m, rarely for small m.
template <class NextWord>
inline uint32_t lemire_below(uint32_t m, NextWord& next) {
    uint64_t prod = uint64_t{next()} * m;
    if (static_cast<uint32_t>(prod) < m) {
        const uint32_t reject_below = (0u - m) % m;
        while (static_cast<uint32_t>(prod) < reject_below) prod = uint64_t{next()} * m;
    }
    return static_cast<uint32_t>(prod >> 32);
}

// xoshiro256** (Blackman and Vigna, "Scrambled linear pseudorandom number
// generators", 2021), handing out each 64-bit output as two 32-bit words,
// low half first. Small enough to live in registers in a loop.
struct XoshiroWords {
    uint64_t s[4];
    uint32_t spare;
    bool has_spare;

    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t next64() {
        const uint64_t out = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return out;
    }

    uint32_t operator()() {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        const uint64_t y = next64();
        spare = static_cast<uint32_t>(y >> 32);
        has_spare = true;
        return static_cast<uint32_t>(y);
    }
};

// A draw source over the stream of one partition at a time. Partition p's
// stream is xoshiro256** started from the Philox4x64-10 block of counter
// (0, p, 0, 0) under the call's key: a keyed bijection, so distinct
// partitions start from unrelated points of a period of 2^256 - 1, too far
// apart for any two streams to overlap. keep_going() is Poll's: the stop
// flag of a worker thread, or R's interrupt check on the main thread.
template <class Poll>
class FastSource {
public:
    FastSource(PhiloxKey key, Poll poll) : key_(key), poll_(poll) {}

    // Starts the stream of partition p.
    void start_stream(int64_t p) {
        const PhiloxBlock start = philox4x64_10({{0, static_cast<uint64_t>(p), 0, 0}}, key_);
        for (int i = 0; i < 4; ++i) words_.s[i] = start.v[i];
        // The one state xoshiro cannot leave; Philox gives it with odds 2^-256.
        if ((start.v[0] | start.v[1] | start.v[2] | start.v[3]) == 0) words_.s[0] = 1;
        words_.has_spare = false;
    }

    // m >= 1: one draw in 0 .. m - 1, unbiased (lemire_below on the words).
    int32_t below(int32_t m) {
        return static_cast<int32_t>(lemire_below(static_cast<uint32_t>(m), words_));
    }

    // out[0 .. count - 1] = below(k) + 1 each, in order: the same draws,
    // with the generator's state in a local copy that stays in registers.
    void fill_labels(int32_t* out, int64_t count, int32_t k) {
        const uint32_t m = static_cast<uint32_t>(k);
        XoshiroWords w = words_;
        for (int64_t i = 0; i < count; ++i) out[i] = static_cast<int32_t>(lemire_below(m, w)) + 1;
        words_ = w;
    }

    // One uniform draw in the open interval (0, 1): the top 53 bits k of
    // one 64-bit output give k / 2^53; k = 0 is drawn again.
    double unit() {
        for (;;) {
            const uint64_t bits = words_.next64() >> 11;
            if (bits != 0) return static_cast<double>(bits) * 0x1p-53;
        }
    }

    // The next 32-bit word of the stream.
    uint32_t operator()() { return words_(); }

    bool keep_going() { return poll_.keep_going(); }

private:
    PhiloxKey key_;
    Poll poll_;
    XoshiroWords words_{{1, 0, 0, 0}, 0, false};
};

}  // namespace varnokel

#endif
