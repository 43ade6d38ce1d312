// Finding the d-th item (counted from 0, in position order) that carries a
// given label in one partition.
//
// Short partitions are walked. Long ones are cut into blocks of 2^shift
// positions with a count per (cluster, block), so that a lookup skips whole
// blocks and walks inside one: O(n / B + B) instead of O(n). Blocks are at
// least k long, so the counts take at most n + k cells.
#ifndef VARNOKEL_CORE_REPAIR_MEMBER_LOOKUP_H
#define VARNOKEL_CORE_REPAIR_MEMBER_LOOKUP_H

#include <cstddef>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/count/label_counts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnokel {

// Bit t set when part[t] == c, for t < 16. Each 32-bit compare gives -1 or
// 0 per label; packing with signed saturation keeps -1 and 0 as they are, so
// two rounds of packing give one byte per label in position order, and
// movemask collects the top bit of each byte: bit t for label t.
inline uint32_t match_mask16(const int32_t* part, int32_t c) {
#if defined(__SSE2__)
    const __m128i label = _mm_set1_epi32(c);
    const __m128i* q = reinterpret_cast<const __m128i*>(part);
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(q), label);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(q + 1), label);
    const __m128i x = _mm_cmpeq_epi32(_mm_loadu_si128(q + 2), label);
    const __m128i y = _mm_cmpeq_epi32(_mm_loadu_si128(q + 3), label);
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(x, y))));
#else
    uint32_t mask = 0;
    for (int t = 0; t < 16; ++t) mask |= static_cast<uint32_t>(part[t] == c) << t;
    return mask;
#endif
}

// Position of the d-th item labelled c in part[from .. end - 1]; such an item
// exists. Counts in chunks that the compiler vectorises, then takes the item
// from a bit mask of the last chunk.
inline int64_t nth_member(const int32_t* part, int64_t from, int64_t end, int32_t c,
                          int32_t d) {
    constexpr int kChunk = 16;
    int64_t i = from;
    for (; i + kChunk <= end; i += kChunk) {
        int32_t hits = 0;
        for (int t = 0; t < kChunk; ++t) hits += part[i + t] == c;
        if (hits > d) break;
        d -= hits;
    }
    uint32_t mask = 0;
    if (i + kChunk <= end) {
        mask = match_mask16(part + i, c);
    } else {
        for (int64_t t = i; t < end; ++t) mask |= static_cast<uint32_t>(part[t] == c) << (t - i);
    }
    // mask &= mask - 1 clears the lowest set bit: after d rounds the lowest
    // set bit left is the d-th match of the chunk.
    for (; d > 0; --d) mask &= mask - 1;
    return i + __builtin_ctz(mask);
}

class MemberBlocks {
public:
    // Shorter partitions, or ones that would make a single block, are walked.
    static constexpr int32_t kMinItems = 2048;

    static bool used(int32_t n, int32_t k) { return n >= kMinItems && blocks(n, k) >= 2; }

    // log2 of the block length: about sqrt(2 n), and at least k.
    static int32_t shift(int32_t n, int32_t k) {
        int32_t s = 0;
        while ((int64_t{1} << s) < k) ++s;
        int32_t half = 0;
        while ((int64_t{1} << (2 * half)) < int64_t{2} * n) ++half;
        return s > half ? s : half;
    }

    static int64_t blocks(int32_t n, int32_t k) {
        const int32_t sh = shift(n, k);
        return (int64_t{n} + (int64_t{1} << sh) - 1) >> sh;
    }

    // Cells of scratch for n items and k clusters (0 when not used).
    static size_t cells(int32_t n, int32_t k) {
        if (!used(n, k)) return 0;
        return static_cast<size_t>(blocks(n, k)) * static_cast<size_t>(k);
    }

    MemberBlocks(int32_t* cells, int32_t n, int32_t k)
        : cells_(cells), n_(n), k_(k), shift_(shift(n, k)), blocks_(blocks(n, k)) {}

    // Counts part into totals (k entries, which the caller cleared) and into
    // the blocks, charging budget block by block; false when src asks to stop.
    template <class Source>
    bool count(const int32_t* part, int32_t* totals, Source& src, PollBudget& budget) {
        // Running totals after each block, then differences.
        const int64_t len = int64_t{1} << shift_;
        if (!for_chunks(0, blocks_, len + k_, src, budget, [&](int64_t i, int64_t j) {
                for (int64_t b = i; b < j; ++b) {
                    const int64_t lo = b << shift_;
                    add_label_counts(part + lo, lo + len < n_ ? len : n_ - lo, k_, totals);
                    for (int32_t c = 0; c < k_; ++c) cells_[c * blocks_ + b] = totals[c];
                }
            }))
            return false;
        return for_chunks(0, k_, blocks_, src, budget, [&](int64_t i, int64_t j) {
            for (int64_t c = i; c < j; ++c) {
                int32_t* row = cells_ + c * blocks_;
                for (int64_t b = blocks_ - 1; b >= 1; --b) row[b] -= row[b - 1];
            }
        });
    }

    // Position of the d-th item labelled c; the blocks skipped plus the
    // block walked go to work.
    int64_t find(const int32_t* part, int32_t c, int32_t d, int64_t& work) const {
        const int32_t* row = cells_ + (c - 1) * blocks_;
        int64_t b = 0;
        while (row[b] <= d) d -= row[b++];
        work += b + (int64_t{1} << shift_);
        const int64_t lo = b << shift_;
        const int64_t hi = lo + (int64_t{1} << shift_);
        return nth_member(part, lo, hi < n_ ? hi : n_, c, d);
    }

    void moved(int64_t pos, int32_t from, int32_t to) {
        const int64_t b = pos >> shift_;
        --cells_[(from - 1) * blocks_ + b];
        ++cells_[(to - 1) * blocks_ + b];
    }

private:
    int32_t* cells_;
    int32_t n_;
    int32_t k_;
    int32_t shift_;
    int64_t blocks_;
};

}  // namespace varnokel

#endif
