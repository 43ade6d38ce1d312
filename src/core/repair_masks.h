// The size repair of one short partition (at most 256 items, at most 64
// clusters) with a bit mask per cluster of the positions that hold its
// label, built with byte compares once a partition has needed a few moves:
// a move then finds the d-th member of the donor in O(1), without a walk.
// Same counts, turns, draws and moves as repair_dense.h.
#ifndef VARNOKEL_CORE_REPAIR_MASKS_H
#define VARNOKEL_CORE_REPAIR_MASKS_H

#include <cstddef>
#include <cstdint>
#include "../varnokel.h"
#include "donor_index.h"
#include "draw_source.h"
#include "label_counts.h"
#include "member_lookup.h"
#include "repair_dense.h"
#include "status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnokel {
namespace detail {

constexpr uint64_t kOnesPerByte = 0x0101010101010101u;
constexpr uint64_t kTopPerByte = 0x8080808080808080u;

// at[b][r]: the position (0..7) of the r-th set bit of the byte b.
struct SelectInByte {
    uint8_t at[256][8];
    constexpr SelectInByte() : at() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((b >> bit) & 1) at[b][r++] = static_cast<uint8_t>(bit);
        }
    }
};
inline constexpr SelectInByte kSelectInByte{};

// The number of set bits of each byte of x, in that byte: pairs, then
// nibbles, then bytes add up their halves.
inline uint64_t byte_popcounts(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

// Set bits of x: multiplying the byte counts by 0x0101...01 adds them all
// into the top byte.
inline int32_t popcount64(uint64_t x) {
    return static_cast<int32_t>((byte_popcounts(x) * kOnesPerByte) >> 56);
}

// Position of the d-th set bit (from 0, lowest first) of x; d < popcount(x).
inline int32_t select_in_word(uint64_t x, int32_t d) {
    // Multiplying the byte counts by 0x0101...01 leaves in byte i the bits
    // set in bytes 0..i (at most 64, so no byte overflows).
    const uint64_t upto = byte_popcounts(x) * kOnesPerByte;
    // Per byte, (0x80 + d) - upto[i] keeps its top bit exactly when
    // upto[i] <= d, and never borrows from the next byte (upto[i] <= 64).
    // Those bytes come first, so their number is the byte that holds the
    // bit; the top bits, moved to the bottom and summed by a multiply,
    // count them.
    const uint64_t passed =
        ((static_cast<uint64_t>(d) * kOnesPerByte | kTopPerByte) - upto) & kTopPerByte;
    const int32_t byte = static_cast<int32_t>(((passed >> 7) * kOnesPerByte) >> 56);
    // Bits set below that byte: upto shifted up one byte, read at the byte.
    const int32_t below = static_cast<int32_t>(((upto << 8) >> (8 * byte)) & 0xFF);
    return 8 * byte + kSelectInByte.at[(x >> (8 * byte)) & 0xFF][d - below];
}

// Scratch, all int32 cells: the k cluster counts and the donor tree. The
// masks live in the object (at most 2 KiB), which each caller keeps on its
// own stack.
class MaskRepair {
public:
    static constexpr int32_t kMaxItems = 256;
    static constexpr int32_t kMaxClusters = 64;
    static constexpr int32_t kMaxWords = kMaxItems / 64;
    static constexpr int32_t kWalkedMoves = 3;

    static bool fits(const varnokel_params& par) {
        return par.n_items <= kMaxItems && par.n_clusters <= kMaxClusters;
    }

    // Cells of scratch for par.
    static size_t cells(const varnokel_params& par) {
        return static_cast<size_t>(par.n_clusters) + DonorIndex::nodes(par.n_clusters);
    }

    MaskRepair(const varnokel_params& par, int32_t* cells)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size),
          words_((par.n_items + 63) / 64), counts_(cells), donors_(cells, k_, cells + k_) {}

    // Counts part, leaves at once when every cluster reaches min_size, else
    // moves items turn by turn as repair_dense.h does.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        const bool below = count(part);
        if (!budget.spend(src, int64_t{n_} + k_)) return Status::stopped;
        if (!below) return Status::done;
        if (!donors_.rebuild(src, budget)) return Status::stopped;
        // The first few moves walk the partition: the masks pay for their
        // building only when a partition needs more moves than that.
        int32_t walks = kWalkedMoves;

        for (int32_t j = 1; j <= k_; ++j) {
            if (!budget.spend(src, 1)) return Status::stopped;
            while (counts_[j - 1] < s_) {
                const Donor donor = donors_.largest();
                if (donor.count == 0 || donor.label == j) break;
                const int32_t d = src.below(donor.count);
                int64_t work = k_;
                if (walks > 0) {
                    part[nth_member(part, 0, n_, donor.label, d)] = j;
                    work += n_;
                    if (--walks == 0) build(part);
                } else {
                    move(part, donor.label, d, j);
                    work += words_;
                }
                move_one(counts_, donors_, donor.label - 1, j - 1);
                if (!budget.spend(src, work)) return Status::stopped;
            }
        }
        return Status::done;
    }

private:
    // Fills counts_; true when a cluster is below s_.
    bool count(const int32_t* part) {
        if (k_ <= 8 && n_ <= 127 && s_ <= 127) return count_in_word(part);
        for (int32_t c = 0; c < k_; ++c) counts_[c] = 0;
        add_label_counts(part, n_, k_, counts_);
        return any_below(counts_, k_, s_);
    }

    // The same with the k <= 8 counts (each at most 127) as the bytes of one
    // register, so that no count waits for a store.
    bool count_in_word(const int32_t* part) {
        uint64_t bytes = 0;
        for (int32_t i = 0; i < n_; ++i) {
            const int32_t v = part[i];
            const uint64_t one = uint64_t{1} << (8 * ((static_cast<uint32_t>(v) - 1u) & 7u));
            bytes += is_label(v, k_) ? one : 0;
        }
        // Per byte, (0x80 + count) - s keeps its top bit exactly when
        // count >= s, and never borrows from the next byte (count, s <= 127).
        const uint64_t reached =
            ((bytes | kTopPerByte) - static_cast<uint64_t>(s_ < 0 ? 0 : s_) * kOnesPerByte) &
            kTopPerByte;
        const uint64_t used = k_ == 8 ? kTopPerByte : kTopPerByte & ((uint64_t{1} << (8 * k_)) - 1);
        if ((reached & used) == used) return false;
        for (int32_t c = 0; c < k_; ++c) counts_[c] = static_cast<int32_t>((bytes >> (8 * c)) & 0xFF);
        return true;
    }

    // Fills the masks of part.
    void build(const int32_t* part) {
#if defined(__SSE2__)
        // Labels packed to bytes with signed saturation, 16 per vector, as in
        // label_counts.h: a value outside 1..k never packs to a label (k <= 64
        // < 127). A last part of rest < 16 labels is the last 16 labels of the
        // partition, whose first 16 - rest lanes are dropped from the masks.
        if (n_ < 16) return build_plain(part);
        __m128i packed[kMaxItems / 16];
        const int32_t full = n_ / 16, rest = n_ % 16;
        for (int32_t b = 0; b < full; ++b) packed[b] = pack16(part + 16 * b);
        const __m128i last = pack16(part + n_ - 16);
        for (int32_t c = 1; c <= k_; ++c) {
            const __m128i label = _mm_set1_epi8(static_cast<char>(c));
            uint64_t word[kMaxWords] = {};
            for (int32_t b = 0; b < full; ++b) {
                const uint64_t bits = static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(packed[b], label)));
                word[b / 4] |= bits << (16 * (b % 4));
            }
            if (rest != 0) {
                const uint64_t tail = static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(last, label)));
                word[full / 4] |= (tail >> (16 - rest)) << (16 * (full % 4));
            }
            for (int32_t w = 0; w < kMaxWords; ++w) masks_[(c - 1) * kMaxWords + w] = word[w];
        }
#else
        build_plain(part);
#endif
    }

    // The same one label at a time.
    void build_plain(const int32_t* part) {
        for (int32_t i = 0; i < k_ * kMaxWords; ++i) masks_[i] = 0;
        for (int32_t i = 0; i < n_; ++i)
            if (is_label(part[i], k_))
                masks_[(part[i] - 1) * kMaxWords + i / 64] |= uint64_t{1} << (i % 64);
    }

#if defined(__SSE2__)
    // Two rounds of packing turn four vectors of 4 labels into 16 bytes, in order.
    static __m128i pack16(const int32_t* p) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        return _mm_packs_epi16(_mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                               _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
    }
#endif

    // Moves the d-th member (position order) of cluster from to cluster to.
    void move(int32_t* part, int32_t from, int32_t d, int32_t to) {
        uint64_t* donor = masks_ + (from - 1) * kMaxWords;
        // The word that holds the member, found with selects rather than
        // branches: the answer is random.
        int32_t w = 0;
        for (int32_t t = 0; t + 1 < words_; ++t) {
            const int32_t bits = popcount64(donor[t]);
            const bool past = (w == t) & (d >= bits);
            d -= past ? bits : 0;
            w += past;
        }
        const int32_t bit = select_in_word(donor[w], d);
        donor[w] &= ~(uint64_t{1} << bit);
        masks_[(to - 1) * kMaxWords + w] |= uint64_t{1} << bit;
        part[64 * w + bit] = to;
    }

    int32_t n_, k_, s_, words_;
    int32_t* counts_;
    DonorIndex donors_;
    uint64_t masks_[kMaxClusters * kMaxWords];
};

}  // namespace detail
}  // namespace varnokel

#endif
