// The scan of the block sampler (blocks_partition.h): the positions in
// part[a .. e - 1] of the members of a batch of blocks, each block's in
// position order from its cursor on. With few blocks, where the CPU has
// AVX2 and there are at most 2^16 leaves, sixteen labels at a time are
// compared with every block's range of leaves, and only the rare labels
// of a member are looked at one by one; else a mark per leaf is looked up
// for every label. Both write the same positions.
#ifndef VARNOKEL_CORE_UNIFORM_BLOCK_SCAN_H
#define VARNOKEL_CORE_UNIFORM_BLOCK_SCAN_H

#include <cstdint>
#include "core/base/bits.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARNOKEL_BLOCK_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace varnokel {

// Blocks that the compared scan takes at once.
constexpr int32_t kScanRanges = 8;

// Leaves that the scan's 16-bit lanes tell apart: a layout of more leaves
// scans by the ranges of labels alone.
constexpr int64_t kLaneLeaves = int64_t{1} << 16;

// The batch: block f holds the labels lo[f] .. lo[f] + len[f] - 1, and its
// next position goes to pos[cursor[f]].
struct ScanBatch {
    int32_t ranges = 0;
    uint32_t lo[kScanRanges] = {}, len[kScanRanges] = {};
    // The same blocks as leaves of 2^shift labels, for at most kLaneLeaves leaves.
    int32_t shift = 0;
    uint32_t leaf_lo[kScanRanges] = {}, leaf_len[kScanRanges] = {};
    int64_t* cursor[kScanRanges] = {};
};

namespace uniform_detail {

// One label v at position i of the batch's blocks, if any.
inline void scan_one(const ScanBatch& s, int32_t* pos, int64_t i, int32_t v) {
    for (int32_t f = 0; f < s.ranges; ++f)
        if (static_cast<uint32_t>(v) - s.lo[f] < s.len[f]) {
            pos[(*s.cursor[f])++] = static_cast<int32_t>(i);
            return;
        }
}

inline void scan_ranges_plain(const int32_t* part, int64_t a, int64_t e, const ScanBatch& s,
                              int32_t* pos) {
    for (int64_t i = a; i < e; ++i) scan_one(s, pos, i, part[i]);
}

#ifdef VARNOKEL_BLOCK_SCAN_AVX2
inline bool block_scan_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Sixteen labels at a time: their leaves (label - 1 >> shift) packed into
// 16-bit lanes, compared with each block's range of leaves (leaf_lo,
// leaf_len), which stand for the same labels. R ranges, so that their
// bounds stay in registers.
template <int R>
__attribute__((target("avx2"))) inline void scan_ranges_avx2(const int32_t* part, int64_t a,
                                                             int64_t e, const ScanBatch& s,
                                                             int32_t* pos) {
    __m256i lo[R], last[R];
#pragma GCC unroll 8
    for (int f = 0; f < R; ++f) {
        lo[f] = _mm256_set1_epi16(static_cast<int16_t>(s.leaf_lo[f]));
        last[f] = _mm256_set1_epi16(static_cast<int16_t>(s.leaf_len[f] - 1));
    }
    const __m256i one = _mm256_set1_epi32(1);
    const __m128i shift = _mm_cvtsi32_si128(s.shift);
    int64_t i = a;
    for (; i + 16 <= e; i += 16) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(part + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(part + i + 8));
        // The pack interleaves the halves; the permute puts the lanes back
        // in position order.
        const __m256i u = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_srl_epi32(_mm256_sub_epi32(v0, one), shift),
                                _mm256_srl_epi32(_mm256_sub_epi32(v1, one), shift)),
            0xD8);
        __m256i hit = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int f = 0; f < R; ++f) {
            const __m256i d = _mm256_sub_epi16(u, lo[f]);
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(_mm256_min_epu16(d, last[f]), d));
        }
        // Two mask bits a lane: the positions with a member, in order.
        for (uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(hit)) & 0x55555555u; m;
             m &= m - 1) {
            const int64_t t = i + (lowest_bit(m) >> 1);
            scan_one(s, pos, t, part[t]);
        }
    }
    scan_ranges_plain(part, i, e, s, pos);
}

__attribute__((target("avx2"))) inline void scan_ranges_avx2(const int32_t* part, int64_t a,
                                                             int64_t e, const ScanBatch& s,
                                                             int32_t* pos) {
    switch (s.ranges) {
    case 1: return scan_ranges_avx2<1>(part, a, e, s, pos);
    case 2: return scan_ranges_avx2<2>(part, a, e, s, pos);
    case 3: return scan_ranges_avx2<3>(part, a, e, s, pos);
    case 4: return scan_ranges_avx2<4>(part, a, e, s, pos);
    case 5: return scan_ranges_avx2<5>(part, a, e, s, pos);
    case 6: return scan_ranges_avx2<6>(part, a, e, s, pos);
    case 7: return scan_ranges_avx2<7>(part, a, e, s, pos);
    default: return scan_ranges_avx2<8>(part, a, e, s, pos);
    }
}
#endif

// With many blocks: mark[leaf] (1 + the block's place in the batch, or 0)
// for every leaf; on_member(i, m) for every position i whose leaf has a
// mark m, in position order. (Gathering a bit a leaf eight labels at a
// time with AVX2 was slower here: bench/notes.md.)
template <class OnMember>
inline void scan_marks(const int32_t* part, int64_t a, int64_t e, const int32_t* mark,
                             int32_t shift, OnMember&& on_member) {
    for (int64_t i = a; i < e; ++i) {
        const int32_t m = mark[(part[i] - 1) >> shift];
        if (m) on_member(i, m);
    }
}

// The batch's members in part[a .. e - 1].
inline void scan_ranges(const int32_t* part, int64_t a, int64_t e, const ScanBatch& s,
                        int32_t* pos) {
#ifdef VARNOKEL_BLOCK_SCAN_AVX2
    if (s.leaf_len[0] > 0 && block_scan_avx2()) return scan_ranges_avx2(part, a, e, s, pos);
#endif
    scan_ranges_plain(part, a, e, s, pos);
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
