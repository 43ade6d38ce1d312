// What the algorithms ask of a draw source, and the one shared polling rule.
//
// A draw source is any type with
//   int32_t below(int32_t m);  // m >= 1: one draw, a value in 0 .. m - 1
//   bool keep_going();         // polled between chunks of work; false aborts
// The C library source returns rand() % m; R's source R_unif_index(m); the
// tests' scripted source returns given values % m and counts the calls.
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

}  // namespace varnokel

#endif
