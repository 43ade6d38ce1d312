// What the algorithms ask of a draw source, and the one shared polling rule.
//
// A draw source is any type with
//   int32_t below(int32_t m);  // m >= 1: one draw, a value in 0 .. m - 1
//   bool keep_going();         // polled between chunks of work; false aborts
// The C library source returns rand() % m; R's source R_unif_index(m); the
// tests' scripted source returns given values % m and counts the calls.
//
// The uniform method also asks for
//   double unit();             // uniform in the open interval (0, 1)
// and reads, where a source has it,
//   static constexpr int kUnitBits;  // random bits in each unit() (else 32)
// to know how far a unit may be reused (uniform/sizes.h), and
//   static constexpr int64_t kGroupBelow;  // below(m) cheap up to m (else 0)
// to draw several uniform labels with one below() (uniform/iid_fill.h).
//
// Optionally, for the long runs of uniform labels, a source may also have
//   void fill_labels(int32_t* out, int64_t count, int32_t k);
// which writes out[i] = below(k) + 1 for i = 0 .. count - 1 with the same
// draws, in one loop of the source's own (the fast source keeps its read
// position in a register there); and, for k <= 62,
//   uint64_t fill_labels_present(int32_t* out, int64_t count, int32_t k);
// the same fill, returning a word with bit v set for every label v that
// occurs in what it has filled so far (a source that counts its labels has
// that word without a scan); and
//   void fill_labels_counted(int32_t* out, int64_t count, int32_t k, int32_t* counts);
// the same fill, adding one to counts[v] for every label v written; and
//   template <class Body> auto with_words64(Body&& body);
// which returns body(next), next() handing out 64-bit words of the stream
// (uniform/batched_shuffle.h takes several shuffle steps from each).
//
// Every loop whose length grows with n_items or n_clusters runs through
// for_chunks, so that keep_going() is asked at least once per kPollEvery
// units of work.
#ifndef VARNOKEL_CORE_BASE_DRAW_SOURCE_H
#define VARNOKEL_CORE_BASE_DRAW_SOURCE_H

#include <cstdint>
#include <type_traits>
#include <utility>
#include "core/base/status.h"

namespace varnokel {

// Labels written or walked between two polls of keep_going().
constexpr int64_t kPollEvery = int64_t{1} << 18;

// The kGroupBelow of the sources that method uniform prices as units (R's
// generator, whose R_unif_index spends one unif_rand() per try below 2^15),
// by which its choice counts their labels a draw.
constexpr int64_t kUnitsGroupBelow = int64_t{1} << 15;

// A call on one thread of at most kQuietLabels labels (and, for a pass over
// given labels, at most as many clusters) never reaches a poll: its work,
// at most a few units per label and per label-cluster pair, stays below one
// budget. The R side reads it once at load (quiet_labels) and runs such
// calls without calling handlers, which would cost as much as their draws.
constexpr int64_t kQuietLabels = int64_t{1} << 8;
static_assert(4 * kQuietLabels * kQuietLabels <= kPollEvery, "a quiet call fits one budget");

// Counts work and polls the source once per kPollEvery units.
class PollBudget {
public:
    template <class Source>
    bool spend(Source& src, int64_t units) {
        used_ += units;
        if (used_ < kPollEvery) return true;
        used_ = 0;
        return src.keep_going();
    }
    int64_t room() const { return kPollEvery - used_; }

private:
    int64_t used_ = 0;
};

// Runs step(part, src, budget) on the n_partitions partitions of n_items
// labels each, in order, under one poll budget; the first status other than
// done ends the run and is returned.
template <class Source, class Step>
inline Status each_partition(int32_t* labels, int64_t n_items, int64_t n_partitions,
                             Source& src, PollBudget& budget, Step&& step) {
    for (int64_t p = 0; p < n_partitions; ++p) {
        const Status status = step(labels + p * n_items, src, budget);
        if (status != Status::done) return status;
    }
    return Status::done;
}

// Runs body(i, j) over [begin, end) in pieces [i, j) that each fit the
// budget's room at cost units per element (at least one element a piece),
// charging each piece after it ran. False when the source asked to stop;
// the pieces before that have run.
template <class Source, class Body>
inline bool for_chunks(int64_t begin, int64_t end, int64_t cost, Source& src,
                       PollBudget& budget, Body&& body) {
    for (int64_t i = begin; i < end;) {
        const int64_t fits = budget.room() / cost;
        const int64_t j = end - i <= fits ? end : i + (fits > 0 ? fits : 1);
        body(i, j);
        if (!budget.spend(src, (j - i) * cost)) return false;
        i = j;
    }
    return true;
}

// A source that never asks to stop, for the loops that callers run without one.
struct NeverStop {
    bool keep_going() const { return true; }
};

namespace detail {
template <class Source, class = void>
struct unit_bits : std::integral_constant<int, 32> {};
template <class Source>
struct unit_bits<Source, decltype(void(Source::kUnitBits))>
    : std::integral_constant<int, Source::kUnitBits> {};
template <class Source, class = void>
struct group_below : std::integral_constant<int64_t, 0> {};
template <class Source>
struct group_below<Source, decltype(void(Source::kGroupBelow))>
    : std::integral_constant<int64_t, Source::kGroupBelow> {};
template <class Source, class = void>
struct has_fill_labels : std::false_type {};
template <class Source>
struct has_fill_labels<Source, decltype(void(std::declval<Source&>().fill_labels(
                                   std::declval<int32_t*>(), int64_t{0}, int32_t{0})))>
    : std::true_type {};
template <class Source, class = void>
struct has_fill_labels_counted : std::false_type {};
template <class Source>
struct has_fill_labels_counted<
    Source, decltype(void(std::declval<Source&>().fill_labels_counted(
                std::declval<int32_t*>(), int64_t{0}, int32_t{0}, std::declval<int32_t*>())))>
    : std::true_type {};
struct WordsProbe {
    template <class Next>
    int operator()(Next&) const { return 0; }
};
template <class Source, class = void>
struct has_words64 : std::false_type {};
template <class Source>
struct has_words64<Source, decltype(void(std::declval<Source&>().with_words64(WordsProbe())))>
    : std::true_type {};
template <class Source, class = void>
struct has_fill_labels_present : std::false_type {};
template <class Source>
struct has_fill_labels_present<
    Source, decltype(void(std::declval<Source&>().fill_labels_present(
                std::declval<int32_t*>(), int64_t{0}, int32_t{0})))> : std::true_type {};
}  // namespace detail

}  // namespace varnokel

#endif
