// Which labels 1..k occur in the written part of one partition, kept so that
// a completion stage costs O(1) word operations instead of a rescan.
//
// Both kinds answer the two questions a stage asks: the smallest absent label
// >= some label, and the length of the longest run of consecutive present
// labels. Labels 0 and k + 1 are sentinels that are never present.
//   WordPresence:  k <= 62, one 64-bit word held in a register.
//   LabelPresence: any k, a bitset of absent labels with summary levels
//                  (bit w of level L + 1 set iff word w of level L is not 0).
#ifndef VARNOKEL_CORE_LABEL_PRESENCE_H
#define VARNOKEL_CORE_LABEL_PRESENCE_H

#include <cstddef>
#include <cstdint>

namespace varnokel {

inline int32_t lowest_bit(uint64_t x) { return __builtin_ctzll(x); }
inline int32_t highest_bit(uint64_t x) { return 63 - __builtin_clzll(x); }
inline uint64_t bit(int32_t i) { return uint64_t{1} << i; }

class WordPresence {
public:
    static constexpr int32_t kMaxLabels = 62;

    explicit WordPresence(int32_t k) : k_(k) {}

    void clear() {
        present_ = 0;
        longest_ = 0;
    }

    // For the prefix fill: marks a label present without the run bookkeeping,
    // which settle() then does.
    void set_present(int32_t label) { present_ |= bit(label); }

    // Derives the longest run after set_present calls; returns true when
    // every label 1..k occurs.
    bool settle() {
        if (present_ == bit(k_ + 1) - 2) {
            longest_ = k_;
            return true;
        }
        int32_t run = 0;
        for (uint64_t x = present_; x != 0; x &= x << 1) ++run;
        longest_ = run;
        return false;
    }

    void mark(int32_t label) {
        if (present_ & bit(label)) return;
        present_ |= bit(label);
        const int32_t len = next_absent(label + 1) - prev_absent(label - 1) - 1;
        if (len > longest_) longest_ = len;
    }

    // Smallest absent label >= from (from <= k + 1); k + 1 when all are present.
    int32_t next_absent(int32_t from) const { return lowest_bit(~present_ >> from) + from; }

    // Largest absent label <= upto (upto >= 0); 0 when all are present.
    int32_t prev_absent(int32_t upto) const {
        const uint64_t below = upto >= 63 ? ~uint64_t{0} : bit(upto + 1) - 1;
        return highest_bit(~present_ & below);
    }

    int32_t longest_present_run() const { return longest_; }

private:
    int32_t k_;
    uint64_t present_ = 0;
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
            level_[levels_] = next;
            size_[levels_] = (n + 63) / 64;
            next += size_[levels_];
            n = size_[levels_];
            ++levels_;
        } while (n > 1);
    }

    // Every label absent, in O(k / 64).
    void clear() {
        for (int32_t l = 0; l < levels_; ++l) {
            const size_t lower_bits = l == 0 ? bits(k_) : size_[l - 1];
            fill_ones(level_[l], size_[l], lower_bits);
        }
        longest_ = 0;
    }

    void set_present(int32_t label) { level_[0][label >> 6] &= ~bit(label & 63); }

    // As WordPresence::settle, in O(k / 64 + number of absent labels).
    bool settle() {
        rebuild_levels();
        longest_ = 0;
        int32_t last = 0;  // label 0 is absent
        const uint64_t* base = level_[0];
        for (size_t w = 0; w < size_[0]; ++w) {
            for (uint64_t x = base[w]; x != 0; x &= x - 1) {
                const int32_t absent = static_cast<int32_t>(w * 64) + lowest_bit(x);
                if (absent == 0) continue;
                if (absent - last - 1 > longest_) longest_ = absent - last - 1;
                last = absent;
            }
        }
        return longest_ == k_;
    }

    void mark(int32_t label) {
        uint64_t& word = level_[0][label >> 6];
        if (!(word & bit(label & 63))) return;
        word &= ~bit(label & 63);
        for (int32_t l = 1, i = label >> 6; l < levels_ && level_[l - 1][i] == 0; ++l, i >>= 6)
            level_[l][i >> 6] &= ~bit(i & 63);
        const int32_t len = next_absent(label + 1) - prev_absent(label - 1) - 1;
        if (len > longest_) longest_ = len;
    }

    // Smallest absent label >= from (from <= k + 1).
    int32_t next_absent(int32_t from) const {
        int64_t i = from;
        int32_t l = 0;
        for (;;) {  // climb until a word holds a set bit at or after i
            const uint64_t x = level_[l][i >> 6] & (~uint64_t{0} << (i & 63));
            if (x != 0) {
                i = (i & ~int64_t{63}) + lowest_bit(x);
                break;
            }
            i = (i >> 6) + 1;
            ++l;
        }
        for (; l > 0; --l) i = i * 64 + lowest_bit(level_[l - 1][i]);
        return static_cast<int32_t>(i);
    }

    // Largest absent label <= upto (upto >= 0).
    int32_t prev_absent(int32_t upto) const {
        int64_t i = upto;
        int32_t l = 0;
        for (;;) {
            const int32_t b = static_cast<int32_t>(i & 63);
            const uint64_t mask = b == 63 ? ~uint64_t{0} : bit(b + 1) - 1;
            const uint64_t x = level_[l][i >> 6] & mask;
            if (x != 0) {
                i = (i & ~int64_t{63}) + highest_bit(x);
                break;
            }
            i = (i >> 6) - 1;
            ++l;
        }
        for (; l > 0; --l) i = i * 64 + highest_bit(level_[l - 1][i]);
        return static_cast<int32_t>(i);
    }

    int32_t longest_present_run() const { return longest_; }

private:
    // Summary levels from level 0, in O(k / 64).
    void rebuild_levels() {
        for (int32_t l = 1; l < levels_; ++l) {
            const uint64_t* lower = level_[l - 1];
            for (size_t w = 0; w < size_[l]; ++w) {
                uint64_t word = 0;
                const size_t end = size_[l - 1] - w * 64 < 64 ? size_[l - 1] - w * 64 : 64;
                for (size_t b = 0; b < end; ++b) word |= uint64_t{lower[w * 64 + b] != 0} << b;
                level_[l][w] = word;
            }
        }
    }

    // Bits of level 0: labels 0 .. k + 1.
    static size_t bits(int32_t k) { return static_cast<size_t>(k) + 2; }

    // The first count bits set, in words words.
    static void fill_ones(uint64_t* w, size_t words, size_t count) {
        for (size_t i = 0; i < words; ++i) w[i] = ~uint64_t{0};
        if (count % 64 != 0) w[words - 1] = bit(static_cast<int32_t>(count % 64)) - 1;
    }

    int32_t k_;
    int32_t levels_ = 0;
    int32_t longest_ = 0;
    uint64_t* level_[kMaxLevels] = {};
    size_t size_[kMaxLevels] = {};
};

}  // namespace varnokel

#endif
