// Presence of labels in the written part of one partition, kept incrementally
// so that a completion stage costs near O(1) instead of a rescan and a tuple
// search.
//
// Stage m (m open positions, k labels) tests candidate tuples whose j-th
// coordinate ranges over j .. k - m + j. Coordinates are independent, so a
// tuple passes iff every such window of width k - m + 1 holds an absent
// label, i.e. iff no run of present labels is that long; and the first
// passing tuple's coordinate j is the smallest absent label >= j.
#ifndef VARNOKEL_CORE_COMPLETION_H
#define VARNOKEL_CORE_COMPLETION_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnokel {

class LabelPresence {
public:
    // Bytes of scratch for k labels (k >= 1).
    static size_t bytes(int32_t k) {
        const size_t cells = static_cast<size_t>(k) + 2;
        return cells * (2 * sizeof(int32_t) + 1);
    }

    // Cells 0 and k + 1 are sentinels that are never present.
    LabelPresence(void* scratch, int32_t k) : k_(k) {
        if (scratch == nullptr) return;
        const size_t cells = static_cast<size_t>(k) + 2;
        run_ = static_cast<int32_t*>(scratch);
        next_ = run_ + cells;
        present_ = reinterpret_cast<uint8_t*>(next_ + cells);
    }

    void clear() { std::memset(present_, 0, static_cast<size_t>(k_) + 2); }

    // Cheap marking for the prefix fill; rebuild() derives the rest.
    void set_present(int32_t label) { present_[label] = 1; }

    // Runs and next-absent links from the present bytes, in O(k).
    void rebuild() {
        longest_ = 0;
        run_[0] = 0;
        int32_t start = 1;
        for (int32_t i = 1; i <= k_ + 1; ++i) {
            if (i <= k_ && present_[i]) {
                next_[i] = i + 1;
                continue;
            }
            next_[i] = i;
            run_[i] = 0;
            const int32_t len = i - start;  // present run start .. i - 1
            if (len > 0) {
                run_[start] = len;
                run_[i - 1] = len;
                if (len > longest_) longest_ = len;
            }
            start = i + 1;
        }
    }

    void mark(int32_t label) {
        if (present_[label]) return;
        present_[label] = 1;
        const int32_t left = run_[label - 1];
        const int32_t right = run_[label + 1];
        const int32_t len = left + right + 1;
        run_[label - left] = len;
        run_[label + right] = len;
        if (len > longest_) longest_ = len;
        next_[label] = label + 1;
    }

    // Smallest absent label >= from; k + 1 when there is none.
    int32_t next_absent(int32_t from) {
        int32_t i = from;
        while (next_[i] != i) {
            next_[i] = next_[next_[i]];
            i = next_[i];
        }
        return i;
    }

    int32_t longest_present_run() const { return longest_; }

private:
    int32_t k_;
    int32_t longest_ = 0;
    int32_t* run_ = nullptr;      // length of a present run, valid at its two ends
    int32_t* next_ = nullptr;     // union-find links towards the next absent label
    uint8_t* present_ = nullptr;  // 1 when the label occurs
};

// Completion stage m: returns the label for position n - m and makes the
// draw that the stage makes (none when m == 1 and a tuple passes).
template <class Source>
inline int32_t completion_label(LabelPresence& pres, int32_t k, int32_t m, Source& src) {
    const int32_t width = k - m + 1;
    if (pres.longest_present_run() < width) {
        const int32_t entry = m >= 2 ? src.below(m) : 0;
        return pres.next_absent(entry + 1);
    }
    return src.below(k) + 1;
}

}  // namespace varnokel

#endif
