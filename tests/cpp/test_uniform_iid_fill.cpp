// The i.i.d. fill that the iid, block and transport steps of method uniform
// share (core/uniform/iid_fill.h): labels from the digits of grouped draws, and their counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/uniform/partition.h"
#include "scripted_source.h"

namespace {

// The i.i.d. fill of the sources without their own: labels are the base-k
// digits of the draws in order, lowest first, and the counts are theirs,
// whether a label is counted as it is drawn (k up to
// kInlineCountsUpTo) or its batch after the draws; part way through a poll
// budget, so that chunks end inside batches and groups.
TEST(IidFill, IidFillGivesTheDigitsOfItsDrawsAndTheirCounts) {
    using varnokel::fill_iid;
    const int32_t inline_max = varnokel::kInlineCountsUpTo;
    for (int32_t k : {3, inline_max, inline_max + 1, 100000}) {
        for (int64_t n : {int64_t{1}, int64_t{517}, int64_t{300001}}) {
            SCOPED_TRACE(testing::Message() << "k " << k << ", n " << n);
            Grouping<SeededSource, int64_t{1} << 26> src(5), ref(5);
            const int32_t g = varnokel::labels_per_draw(k, int64_t{1} << 26);
            int32_t power = 1;
            for (int32_t r = 0; r < g; ++r) power *= k;
            std::vector<int32_t> part(n), counts(k + 1, 7), want(n), want_counts(k + 1, 0);
            for (int64_t i = 0; i < n; i += g) {
                int32_t x = ref.below(power);
                for (int64_t j = i; j < std::min(n, i + g); ++j, x /= k) want[j] = x % k + 1;
            }
            for (int32_t v : want) ++want_counts[v];
            want_counts[0] = 0;
            varnokel::PollBudget budget;
            ASSERT_TRUE(budget.spend(src, varnokel::kPollEvery - 1001));
            ASSERT_TRUE(fill_iid(part.data(), n, k, counts.data(), src, budget));
            EXPECT_EQ(part, want);
            EXPECT_EQ(counts, want_counts);
            EXPECT_EQ(src.moduli, ref.moduli);
        }
    }
}

}  // namespace
