// The size repair of one short partition (at most 256 items, at most 64
// clusters) with a bit mask per cluster of the positions that hold its
// label, built with byte compares for the clusters that give: a move then
// finds the d-th member of the donor in O(1), without a walk. The moves are
// those of plan.h, as in every form.
#ifndef VARNOKEL_CORE_REPAIR_MASKS_H
#define VARNOKEL_CORE_REPAIR_MASKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "core/base/params.h"
#include "core/repair/donor_index.h"
#include "core/base/draw_source.h"
#include "core/count/label_counts.h"
#include "core/base/bit_select.h"
#include "core/base/bits.h"
#include "core/repair/plan.h"
#include "core/base/status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnokel {
namespace detail {

// bytes[0 .. n - 1] = the labels of part[0 .. n - 1] (k <= 64), 0 for a
// value outside 1..k; bytes is 16-byte aligned, and those past n are
// left as they are.
inline void pack_label_bytes(const int32_t* part, int32_t n, int32_t k, uint8_t* bytes) {
#if defined(__SSE2__)
    // Labels packed to bytes with signed saturation, 16 per vector
    // (pack_labels16 of label_counts.h): a value outside 1..k never packs
    // to a label (k <= 64 < 127). A last part of rest < 16 labels is the
    // last 16 labels of the partition, stored over the end of the copy.
    if (n >= 16) {
        const int32_t full = n / 16;
        __m128i* packed = reinterpret_cast<__m128i*>(bytes);
        for (int32_t b = 0; b < full; ++b) _mm_store_si128(packed + b, pack_labels16(part + 16 * b));
        if (n % 16 != 0)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + n - 16), pack_labels16(part + n - 16));
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(is_label(part[i], k) ? part[i] : 0);
}

// mask[w] bit i = (bytes[64 w + i] == c), w < words; bytes holds 64 * words
// bytes, 16-byte aligned.
inline void label_mask(const uint8_t* bytes, int32_t words, int32_t c, uint64_t* mask) {
#if defined(__SSE2__)
    const __m128i label = _mm_set1_epi8(static_cast<char>(c));
    const __m128i* packed = reinterpret_cast<const __m128i*>(bytes);
    for (int32_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (int32_t q = 0; q < 4; ++q) {
            const uint64_t bits = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(packed + 4 * w + q), label)));
            word |= bits << (16 * q);
        }
        mask[w] = word;
    }
#else
    for (int32_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (int32_t i = 0; i < 64; ++i) word |= static_cast<uint64_t>(bytes[64 * w + i] == c) << i;
        mask[w] = word;
    }
#endif
}

// Scratch, all int32 cells: the k cluster counts and the donor tree. The
// masks and a byte copy of the partition live in the object (at most
// 2.3 KiB), which each caller keeps on its own stack.
//
// A batch of moves is planned from the counts first (plan.h), then its
// draws are made in one tight loop, then the moves are applied: no lookup
// or scan stands between two draws.
class MaskRepair {
public:
    static constexpr int32_t kMaxItems = 256;
    static constexpr int32_t kMaxClusters = 64;
    static constexpr int32_t kMaxWords = kMaxItems / 64;
    static constexpr int32_t kBatch = kMaxItems;  // moves planned, drawn and made together

    static bool fits(const varnokel_params& par) {
        return par.n_items <= kMaxItems && par.n_clusters <= kMaxClusters;
    }

    // Cells of scratch for par.
    static size_t cells(const varnokel_params& par) {
        return static_cast<size_t>(par.n_clusters) + DonorIndex::nodes(par.n_clusters);
    }

    MaskRepair(const varnokel_params& par, int32_t* scratch)
        : n_(par.n_items), k_(par.n_clusters), s_(par.min_size),
          words_((par.n_items + 63) / 64), counts_(scratch), donors_(scratch, k_, scratch + k_) {
        // Bytes past n_items stay 0, which is no label.
        for (int32_t i = 0; i < kMaxItems; ++i) bytes_[i] = 0;
    }

    // Counts part, leaves at once when every cluster reaches min_size, else
    // moves items turn by turn.
    template <class Source>
    Status run(int32_t* part, Source& src, PollBudget& budget) {
        const bool below = count(part);
        if (!budget.spend(src, int64_t{n_} + k_)) return Status::stopped;
        if (!below) return Status::done;
        return move_below(part, src, budget);
    }

    // The same for a caller that has counted part already: counts[c] holds
    // the items labelled c, c = 1..k.
    template <class Source>
    Status run_counted(int32_t* part, const int32_t* counts, Source& src, PollBudget& budget) {
        for (int32_t c = 0; c < k_; ++c) counts_[c] = counts[c + 1];
        if (!any_below(counts_, k_, s_)) return Status::done;
        return move_below(part, src, budget);
    }

private:
    // The turns, once counts_ holds a cluster below min_size.
    template <class Source>
    Status move_below(int32_t* part, Source& src, PollBudget& budget) {
        pack(part);
        built_ = 0;
        Batch batch;
        if (plan_with_enough(batch)) return make_moves(part, src, budget, batch, k_);
        if (!donors_.rebuild(src, budget)) return Status::stopped;
        for (int32_t j = 1; j <= k_;) {
            const int32_t first_turn = j;
            j = plan_by_scan(j, batch);
            const Status status = make_moves(part, src, budget, batch, j - first_turn);
            if (status != Status::done) return status;
        }
        return Status::done;
    }

    // Moves planned together: donor, its count (the modulus of the draw),
    // recipient and draw; the donors as bits c - 1. With LevelPlan's slack.
    struct Batch {
        int32_t moves;
        uint64_t donors;
        int32_t modulus[kBatch + 1], drawn[kBatch];
        uint8_t from[kBatch + 1], to[kBatch + LevelPlan::kToSlack];
    };

    // Makes the planned draws in one loop, then the moves; charges budget
    // for them and for turns turns.
    template <class Source>
    Status make_moves(int32_t* part, Source& src, PollBudget& budget, Batch& batch,
                      int32_t turns) {
        for (int32_t t = 0; t < batch.moves; ++t) batch.drawn[t] = src.below(batch.modulus[t]);
        for (uint64_t fresh = batch.donors & ~built_; fresh != 0; fresh &= fresh - 1)
            build(lowest_bit(fresh) + 1);
        built_ |= batch.donors;
#if defined(VARNOKEL_HARD_BITS)
        if (hard_bits_) move_all_hard(part, batch);
        else
#endif
            move_all<PortableBitOps>(part, batch);
        return budget.spend(src, turns + int64_t{batch.moves} * (k_ + n_)) ? Status::done
                                                                          : Status::stopped;
    }

    template <class Bits>
    void move_all(int32_t* part, const Batch& batch) {
        for (int32_t t = 0; t < batch.moves; ++t)
            move<Bits>(part, batch.from[t], batch.drawn[t], batch.to[t]);
    }

#if defined(VARNOKEL_HARD_BITS)
    // Compiled for popcnt and pdep, with everything it calls inlined.
    VARNOKEL_HARD_BITS_TARGET __attribute__((flatten)) void move_all_hard(int32_t* part,
                                                                         const Batch& batch) {
        move_all<PopcntPdepBitOps>(part, batch);
    }
#endif

    // The whole plan at once when the labelled items number at least
    // k * min_size (LevelPlan); false, with nothing planned, otherwise.
    bool plan_with_enough(Batch& batch) {
        const int32_t moves = LevelPlan::plan(counts_, k_, s_, batch.from, batch.modulus, batch.to);
        if (moves < 0) return false;
        uint64_t donors = 0;
        for (int32_t t = 0; t < moves; ++t) donors |= bit(batch.from[t] - 1);
        batch.moves = moves;
        batch.donors = donors;
        return true;
    }

    // Plans the moves of turns j, j + 1, ... until kBatch moves are planned
    // or the turns end, from the counts, which it keeps (next_move). Returns
    // the turn to continue with (k + 1 when done).
    int32_t plan_by_scan(int32_t j, Batch& batch) {
        batch.moves = 0;
        batch.donors = 0;
        Move move;
        while (j <= k_ && batch.moves < kBatch) {
            if (!next_move(counts_, donors_, j - 1, s_, move)) {
                ++j;
                continue;
            }
            batch.from[batch.moves] = static_cast<uint8_t>(move.from + 1);
            batch.modulus[batch.moves] = move.modulus;
            batch.to[batch.moves] = static_cast<uint8_t>(j);
            batch.donors |= bit(move.from);
            ++batch.moves;
        }
        return j;
    }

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
        // The byte of label v is v - 1; a value outside 1..k adds 0, to
        // whichever byte its low bits pick (kByteOf keeps the shift in range).
        constexpr uint32_t kByteOf = 7u;
        uint64_t bytes = 0;
        for (int32_t i = 0; i < n_; ++i) {
            const int32_t v = part[i];
            const uint64_t one = uint64_t{1} << (8 * ((static_cast<uint32_t>(v) - 1u) & kByteOf));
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

    // Fills bytes_ from part.
    void pack(const int32_t* part) { pack_label_bytes(part, n_, k_, bytes_); }

    // The mask of cluster c from the byte copy, which every move keeps.
    void build(int32_t c) { label_mask(bytes_, words_, c, masks_ + (c - 1) * kMaxWords); }

    // Moves the d-th member (position order) of cluster from, whose mask is
    // built, to cluster to. The recipient's bit is set whether or not its
    // mask is built yet: a later build overwrites the mask from the byte
    // copy, which the move keeps too.
    template <class Bits>
    void move(int32_t* part, int32_t from, int32_t d, int32_t to) {
        uint64_t* donor = masks_ + (from - 1) * kMaxWords;
        // The word that holds the member, found with selects rather than
        // branches: the answer is random.
        int32_t w = 0;
        for (int32_t t = 0; t + 1 < words_; ++t) {
            const int32_t bits = Bits::count(donor[t]);
            const bool past = (w == t) & (d >= bits);
            d -= past ? bits : 0;
            w += past;
        }
        const int32_t bit = Bits::select(donor[w], d);
        donor[w] &= ~(uint64_t{1} << bit);
        masks_[(to - 1) * kMaxWords + w] |= uint64_t{1} << bit;
        part[64 * w + bit] = to;
        bytes_[64 * w + bit] = static_cast<uint8_t>(to);
    }

    int32_t n_, k_, s_, words_;
    bool hard_bits_ = hard_bits_fast();
    int32_t* counts_;
    DonorIndex donors_;
    uint64_t built_ = 0;  // bit c - 1 set once the mask of cluster c is built
    uint64_t masks_[kMaxClusters * kMaxWords];
    alignas(16) uint8_t bytes_[kMaxItems];
};

}  // namespace detail
}  // namespace varnokel

#endif
