// Counting the labels of a stretch of a partition, the pass that every
// repaired partition starts with.
//
// With few clusters (k <= kByteCountMaxLabels = 24), at least 32 labels and
// SSE2, labels are packed to bytes with signed saturation and counted 16 at
// a time per cluster with byte compares; otherwise one increment per label.
// Saturation maps every value above 127 to 127 and every value below -128
// to -128, and k <= 24 < 127, so a value outside 1..k never packs to a label.
#ifndef VARNOKEL_CORE_COUNT_LABEL_COUNTS_H
#define VARNOKEL_CORE_COUNT_LABEL_COUNTS_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnokel {

// True when v is a label 1..k: v - 1 taken as unsigned wraps every v <= 0 to
// at least 2^31, past any k.
inline bool is_label(int32_t v, int32_t k) {
    return static_cast<uint32_t>(v) - 1u < static_cast<uint32_t>(k);
}

inline void add_label_counts_plain(const int32_t* part, int64_t len, int32_t k,
                                   int32_t* counts) {
    for (int64_t i = 0; i < len; ++i) {
        const int32_t v = part[i];
        if (is_label(v, k)) ++counts[v - 1];
    }
}

#if defined(__SSE2__)
constexpr int32_t kByteCountMaxLabels = 24;

// Labels p[0 .. 15] packed to 16 bytes, in order, with signed saturation:
// two rounds of packing turn four vectors of 4 labels into one of 16 bytes.
inline __m128i pack_labels16(const int32_t* p) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    return _mm_packs_epi16(_mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                           _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
}

// Groups of at most 255 blocks of 16 labels, so byte counters cannot wrap.
// The labels are packed to bytes (pack_labels16). A byte compare gives 0xFF
// (that is, -1) per hit, so subtracting it adds one per hit in each byte
// lane; _mm_sad_epu8 against zero then sums the 16 lanes into the two 64-bit
// halves.
inline void add_label_counts_bytes(const int32_t* part, int64_t len, int32_t k,
                                   int32_t* counts) {
    constexpr int64_t kGroup = 255;
    __m128i packed[kGroup];
    int64_t i = 0;
    while (len - i >= 16) {
        const int64_t blocks = (len - i) / 16 < kGroup ? (len - i) / 16 : kGroup;
        for (int64_t b = 0; b < blocks; ++b) packed[b] = pack_labels16(part + i + 16 * b);
        for (int32_t c = 1; c <= k; ++c) {
            const __m128i label = _mm_set1_epi8(static_cast<char>(c));
            __m128i hits = _mm_setzero_si128();
            for (int64_t b = 0; b < blocks; ++b)
                hits = _mm_sub_epi8(hits, _mm_cmpeq_epi8(packed[b], label));
            const __m128i sums = _mm_sad_epu8(hits, _mm_setzero_si128());
            counts[c - 1] += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        }
        i += 16 * blocks;
    }
    add_label_counts_plain(part + i, len - i, k, counts);
}
#endif

// Adds the labels of part[0 .. len - 1] to counts (counts[c - 1] for label c);
// values outside 1..k are not counted.
inline void add_label_counts(const int32_t* part, int64_t len, int32_t k, int32_t* counts) {
#if defined(__SSE2__)
    // Below 32 labels the byte compares cost more than they save.
    if (k <= kByteCountMaxLabels && len >= 32) {
        add_label_counts_bytes(part, len, k, counts);
        return;
    }
#endif
    add_label_counts_plain(part, len, k, counts);
}

}  // namespace varnokel

#endif
