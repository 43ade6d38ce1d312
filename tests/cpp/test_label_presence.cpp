// Both kinds of label presence against a plain array of flags, under random
// and run-building sequences of marks, across the word and level boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include "core/complete/label_presence.h"
#include "scripted_source.h"

namespace {

// The plain model: present[v] for labels 0 .. k + 1, the ends never present.
struct PlainPresence {
    // Index 0 and index k + 1 are ends that stay false, so both searches stop without a bounds
    // check. Marking either one would let a search run off the vector.
    std::vector<bool> present;
    explicit PlainPresence(int32_t k) : present(static_cast<size_t>(k) + 2, false) {}
    int32_t k() const { return static_cast<int32_t>(present.size()) - 2; }
    // from may be 0 to k + 1, and k + 1 is the answer when no label from there on is absent. With
    // k 5 and labels 2, 3 present, next_absent(2) is 4 and prev_absent(3) is 1.
    int32_t next_absent(int32_t from) const {
        while (present[from]) ++from;
        return from;
    }
    int32_t prev_absent(int32_t upto) const {
        while (present[upto]) --upto;
        return upto;
    }
    int32_t longest() const {
        int32_t best = 0, run = 0;
        for (bool p : present) {
            run = p ? run + 1 : 0;
            if (run > best) best = run;
        }
        return best;
    }
};

template <class Presence>
void expect_same(const Presence& fast, const PlainPresence& plain, SeededSource& pick) {
    const int32_t k = plain.k();
    ASSERT_EQ(fast.longest_present_run(), plain.longest());
    // Up to k 200 each position is probed, both ends included; above that, 64 random ones keep the
    // plain model's linear searches affordable.
    const int32_t probes = k <= 200 ? k + 2 : 64;
    for (int32_t t = 0; t < probes; ++t) {
        const int32_t v = k <= 200 ? t : pick.below(k + 2);
        ASSERT_EQ(fast.next_absent(v), plain.next_absent(v)) << "next from " << v;
        ASSERT_EQ(fast.prev_absent(v), plain.prev_absent(v)) << "prev from " << v;
    }
}

// A prefix of mark_without_run calls, recompute_longest_run, then marks: in order (runs that
// grow by one label at a time) or at random.
template <class Presence>
void run_sequence(Presence& fast, int32_t k, int32_t prefix, bool in_order, SeededSource& pick) {
    PlainPresence plain(k);
    varnokel::NeverStop never;
    varnokel::PollBudget budget;
    // The callers reuse one presence object for several sequences, so marks of the previous one
    // must go first.
    ASSERT_TRUE(fast.clear(never, budget));
    for (int32_t i = 0; i < prefix; ++i) {
        const int32_t v = 1 + pick.below(k);
        fast.mark_without_run(v);
        plain.present[v] = true;
    }
    // The marks above bypass the run length, so it has to be recomputed before it is compared or
    // carried on by mark_keeping_run.
    ASSERT_TRUE(fast.recompute_longest_run(never, budget));
    ASSERT_EQ(fast.all_present(), plain.longest() == k);
    expect_same(fast, plain, pick);
    const int32_t start = 1 + pick.below(k);
    // A failed ASSERT in expect_same returns only from that function, so the loop has to look for
    // it itself.
    for (int32_t i = 0; i < k && !testing::Test::HasFatalFailure(); ++i) {
        // In order, the labels wrap round: k 5 and start 4 give 4, 5, 1, 2, 3, which joins runs at
        // both ends and leaves all present.
        const int32_t v = in_order ? 1 + (start - 1 + i) % k : 1 + pick.below(k);
        fast.mark_keeping_run(v);
        plain.present[v] = true;
        if (k <= 200 || i % 97 == 0 || i == k - 1) expect_same(fast, plain, pick);
    }
}

TEST(LabelPresence, MatchesPlainFlags) {
    SeededSource pick(11);
    for (int32_t k = 1; k <= varnokel::WordPresence::kMaxLabels; ++k) {
        varnokel::WordPresence word(k);
        for (int32_t prefix : {0, 1, k / 2, 3 * k, 10 * k})
            for (bool in_order : {false, true}) {
                SCOPED_TRACE(testing::Message() << "word k " << k << " prefix " << prefix);
                run_sequence(word, k, prefix, in_order, pick);
            }
    }
    // With the two ends there are k + 2 flags: 62 fills one 64-bit word and 63 needs a second;
    // 4094 fills 64 words and 4095 starts another.
    for (int32_t k : {1, 2, 61, 62, 63, 64, 65, 126, 127, 128, 200, 4093, 4094, 4095, 4096,
                      4097, 9000}) {
        std::vector<uint64_t> scratch(varnokel::LabelPresence::bytes(k) / sizeof(uint64_t));
        varnokel::LabelPresence wide(scratch.data(), k);
        for (int32_t prefix : {0, 1, k / 2, 3 * k, 10 * k})
            for (bool in_order : {false, true}) {
                SCOPED_TRACE(testing::Message() << "wide k " << k << " prefix " << prefix);
                run_sequence(wide, k, prefix, in_order, pick);
            }
    }
}

}  // namespace
