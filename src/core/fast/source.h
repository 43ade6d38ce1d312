// The fast draw source: one stream per partition, whose start
// core/fast/stream_start.h computes from the call's key and the partition's
// index, so what a
// partition draws depends on the key and on its index alone: not on the
// thread that runs it, nor on how many partitions the call makes.
#ifndef VARNOKEL_CORE_FAST_SOURCE_H
#define VARNOKEL_CORE_FAST_SOURCE_H

#include <cmath>
#include <cstdint>
#include "core/fast/stream_start.h"

namespace varnokel {

// Draws of R's generator (unif_rand) that make one call's key.
constexpr int kFastKeyDraws = 4;

// The key from kFastKeyDraws uniforms in [0, 1): 16 bits of each,
// floor(u * 2^16), first draw highest, make its first 64-bit word; the
// second is 0. Every kind of R's generator gives at least 16 good bits per
// draw (Knuth-TAOCP gives 30, the others 31 or 32, and R's own rejection
// sampling trusts 16), so the key takes no more.
inline FastKey fast_key_from_uniforms(const double* u) {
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
// only when the low half is below m, rarely for small m. lemire_accept is
// the same draw once its first product prod = x * m is made.
template <class NextWord>
inline uint32_t lemire_accept(uint64_t prod, uint32_t m, NextWord& next) {
    if (static_cast<uint32_t>(prod) < m) {
        const uint32_t reject_below = (0u - m) % m;
        while (static_cast<uint32_t>(prod) < reject_below) prod = uint64_t{next()} * m;
    }
    return static_cast<uint32_t>(prod >> 32);
}

template <class NextWord>
inline uint32_t lemire_below(uint32_t m, NextWord& next) {
    return lemire_accept(uint64_t{next()} * m, m, next);
}

// xoshiro256** (Blackman and Vigna, "Scrambled linear pseudorandom number
// generators", 2021), handing out each 64-bit output as two 32-bit words,
// low half first. Small enough to live in registers in a loop.
struct XoshiroWords {
    uint64_t s[4];
    uint32_t spare;
    bool has_spare;

    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    // One step of the generator on its four state words, which a caller
    // may hold in locals: the output, and the state advanced.
    static uint64_t step(uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3) {
        const uint64_t out = rotl(s1 * 5, 7) * 9;
        const uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = rotl(s3, 45);
        return out;
    }

    uint64_t next64() { return step(s[0], s[1], s[2], s[3]); }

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
// stream is xoshiro256** started from StreamStarts's words for p under the
// call's key: distinct partitions start from unrelated points of a period
// of 2^256 - 1, too far apart for any two streams to overlap. keep_going()
// is Poll's: the stop flag of a worker thread, or R's interrupt check on
// the main thread.
template <class Poll>
class FastSource {
public:
    FastSource(FastKey key, Poll poll) : starts_(key), poll_(poll) {}

    // Starts the stream of partition p.
    void start_stream(int64_t p) {
        starts_.start(static_cast<uint64_t>(p), words_.s);
        words_.has_spare = false;
    }

    // The start of partition p's stream, without starting it.
    void stream_words(int64_t p, uint64_t* words) const {
        starts_.start(static_cast<uint64_t>(p), words);
    }

    // Takes up a stream at the state words, whole outputs drawn so far
    // (no spare half), as another loop left it.
    void resume_stream(const uint64_t* words) {
        for (int i = 0; i < 4; ++i) words_.s[i] = words[i];
        words_.has_spare = false;
    }

    // Whether half of the last output is still to be taken; while it is
    // not, state_words gives the state that resume_stream takes up.
    bool has_spare() const { return words_.has_spare; }
    void state_words(uint64_t* words) const {
        for (int i = 0; i < 4; ++i) words[i] = words_.s[i];
    }

    // m >= 1: one draw in 0 .. m - 1, unbiased (lemire_below on the words).
    int32_t below(int32_t m) {
        return static_cast<int32_t>(lemire_below(static_cast<uint32_t>(m), words_));
    }

    // out[0 .. count - 1] = below(k) + 1 each, in order: the same draws,
    // with the generator's state in a local copy that stays in registers.
    void fill_labels(int32_t* out, int64_t count, int32_t k) {
        fill(out, count, static_cast<uint32_t>(k), [](int32_t) {});
    }

    // The same, adding one to counts[v] for every label v written.
    void fill_labels_counted(int32_t* out, int64_t count, int32_t k, int32_t* counts) {
        fill(out, count, static_cast<uint32_t>(k), [counts](int32_t v) { ++counts[v]; });
    }

    // A uniformly random position of part[0 .. n - 1] that holds label, of
    // which there must be one: positions below(n) drawn until one does.
    // Adds the positions drawn to tries. The generator's state is a local
    // copy here, since the stores to the labels could otherwise alias it.
    int32_t position_of(const int32_t* part, int32_t n, int32_t label, int64_t& tries) {
        XoshiroWords w = words_;
        const uint32_t m = static_cast<uint32_t>(n);
        int64_t drawn = 0;
        int32_t at;
        do {
            at = static_cast<int32_t>(lemire_below(m, w));
            ++drawn;
        } while (part[at] != label);
        words_ = w;
        tries += drawn;
        return at;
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

    // Returns body(next), next() giving the stream's next 64-bit outputs
    // (as unit() takes them), from a local copy of the state, so that the
    // body's stores to labels cannot alias it.
    template <class Body>
    auto with_words64(Body&& body) {
        XoshiroWords w = words_;
        auto next = [&w] { return w.next64(); };
        const auto result = body(next);
        words_ = w;
        return result;
    }

    bool keep_going() { return poll_.keep_going(); }

private:
    // The loop of fill_labels: two labels from each 64-bit output while
    // neither half needs lemire_below's remainder (low half of x * m below
    // m, rare for small m). Otherwise, and while a spare word is left over,
    // the words go through lemire_below one at a time. Either way they are
    // taken in the same order as by below(). The state lives in locals in
    // the common case, so that it stays in registers.
    template <class OnLabel>
    void fill(int32_t* out, int64_t count, uint32_t m, OnLabel on_label) {
        int64_t i = 0;
        auto one = [&] {
            const int32_t v = static_cast<int32_t>(lemire_below(m, words_)) + 1;
            out[i++] = v;
            on_label(v);
        };
        while (count - i >= 2) {
            if (words_.has_spare) {
                one();
                continue;
            }
            uint64_t s0 = words_.s[0], s1 = words_.s[1], s2 = words_.s[2], s3 = words_.s[3];
            uint64_t y = 0;
            bool stopped = false;
            for (; count - i >= 2; i += 2) {
                y = XoshiroWords::step(s0, s1, s2, s3);
                const uint64_t lo = uint64_t{static_cast<uint32_t>(y)} * m;
                const uint64_t hi = (y >> 32) * m;
                if (static_cast<uint32_t>(lo) < m || static_cast<uint32_t>(hi) < m) {
                    stopped = true;
                    break;
                }
                const int32_t va = static_cast<int32_t>(lo >> 32) + 1;
                const int32_t vb = static_cast<int32_t>(hi >> 32) + 1;
                out[i] = va;
                out[i + 1] = vb;
                on_label(va);
                on_label(vb);
            }
            words_.s[0] = s0;
            words_.s[1] = s1;
            words_.s[2] = s2;
            words_.s[3] = s3;
            if (!stopped) break;
            // The output whose halves stopped the loop: its high word
            // becomes the spare, and its low one is taken as lemire_below
            // takes a word, drawing again while it must.
            words_.spare = static_cast<uint32_t>(y >> 32);
            words_.has_spare = true;
            const int32_t v = static_cast<int32_t>(
                lemire_accept(uint64_t{static_cast<uint32_t>(y)} * m, m, words_)) + 1;
            out[i++] = v;
            on_label(v);
        }
        while (i < count) one();
    }

    StreamStarts starts_;
    Poll poll_;

    XoshiroWords words_{{1, 0, 0, 0}, 0, false};
};

}  // namespace varnokel

#endif
