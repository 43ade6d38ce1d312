// Which labels 1..k occur in the written part of one partition, kept so that
// a completion stage costs O(1) word operations instead of a rescan.
//
// Both kinds answer in labels, never in bits: mark_without_run and mark_keeping_run say that
// a label occurs; next_absent and prev_absent find labels that do not; the
// longest run of consecutive present labels is kept. Labels 0 and k + 1 are
// sentinels that never occur.
//   WordPresence:  k <= 62, one 64-bit word of present bits, held in a
//                  register.
//   LabelPresence: any k, a bitset of absent bits (so that a word holding an
//                  absent label is simply a word that is not 0), with
//                  summary levels: bit w of level L + 1 is set iff word w of
//                  level L is not 0.
// The loops that grow with k (clear, recompute_longest_run) charge a poll budget and return
// false when the source asks to stop.
#ifndef VARNOKEL_CORE_COMPLETE_LABEL_PRESENCE_H
#define VARNOKEL_CORE_COMPLETE_LABEL_PRESENCE_H

#include <cstddef>
#include <cstdint>
#include "core/base/bits.h"
#include "core/base/draw_source.h"

namespace varnokel {

class WordPresence {
public:
    static constexpr int32_t kMaxLabels = 62;

    explicit WordPresence(int32_t k) : k_(k) {}

    // Every label absent.
    template <class Source>
    bool clear(Source&, PollBudget&) {
        present_ = 0;
        longest_ = 0;
        return true;
    }

    // For the prefix fill: marks a label present without the run bookkeeping,
    // which recompute_longest_run() then does.
    void mark_without_run(int32_t label) { present_ |= bit(label); }

    // The same for every label whose bit is set in labels.
    void mark_bits_without_run(uint64_t labels) { present_ |= labels; }

    // Derives the longest run after mark_without_run calls.
    template <class Source>
    bool recompute_longest_run(Source&, PollBudget&) {
        if (present_ == bit(k_ + 1) - 2) {  // bits 1..k: every label occurs
            longest_ = k_;
            return true;
        }
        // After t rounds of x &= x << 1, bit i of x is set iff labels
        // i - t .. i all occur, so x stays non-zero for exactly as many
        // rounds as the longest run of present labels is long.
        int32_t run = 0;
        for (uint64_t x = present_; x != 0; x &= x << 1) ++run;
        longest_ = run;
        return true;
    }

    // True when every label 1..k occurs (valid after recompute_longest_run).
    bool all_present() const { return longest_ == k_; }

    // Marks a label present and keeps the longest run: only the run that
    // now holds label can have grown, and it lies strictly between the
    // nearest absent labels on either side.
    void mark_keeping_run(int32_t label) {
        if (present_ & bit(label)) return;
        present_ |= bit(label);
        const int32_t len = next_absent(label + 1) - prev_absent(label - 1) - 1;
        if (len > longest_) longest_ = len;
    }

    // Smallest absent label >= from (from <= k + 1); k + 1 when all are
    // present. ~present_ has a bit set for each absent label; shifted right
    // by from, its lowest set bit is the distance from from to the answer.
    int32_t next_absent(int32_t from) const { return lowest_bit(~present_ >> from) + from; }

    // Largest absent label <= upto (upto >= 0); 0 when all are present: the
    // highest absent bit at or below upto.
    int32_t prev_absent(int32_t upto) const {
        const uint64_t below = upto >= 63 ? ~uint64_t{0} : bit(upto + 1) - 1;
        return highest_bit(~present_ & below);
    }

    int32_t longest_present_run() const { return longest_; }

private:
    int32_t k_;
    uint64_t present_ = 0;  // bit v set iff label v occurs
    int32_t longest_ = 0;
};

class LabelPresence {
public:
    static constexpr int32_t kMaxLevels = 7;  // 64^6 > 2^31 + 2 bits

    // Bytes of scratch for k labels (k >= 1).
    static size_t bytes(int32_t k) {
        size_t words = 0;
        for (size_t n = bits(k); n > 1; n = (n + 63) / 64) words += (n + 63) / 64;
        return (words > 0 ? words : 1) * sizeof(uint64_t);
    }

    LabelPresence(void* scratch, int32_t k) : k_(k) {
        uint64_t* next = static_cast<uint64_t*>(scratch);
        size_t n = bits(k);
        do {
            absent_[levels_] = next;
            size_[levels_] = (n + 63) / 64;
            next += size_[levels_];
            n = size_[levels_];
            ++levels_;
        } while (n > 1);
    }

    // Every label absent: every bit of every level set, in O(k / 64).
    template <class Source>
    bool clear(Source& src, PollBudget& budget) {
        longest_ = 0;
        for (int32_t l = 0; l < levels_; ++l) {
            uint64_t* w = absent_[l];
            if (!for_chunks(0, static_cast<int64_t>(size_[l]), 1, src, budget,
                            [&](int64_t i, int64_t j) {
                                for (; i < j; ++i) w[i] = ~uint64_t{0};
                            }))
                return false;
            const size_t count = l == 0 ? bits(k_) : size_[l - 1];  // bits in use
            if (count % 64 != 0) w[size_[l] - 1] = bit(static_cast<int32_t>(count % 64)) - 1;
        }
        return true;
    }

    void mark_without_run(int32_t label) { absent_[0][label >> 6] &= ~bit(label & 63); }

    // As WordPresence::recompute_longest_run, in O(k / 64 + number of absent labels): the
    // summary levels from level 0, then the longest gap between consecutive
    // absent labels.
    template <class Source>
    bool recompute_longest_run(Source& src, PollBudget& budget) {
        if (!rebuild_levels(src, budget)) return false;
        int32_t longest = 0;
        int32_t last = 0;  // label 0 is absent
        const uint64_t* base = absent_[0];
        const bool done = for_chunks(
            0, static_cast<int64_t>(size_[0]), 64, src, budget, [&](int64_t i, int64_t j) {
                for (int64_t w = i; w < j; ++w) {
                    // x &= x - 1 clears the lowest set bit: one round per absent label.
                    for (uint64_t x = base[w]; x != 0; x &= x - 1) {
                        const int32_t absent = static_cast<int32_t>(w * 64) + lowest_bit(x);
                        if (absent == 0) continue;
                        if (absent - last - 1 > longest) longest = absent - last - 1;
                        last = absent;
                    }
                }
            });
        longest_ = longest;
        return done;
    }

    bool all_present() const { return longest_ == k_; }

    // As WordPresence::mark_keeping_run. When label was the last absent label of its
    // word, that word's summary bit is cleared, and so on up the levels.
    void mark_keeping_run(int32_t label) {
        uint64_t& word = absent_[0][label >> 6];
        if (!(word & bit(label & 63))) return;
        word &= ~bit(label & 63);
        for (int32_t l = 1, i = label >> 6; l < levels_ && absent_[l - 1][i] == 0; ++l, i >>= 6)
            absent_[l][i >> 6] &= ~bit(i & 63);
        const int32_t len = next_absent(label + 1) - prev_absent(label - 1) - 1;
        if (len > longest_) longest_ = len;
    }

    // Smallest absent label >= from (from <= k + 1). Climbs while the rest of
    // the current word is 0, moving to the next word's bit one level up;
    // the first set bit found there marks the first non-zero word at or
    // after the start, and from it each level down the lowest set bit leads
    // to the first absent label. Label k + 1 is absent, so the climb ends.
    int32_t next_absent(int32_t from) const {
        int64_t i = from;
        int32_t l = 0;
        for (;;) {
            const uint64_t x = absent_[l][i >> 6] & (~uint64_t{0} << (i & 63));
            if (x != 0) {
                i = (i & ~int64_t{63}) + lowest_bit(x);
                break;
            }
            i = (i >> 6) + 1;
            ++l;
        }
        for (; l > 0; --l) i = i * 64 + lowest_bit(absent_[l - 1][i]);
        return static_cast<int32_t>(i);
    }

    // Largest absent label <= upto (upto >= 0): the mirror of next_absent,
    // with highest set bits; label 0 is absent, so the climb ends.
    int32_t prev_absent(int32_t upto) const {
        int64_t i = upto;
        int32_t l = 0;
        for (;;) {
            const int32_t b = static_cast<int32_t>(i & 63);
            const uint64_t mask = b == 63 ? ~uint64_t{0} : bit(b + 1) - 1;
            const uint64_t x = absent_[l][i >> 6] & mask;
            if (x != 0) {
                i = (i & ~int64_t{63}) + highest_bit(x);
                break;
            }
            i = (i >> 6) - 1;
            ++l;
        }
        for (; l > 0; --l) i = i * 64 + highest_bit(absent_[l - 1][i]);
        return static_cast<int32_t>(i);
    }

    int32_t longest_present_run() const { return longest_; }

private:
    // Summary levels from level 0, in O(k / 64) (64 reads per summary word).
    template <class Source>
    bool rebuild_levels(Source& src, PollBudget& budget) {
        for (int32_t l = 1; l < levels_; ++l) {
            const uint64_t* lower = absent_[l - 1];
            const size_t lower_words = size_[l - 1];
            uint64_t* upper = absent_[l];
            if (!for_chunks(0, static_cast<int64_t>(size_[l]), 64, src, budget,
                            [&](int64_t i, int64_t j) {
                                for (int64_t w = i; w < j; ++w) {
                                    uint64_t word = 0;
                                    const size_t first = static_cast<size_t>(w) * 64;
                                    const size_t end =
                                        lower_words - first < 64 ? lower_words - first : 64;
                                    for (size_t b = 0; b < end; ++b)
                                        word |= uint64_t{lower[first + b] != 0} << b;
                                    upper[w] = word;
                                }
                            }))
                return false;
        }
        return true;
    }

    // Bits of level 0: labels 0 .. k + 1.
    static size_t bits(int32_t k) { return static_cast<size_t>(k) + 2; }

    int32_t k_;
    int32_t levels_ = 0;
    int32_t longest_ = 0;
    uint64_t* absent_[kMaxLevels] = {};  // absent_[L]: the words of level L
    size_t size_[kMaxLevels] = {};       // words per level
};

}  // namespace varnokel

#endif
