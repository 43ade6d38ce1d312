// Finding the d-th item (counted from 0, in position order) that carries a
// given key in one partition, for the repair's moves with few clusters.
//
// A walk counts 16 keys at a time and takes the item from a bit mask of the
// last chunk. MemberBlocks cuts a partition into blocks with a count per
// (cluster, block), kept in a Fenwick tree per cluster, so that a lookup
// finds its block in O(log blocks) and walks only inside it; blocks are at
// least 16 k long, so the counts take at most n / 16 + k cells.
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
namespace detail {

// Bit t set when keys[t] == key, for t < 16. Each 32-bit compare gives -1 or
// 0 per key; packing with signed saturation keeps -1 and 0 as they are, so
// two rounds of packing give one byte per key in position order, and
// movemask collects the top bit of each byte: bit t for position t.
inline uint32_t match_mask16(const int32_t* keys, int32_t key) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(key);
    const __m128i* q = reinterpret_cast<const __m128i*>(keys);
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(q), wanted);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(q + 1), wanted);
    const __m128i x = _mm_cmpeq_epi32(_mm_loadu_si128(q + 2), wanted);
    const __m128i y = _mm_cmpeq_epi32(_mm_loadu_si128(q + 3), wanted);
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(x, y))));
#else
    uint32_t mask = 0;
    for (int t = 0; t < 16; ++t) mask |= static_cast<uint32_t>(keys[t] == key) << t;
    return mask;
#endif
}

// Position of the d-th item keyed key in keys[from .. end - 1]; such an item
// exists.
inline int64_t nth_member(const int32_t* keys, int64_t from, int64_t end, int32_t key,
                          int32_t d) {
    constexpr int kChunk = 16;
    int64_t i = from;
    for (; i + kChunk <= end; i += kChunk) {
        int32_t hits = 0;
        for (int t = 0; t < kChunk; ++t) hits += keys[i + t] == key;
        if (hits > d) break;
        d -= hits;
    }
    uint32_t mask = 0;
    if (i + kChunk <= end) {
        mask = match_mask16(keys + i, key);
    } else {
        for (int64_t t = i; t < end; ++t) mask |= static_cast<uint32_t>(keys[t] == key) << (t - i);
    }
    // mask &= mask - 1 clears the lowest set bit: after d rounds the lowest
    // set bit left is the d-th match of the chunk.
    for (; d > 0; --d) mask &= mask - 1;
    return i + __builtin_ctz(mask);
}

class MemberBlocks {
public:
    // Clusters at most for the blocks; more go through move_batches.h.
    static constexpr int32_t kMaxClusters = 64;

    static bool used(int32_t k) { return k <= kMaxClusters; }

    // log2 of the block length: at least 256 and 16 k.
    static int32_t shift(int32_t k) {
        int32_t s = 8;
        while ((int64_t{1} << s) < int64_t{16} * k) ++s;
        return s;
    }

    static int64_t blocks(int32_t n, int32_t k) {
        const int32_t sh = shift(k);
        return (int64_t{n} + (int64_t{1} << sh) - 1) >> sh;
    }

    // Cells of scratch for n items and k clusters (0 when not used): a
    // Fenwick tree of blocks + 1 cells (cell 0 unused) per cluster.
    static size_t cells(int32_t n, int32_t k) {
        if (!used(k)) return 0;
        return static_cast<size_t>(blocks(n, k) + 1) * static_cast<size_t>(k);
    }

    MemberBlocks(int32_t* scratch, int32_t n, int32_t k)
        : trees_(scratch), n_(n), k_(k), shift_(shift(k)), blocks_(blocks(n, k)) {}

    // Counts part into totals (k entries, which the caller cleared) and into
    // the blocks, charging budget block by block; false when src asks to stop.
    template <class Source>
    bool count(const int32_t* part, int32_t* totals, Source& src, PollBudget& budget) {
        const int64_t len = int64_t{1} << shift_;
        // Running totals after each block: the prefix counts, cluster by
        // cluster, from which each tree node takes the difference it spans.
        if (!for_chunks(0, blocks_, len + k_, src, budget, [&](int64_t i, int64_t j) {
                for (int64_t b = i; b < j; ++b) {
                    const int64_t lo = b << shift_;
                    add_label_counts(part + lo, lo + len < n_ ? len : n_ - lo, k_, totals);
                    for (int32_t c = 0; c < k_; ++c) row(c)[b + 1] = totals[c];
                }
            }))
            return false;
        return for_chunks(0, k_, blocks_, src, budget, [&](int64_t i, int64_t j) {
            for (int64_t c = i; c < j; ++c) {
                int32_t* tree = row(static_cast<int32_t>(c));
                // Node b spans blocks (b - lowbit(b), b]: from the top down,
                // each node still holds its prefix when it is turned.
                for (int64_t b = blocks_; b >= 1; --b) {
                    const int64_t below = b - (b & -b);
                    if (below > 0) tree[b] -= tree[below];
                }
            }
        });
    }

    // Position of the d-th item labelled c; the tree steps plus the block
    // walked go to work.
    int64_t find(const int32_t* part, int32_t c, int32_t d, int64_t& work) const {
        const int32_t* tree = row(c - 1);
        int64_t b = 0, step = 1;
        while (2 * step <= blocks_) step *= 2;
        for (; step > 0; step /= 2) {
            if (b + step <= blocks_ && tree[b + step] <= d) {
                b += step;
                d -= tree[b];
            }
        }
        // Block b (0-based) holds the member.
        work += 64 + (int64_t{1} << shift_);
        const int64_t lo = b << shift_;
        const int64_t hi = lo + (int64_t{1} << shift_);
        return nth_member(part, lo, hi < n_ ? hi : n_, c, d);
    }

    void moved(int64_t pos, int32_t from, int32_t to) {
        int32_t* out = row(from - 1);
        int32_t* in = row(to - 1);
        for (int64_t b = (pos >> shift_) + 1; b <= blocks_; b += b & -b) {
            --out[b];
            ++in[b];
        }
    }

private:
    int32_t* row(int32_t c) { return trees_ + static_cast<int64_t>(c) * (blocks_ + 1); }
    const int32_t* row(int32_t c) const { return trees_ + static_cast<int64_t>(c) * (blocks_ + 1); }

    int32_t* trees_;
    int32_t n_;
    int32_t k_;
    int32_t shift_;
    int64_t blocks_;
};

}  // namespace detail
}  // namespace varnokel

#endif
