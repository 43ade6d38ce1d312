// The rank coupling of method uniform (core/uniform/rank_coupling.h), by
// which the transport step hands the drawn sizes out to the clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/uniform/partition.h"
#include "scripted_source.h"

namespace {

// The rank coupling keeps the multiset of sizes and gives no cluster a
// smaller size than one with fewer labels; with fewer histogram cells than
// two a count value and one a size value it leaves the sizes as drawn.
TEST(RankCoupling, RankCouplingHandsOutSizesByCount) {
    struct Case {
        std::vector<int32_t> counts, sizes;
        int64_t cells;
        bool coupled;
    };
    const std::vector<Case> cases = {
        {{0, 3, 1, 2, 2, 4, 2, 0}, {2, 1, 2, 3, 1, 3, 2, 2}, 64, true},
        {{5, 5, 5, 5}, {1, 9, 4, 6}, 64, true},
        {{0, 50}, {25, 25}, 64, false},
        {{1, 4, 2, 3}, {4, 2, 2, 2}, 2 * 4 + 3, true},   // the cells just enough
        {{1, 4, 2, 3}, {4, 2, 2, 2}, 2 * 4 + 2, false},  // one short
    };
    SeededSource src(31);
    varnokel::PollBudget budget;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.counts));
        const int32_t k = static_cast<int32_t>(c.counts.size());
        std::vector<int32_t> counts(1, 0), sizes(1, 0), order(k), hist(64);
        counts.insert(counts.end(), c.counts.begin(), c.counts.end());
        sizes.insert(sizes.end(), c.sizes.begin(), c.sizes.end());
        ASSERT_TRUE(varnokel::match_sizes_to_counts(k, counts.data(), sizes.data(), order.data(),
                                                    hist.data(), c.cells, src, budget));
        std::vector<int32_t> got(sizes.begin() + 1, sizes.end()), want = c.sizes;
        if (!c.coupled) {
            EXPECT_EQ(got, want);
            continue;
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        for (int32_t i = 1; i <= k; ++i)
            for (int32_t j = 1; j <= k; ++j)
                if (counts[i] < counts[j]) {
                    EXPECT_LE(sizes[i], sizes[j]) << i << " " << j;
                }
    }
}

}  // namespace
