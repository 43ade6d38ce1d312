// The fast draw source: Philox4x64-10 streams, one per partition. Partition
// p of a call reads the blocks (key, counter = (i, p, 0, 0)), i = 0, 1, ..., so
// what it draws depends on the call's key and on p alone: not on the thread
// that runs it, nor on how many partitions the call makes.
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

// One uniform draw in the open interval (0, 1) from two words of next():
// their top 53 bits k give k / 2^53, k = 1 .. 2^53 - 1; k = 0 is drawn again.
template <class NextWord>
inline double open_unit(NextWord& next) {
    for (;;) {
        const uint64_t hi = next();
        const uint64_t bits = ((hi << 32) | next()) >> 11;
        if (bits != 0) return static_cast<double>(bits) * 0x1p-53;
    }
}

// A draw source over the stream of one partition at a time: the 32-bit
// halves of the Philox outputs for the counters (i, p, 0, 0), i = 0, 1, ...,
// low half first. keep_going() is Poll's: the stop flag of a worker thread,
// or R's interrupt check on the main thread.
template <class Poll>
class FastSource {
public:
    FastSource(PhiloxKey key, Poll poll) : key_(key), poll_(poll) {}
    FastSource(const FastSource&) = delete;  // points into itself
    FastSource& operator=(const FastSource&) = delete;

    // Starts the stream of partition p at its first block. words is about
    // how many words the partition will take; it decides only how many
    // blocks are computed ahead, never what is drawn.
    void start_stream(int64_t p, int64_t words) {
        stream_ = static_cast<uint64_t>(p);
        next_block_ = 0;
        ahead_ = words;
        cur_ = end_ = words_;
    }

    // m >= 1: one draw in 0 .. m - 1, unbiased (lemire_below).
    int32_t below(int32_t m) {
        return static_cast<int32_t>(lemire_below(static_cast<uint32_t>(m), *this));
    }

    // One uniform draw in the open interval (0, 1) (open_unit).
    double unit() { return open_unit(*this); }

    // The next 32-bit word of the stream.
    uint32_t operator()() {
        if (cur_ == end_) refill();
        return *cur_++;
    }

    bool keep_going() { return poll_.keep_going(); }

private:
    static constexpr int kWordsPerBlock = 8;
    static constexpr int kBatch = 4;  // blocks computed together at most

    // Computes the next blocks: as many as the words still expected need
    // (1 .. kBatch), one when none are.
    void refill() {
        int64_t blocks = (ahead_ + kWordsPerBlock - 1) / kWordsPerBlock;
        blocks = blocks < 1 ? 1 : blocks > kBatch ? kBatch : blocks;
        PhiloxBlock out[kBatch];
        switch (blocks) {
        case 1: philox4x64_10<1>(next_block_, stream_, 0, 0, key_, out); break;
        case 2: philox4x64_10<2>(next_block_, stream_, 0, 0, key_, out); break;
        case 3: philox4x64_10<3>(next_block_, stream_, 0, 0, key_, out); break;
        default: philox4x64_10<kBatch>(next_block_, stream_, 0, 0, key_, out); break;
        }
        for (int j = 0; j < blocks; ++j)
            for (int w = 0; w < 4; ++w) {
                words_[j * kWordsPerBlock + 2 * w] = static_cast<uint32_t>(out[j].v[w]);
                words_[j * kWordsPerBlock + 2 * w + 1] = static_cast<uint32_t>(out[j].v[w] >> 32);
            }
        next_block_ += static_cast<uint64_t>(blocks);
        ahead_ -= blocks * kWordsPerBlock;
        cur_ = words_;
        end_ = words_ + blocks * kWordsPerBlock;
    }

    PhiloxKey key_;
    Poll poll_;
    uint64_t stream_ = 0, next_block_ = 0;
    int64_t ahead_ = 0;
    // The words not yet drawn: [cur_, end_) of words_. Pointers rather than
    // indices, so that the labels the caller stores (int32_t) cannot alias
    // them and the compiler may keep them in registers.
    uint32_t words_[kBatch * kWordsPerBlock];
    const uint32_t* cur_ = words_;
    const uint32_t* end_ = words_;
};

}  // namespace varnokel

#endif
