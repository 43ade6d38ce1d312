// What the algorithms ask of a draw source, and the one shared polling rule.
//
// A draw source is any type with
//   int32_t below(int32_t m);  // m >= 1: one draw, a value in 0 .. m - 1
//   bool keep_going();         // polled between chunks of work; false aborts
// The C library source returns rand() % m; R's source R_unif_index(m); the
// tests' scripted source returns given values % m and counts the calls.
// Every loop whose length grows with n_items or n_clusters runs through
// for_chunks, so that keep_going() is asked at least once per kPollEvery
// units of work.
#ifndef VARNOKEL_CORE_DRAW_SOURCE_H
#define VARNOKEL_CORE_DRAW_SOURCE_H

#include <cstdint>

namespace varnokel {

// Labels written or walked between two polls of keep_going().
constexpr int64_t kPollEvery = int64_t{1} << 18;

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
    bool keep_going() { return true; }
};

}  // namespace varnokel

#endif
