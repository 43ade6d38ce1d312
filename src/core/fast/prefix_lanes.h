// The first labels of four partitions at once, each from its own stream, in
// the four 64-bit lanes of AVX2 registers: the same words, the same labels
// and the same counts as FastSource's fill, one partition after another
// (tests/cpp/test_fast_lanes.cpp). Used where the CPU has AVX2
// (prefix_lanes_available); elsewhere FastSource's fill runs alone.
#ifndef VARNOKEL_CORE_FAST_PREFIX_LANES_H
#define VARNOKEL_CORE_FAST_PREFIX_LANES_H

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARNOKEL_PREFIX_LANES 1
#include <immintrin.h>
#endif

namespace varnokel {

constexpr int kPrefixLanes = 4;
// Labels the lanes count (in bytes).
constexpr int32_t kPrefixLaneLabels = 16;

// Where one lane stopped: its stream's state words (whole outputs drawn,
// no spare half) and how often it wrote each label, one byte a label:
// label v in byte v - 1 of low (v <= 8) or v - 9 of high (v <= 16).
struct LaneStop {
    uint64_t s[4];
    uint64_t low, high;

    // counts[v] += the label's byte, v = 1 .. k.
    void add_counts(int32_t* counts, int32_t k) const {
        for (int32_t v = 1; v <= k; ++v) {
            const uint64_t word = v <= 8 ? low : high;
            counts[v] += static_cast<int32_t>((word >> (8 * ((v - 1) & 7))) & 0xff);
        }
    }
};

// The lanes count in bytes: at most 255 labels, at most 16 of them.
inline bool prefix_lanes_fit(int64_t len, int32_t k) {
    return len >= 1 && len <= 255 && k >= 1 && k <= kPrefixLaneLabels;
}

#ifdef VARNOKEL_PREFIX_LANES

inline bool prefix_lanes_available() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Lane l starts at the state words start[l] and writes parts[l][0 .. j - 1]
// two labels an output, as FastSource's fill does while neither half needs
// the remainder of Lemire's draw; returns j, the even count that every lane
// wrote: len rounded down to even, or the position where some lane's output
// would need that remainder. stop[l] holds lane l's state before that
// output and its counts of parts[l][0 .. j - 1]. m in 1 .. 16 (the counts'
// bytes); len <= 255 (prefix_lanes_fit).
__attribute__((target("avx2"))) inline int32_t fill_prefix_lanes(
    const uint64_t (&start)[kPrefixLanes][4], int32_t* const (&parts)[kPrefixLanes], int32_t len,
    uint32_t m, LaneStop (&stop)[kPrefixLanes]) {
    alignas(32) uint64_t lanes[4][kPrefixLanes];
    for (int w = 0; w < 4; ++w)
        for (int l = 0; l < kPrefixLanes; ++l) lanes[w][l] = start[l][w];
    __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[0]));
    __m256i s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[1]));
    __m256i s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[2]));
    __m256i s3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[3]));
    const __m256i mv = _mm256_set1_epi64x(m);
    const __m256i low32 = _mm256_set1_epi64x(0xffffffffll);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i sixty_four = _mm256_set1_epi64x(64);
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    const int32_t even = len & ~1;
    int32_t j = 0;
    for (; j < even; j += 2) {
        // xoshiro256**'s output rotl(s1 * 5, 7) * 9, the products by shifts.
        const __m256i t = _mm256_add_epi64(s1, _mm256_slli_epi64(s1, 2));
        const __m256i r = _mm256_or_si256(_mm256_slli_epi64(t, 7), _mm256_srli_epi64(t, 57));
        const __m256i y = _mm256_add_epi64(r, _mm256_slli_epi64(r, 3));
        const __m256i lo = _mm256_mul_epu32(y, mv);
        const __m256i hi = _mm256_mul_epu32(_mm256_srli_epi64(y, 32), mv);
        // Products below 2^32 are compared as signed 64-bit values.
        const __m256i remainder =
            _mm256_or_si256(_mm256_cmpgt_epi64(mv, _mm256_and_si256(lo, low32)),
                            _mm256_cmpgt_epi64(mv, _mm256_and_si256(hi, low32)));
        if (!_mm256_testz_si256(remainder, remainder)) break;
        const __m256i t17 = _mm256_slli_epi64(s1, 17);
        s2 = _mm256_xor_si256(s2, s0);
        s3 = _mm256_xor_si256(s3, s1);
        s1 = _mm256_xor_si256(s1, s2);
        s0 = _mm256_xor_si256(s0, s3);
        s2 = _mm256_xor_si256(s2, t17);
        s3 = _mm256_or_si256(_mm256_slli_epi64(s3, 45), _mm256_srli_epi64(s3, 19));
        const __m256i va = _mm256_add_epi64(_mm256_srli_epi64(lo, 32), one);
        const __m256i vb = _mm256_add_epi64(_mm256_srli_epi64(hi, 32), one);
        // Both labels of a lane as one 8-byte store, the first at the lower
        // address.
        const __m256i pair = _mm256_or_si256(va, _mm256_slli_epi64(vb, 32));
        const __m128i p01 = _mm256_castsi256_si128(pair);
        const __m128i p23 = _mm256_extracti128_si256(pair, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(parts[0] + j), p01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(parts[1] + j), _mm_unpackhi_epi64(p01, p01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(parts[2] + j), p23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(parts[3] + j), _mm_unpackhi_epi64(p23, p23));
        // A shift by 64 or more gives 0: labels 9 .. 16 add nothing to low,
        // and labels 1 .. 8 nothing to high (their shift wraps below 0).
        const __m256i sa = _mm256_slli_epi64(_mm256_sub_epi64(va, one), 3);
        const __m256i sb = _mm256_slli_epi64(_mm256_sub_epi64(vb, one), 3);
        low = _mm256_add_epi64(low, _mm256_add_epi64(_mm256_sllv_epi64(one, sa),
                                                     _mm256_sllv_epi64(one, sb)));
        high = _mm256_add_epi64(
            high, _mm256_add_epi64(_mm256_sllv_epi64(one, _mm256_sub_epi64(sa, sixty_four)),
                                   _mm256_sllv_epi64(one, _mm256_sub_epi64(sb, sixty_four))));
    }
    alignas(32) uint64_t words[6][kPrefixLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[0]), s0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[1]), s1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[2]), s2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[3]), s3);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[4]), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words[5]), high);
    for (int l = 0; l < kPrefixLanes; ++l) {
        for (int w = 0; w < 4; ++w) stop[l].s[w] = words[w][l];
        stop[l].low = words[4][l];
        stop[l].high = words[5][l];
    }
    return j;
}

#else

inline bool prefix_lanes_available() { return false; }

// Writes nothing: every lane stops at its start.
inline int32_t fill_prefix_lanes(const uint64_t (&start)[kPrefixLanes][4],
                                 int32_t* const (&)[kPrefixLanes], int32_t, uint32_t,
                                 LaneStop (&stop)[kPrefixLanes]) {
    for (int l = 0; l < kPrefixLanes; ++l) {
        for (int w = 0; w < 4; ++w) stop[l].s[w] = start[l][w];
        stop[l].low = stop[l].high = 0;
    }
    return 0;
}

#endif

}  // namespace varnokel

#endif
