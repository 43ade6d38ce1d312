// Shared pieces of the fuzz targets: reading values from the fuzzer's bytes,
// a draw source scripted by those bytes that counts its work, buffers of
// exactly the size a contract names, and a check that aborts loudly.
#ifndef VARNOKEL_FUZZ_SUPPORT_H
#define VARNOKEL_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "varnokel.h"
#include "core/base/status.h"
#include "scripted_source.h"  // tests/cpp: splitmix64

// libFuzzer reports an abort as a crash and keeps the input.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

namespace fuzz {

// Consumes the input from the front; past its end every value is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(u8()) << (8 * b);
        return v;
    }
    int32_t i32() {
        const uint32_t u = u32();
        int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    double f64() {
        uint64_t u = u32();
        u |= static_cast<uint64_t>(u32()) << 32;
        double v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    // The bytes not read yet, e.g. to script the draws.
    const uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
    size_t rest_size() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A parameter block read as four raw int32s, or, when small is set, folded
// into ranges where most blocks are valid and the work stays small.
inline varnokel_params read_block(Input& in, bool small) {
    varnokel_params par{in.i32(), in.i32(), in.i32(), in.i32()};
    if (small) {
        auto fold = [](int32_t v, int32_t lo, int32_t span) {
            return lo + static_cast<int32_t>(static_cast<uint32_t>(v) % static_cast<uint32_t>(span));
        };
        par.n_items = fold(par.n_items, 0, 160);
        par.n_clusters = fold(par.n_clusters, -1, 44);
        par.n_partitions = fold(par.n_partitions, 0, 6);
        par.min_size = fold(par.min_size, -2, 14);
    }
    return par;
}

// Draws scripted by raw 31-bit values taken from the input bytes, cycled;
// an empty script falls back to a fixed splitmix64 stream. Every draw checks
// its modulus and the bound on the number of draws that the caller derived
// from the inputs; after keep_going() has said stop, no draw may follow.
class Source {
public:
    Source(const uint8_t* script, size_t bytes, uint64_t max_draws, uint32_t stop_after_polls)
        : script_(script), values_(bytes / 4), max_draws_(max_draws), stop_after_(stop_after_polls) {}

    int32_t below(int32_t m) {
        FUZZ_CHECK(m >= 1);
        FUZZ_CHECK(!stopped_);
        ++draws_;
        FUZZ_CHECK(draws_ <= max_draws_);
        if (record_) moduli_.push_back(m);
        const int32_t r = static_cast<int32_t>(raw() & 0x7fffffffu);
        const int32_t v = r % m;
        return v;
    }
    bool keep_going() {
        FUZZ_CHECK(!stopped_);
        ++polls_;
        if (stop_after_ != 0 && polls_ >= stop_after_) stopped_ = true;
        return !stopped_;
    }

    // A fresh source over the same script, without bounds, recording moduli.
    Source replay() const {
        Source again(script_, 4 * values_, UINT64_MAX, 0);
        again.record_moduli();
        return again;
    }

    void record_moduli() { record_ = true; }
    const std::vector<int32_t>& moduli() const { return moduli_; }
    uint64_t draws() const { return draws_; }
    bool stopped() const { return stopped_; }
    void set_max_draws(uint64_t m) { max_draws_ = m; }

private:
    uint32_t raw() {
        if (values_ == 0) return static_cast<uint32_t>(splitmix64(state_));
        uint32_t v;
        std::memcpy(&v, script_ + 4 * (next_++ % values_), sizeof v);
        return v;
    }

    const uint8_t* script_;
    size_t values_;
    size_t next_ = 0;
    uint64_t state_ = 0x5eed;
    uint64_t max_draws_;
    uint32_t stop_after_;
    uint64_t draws_ = 0;
    uint32_t polls_ = 0;
    bool stopped_ = false;
    bool record_ = false;
    std::vector<int32_t> moduli_;
};

// Runs one pass of the core. True when it finished; false when the source
// told it to stop, which the pass must have reported as stopped.
template <class Pass>
bool finished(const Source& src, Pass pass) {
    const varnokel::Status status = pass();
    if (src.stopped()) {
        FUZZ_CHECK(status == varnokel::Status::stopped);
        return false;
    }
    FUZZ_CHECK(status == varnokel::Status::done);
    return true;
}

// The plain rules, run by plain(labels, source) on a copy of the input
// labels with a replay of the draws, give the same labels and the same
// sequence of draw moduli as the fast pass did.
template <class Plain>
void check_same_as_plain(const Source& src, std::vector<int32_t> copy, const int32_t* labels,
                         Plain plain) {
    Source ref = src.replay();
    plain(copy.data(), ref);
    for (size_t i = 0; i < copy.size(); ++i) FUZZ_CHECK(copy[i] == labels[i]);
    FUZZ_CHECK(ref.moduli() == src.moduli());
}

// A heap block of exactly n elements, so that AddressSanitizer flags every
// access beyond what the contract promises (n may be 0).
template <class T>
std::unique_ptr<T[]> exact(size_t n) {
    return std::unique_ptr<T[]>(new T[n]);
}

// Polls of keep_going() after which a source says stop, so that no single
// run takes long (one poll per 2^18 units of work): the run then checks only
// that the core stopped cleanly.
constexpr uint32_t kPollBudget = 1;

// Largest label vector and scratch that one fuzz run allocates; larger
// valid blocks are skipped to keep runs fast. Inputs that ask the source to
// stop may be larger, so that the core gets to poll it.
inline int64_t max_labels(bool stop) { return stop ? int64_t{1} << 20 : int64_t{1} << 16; }
constexpr int64_t kMaxScratch = int64_t{1} << 22;

inline bool in_range(int32_t v, int32_t k) { return v >= 1 && v <= k; }

// A raw label folded into -1 .. k + 1, with a few NA and INT32_MAX, so that
// labels of any cluster and outsiders of every kind all occur.
inline int32_t fold_label(int32_t raw, int32_t k) {
    const uint32_t u = static_cast<uint32_t>(raw);
    if (u % 29 == 0) return INT32_MIN;  // NA
    if (u % 31 == 0) return INT32_MAX;
    const uint32_t span = static_cast<uint32_t>(k > 0 ? k : 0) + 3u;
    return static_cast<int32_t>(u % span) - 1;
}

// Cluster sizes of one partition at a time, in O(n) per partition however
// large k is: only the clusters that occur are listed and later reset.
class Tally {
public:
    explicit Tally(int32_t k) : k_(k), size_(static_cast<size_t>(k) + 1, 0) {}

    // Counts the labels 1..k of part[0 .. n - 1]; values outside are skipped.
    void count(const int32_t* part, int64_t n) {
        for (int32_t c : seen_) size_[c] = 0;
        seen_.clear();
        labelled_ = 0;
        for (int64_t i = 0; i < n; ++i) {
            const int32_t v = part[i];
            if (!in_range(v, k_)) continue;
            if (size_[v]++ == 0) seen_.push_back(v);
            ++labelled_;
        }
    }
    int64_t size(int32_t c) const { return size_[c]; }
    const std::vector<int32_t>& seen() const { return seen_; }  // clusters that occur
    int64_t distinct() const { return static_cast<int64_t>(seen_.size()); }
    int64_t labelled() const { return labelled_; }
    // Items that clusters below s lack: sum of max(0, s - size) over all k.
    int64_t missing(int64_t s) const {
        if (s <= 0) return 0;
        int64_t have = 0;
        for (int32_t c : seen_) have += size_[c] < s ? size_[c] : s;
        return s * k_ - have;
    }

private:
    int32_t k_;
    std::vector<int64_t> size_;
    std::vector<int32_t> seen_;
    int64_t labelled_ = 0;
};

}  // namespace fuzz

#endif
