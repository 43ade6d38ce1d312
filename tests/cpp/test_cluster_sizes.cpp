// Cluster sizes: one count per label in 1..k, none for the rest, and a
// count that polls within one budget and stops at the first no.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>
#include "core/count/cluster_sizes.h"
#include "scripted_source.h"

namespace {

using varnokel::kPollEvery;
using varnokel::Status;

// Says yes to `allowed` polls, then no; counts the polls.
struct CountingPolls {
    int64_t allowed;
    int64_t polls = 0;
    bool keep_going() { return ++polls <= allowed; }
};

std::vector<int32_t> count(const std::vector<int32_t>& labels, const varnokel_params& p,
                           CountingPolls& src, Status* status) {
    std::vector<int32_t> sizes(static_cast<size_t>(p.n_clusters) * p.n_partitions, -7);
    varnokel::PollBudget budget;
    *status = varnokel::cluster_sizes(labels.data(), p, sizes.data(), src, budget);
    return sizes;
}

TEST(ClusterSizes, CountsLabelsInRangeOnly) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const std::vector<int32_t> labels = {1, 3, 3, 0, -1, lo, hi, 4, 2, 3, 3, 3, 1, lo + 1, 5, 2};
    const varnokel_params p{8, 4, 2, 0};
    CountingPolls src{1000};
    Status status;
    const std::vector<int32_t> sizes = count(labels, p, src, &status);
    EXPECT_EQ(status, Status::done);
    EXPECT_EQ(sizes, (std::vector<int32_t>{1, 0, 2, 1, 1, 2, 3, 0}));
}

TEST(ClusterSizes, MatchesAPlainCount) {
    SeededSource draws(11);
    const varnokel_params p{301, 17, 9, 0};
    std::vector<int32_t> labels(301 * 9);
    for (int32_t& l : labels) l = draws.below(21) - 2;  // -2 .. 18: outsiders on both sides
    std::vector<int32_t> plain(17 * 9, 0);
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] >= 1 && labels[i] <= 17) ++plain[(i / 301) * 17 + labels[i] - 1];
    CountingPolls src{1000};
    Status status;
    EXPECT_EQ(count(labels, p, src, &status), plain);
    EXPECT_EQ(status, Status::done);
}

TEST(ClusterSizes, PollsWithinOneBudgetAndStops) {
    const int32_t big = static_cast<int32_t>(4 * kPollEvery);
    struct Case { varnokel_params p; int64_t min_polls; };
    const std::vector<Case> cases = {
        {{big, 3, 1, 0}, 4},        // one long partition
        {{0, 1, big, 0}, 4},        // many empty partitions
        {{1, big, 4, 0}, 16},       // many sizes to clear
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> labels(static_cast<size_t>(c.p.n_items) * c.p.n_partitions, 1);
        CountingPolls all{std::numeric_limits<int64_t>::max()};
        Status status;
        count(labels, c.p, all, &status);
        EXPECT_EQ(status, Status::done);
        EXPECT_GE(all.polls, c.min_polls);
        CountingPolls two{2};
        count(labels, c.p, two, &status);
        EXPECT_EQ(status, Status::stopped);
        EXPECT_EQ(two.polls, 3);
    }
}

TEST(ClusterSizes, RefusesBadBlocks) {
    CountingPolls src{1000};
    Status status;
    const std::vector<int32_t> labels = {1};
    for (const varnokel_params& p : {varnokel_params{1, 0, 1, 0}, varnokel_params{-1, 2, 1, 0},
                                     varnokel_params{1, 2, -1, 0}}) {
        int32_t sizes[4] = {0, 0, 0, 0};
        varnokel::PollBudget budget;
        status = varnokel::cluster_sizes(labels.data(), p, sizes, src, budget);
        EXPECT_EQ(status, Status::refused);
    }
}

}  // namespace
