// The group expansion: every item gets its group's label, partition by
// partition; a bad group index is refused before anything is written; long
// runs poll once per kPollEvery labels and stop when asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/groups/expand.h"
#include "core/groups/index.h"

namespace {

using varnokel::PollBudget;
using varnokel::Status;

struct CountingPoll {
    int64_t polls = 0;
    int64_t stop_at = -1;  // the poll that answers stop, -1 for none
    // The count goes up before the compare, so polls are numbered from 1, the stopping poll is
    // itself counted, and a stop_at of -1 is never met.
    bool keep_going() { return ++polls != stop_at; }
};

TEST(GroupExpansion, EveryItemTakesItsGroupsLabel) {
    const std::vector<int32_t> group_labels = {3, 1, 2, /* partition 2 */ 2, 3, 1};
    const std::vector<int32_t> group_of = {2, 2, 1, 3, 1, 2, 3};
    // No group label is -7, so a cell the expansion left unwritten would show in the comparison.
    std::vector<int32_t> out(14, -7);
    CountingPoll poll;
    PollBudget budget;
    ASSERT_EQ(varnokel::expand_group_labels(group_labels.data(), 3, 2, group_of.data(), 7, out.data(),
                                            poll, budget),
              Status::done);
    // Item 3 is in group 1, whose label is 3 in the first partition and 2 in the second, so it
    // reads 3 and then 2.
    EXPECT_EQ(out, (std::vector<int32_t>{1, 1, 3, 2, 3, 1, 2, /**/ 3, 3, 2, 1, 2, 3, 1}));
}

TEST(GroupExpansion, RefusesAGroupOutsideTheRange) {
    const std::vector<int32_t> group_labels = {1, 2};
    // 0 and 3 lie just outside the range 1 .. 2; a negative index must not pass as a large or
    // wrapped one.
    for (int32_t bad : {0, 3, -1, INT32_MIN}) {
        const std::vector<int32_t> group_of = {1, 2, bad, 1};
        std::vector<int32_t> out(4, -7);
        CountingPoll poll;
        PollBudget budget;
        EXPECT_EQ(varnokel::expand_group_labels(group_labels.data(), 2, 1, group_of.data(), 4, out.data(),
                                                poll, budget),
                  Status::refused)
            << bad;
    }
}

TEST(GroupExpansion, PollsOncePerBudgetAndStopsWhenAsked) {
    // The labels of 3 partitions (the first checking the group numbers as
    // it goes): 3 passes of n items, one poll per kPollEvery labels.
    const int64_t n = varnokel::kPollEvery + 1000;
    // A pass is longer than one poll budget, so a poll falls due inside a partition and not just
    // between two.
    std::vector<int32_t> group_of(n);
    for (int64_t i = 0; i < n; ++i) group_of[i] = static_cast<int32_t>(i % 5) + 1;
    const std::vector<int32_t> group_labels = {1, 2, 3, 1, 2, /**/ 2, 3, 1, 2, 3, /**/ 3, 1, 2, 3, 1};
    std::vector<int32_t> out(3 * n);
    CountingPoll poll;
    PollBudget budget;
    ASSERT_EQ(varnokel::expand_group_labels(group_labels.data(), 5, 3, group_of.data(), n, out.data(),
                                            poll, budget),
              Status::done);
    // The division rounds down: labels left after the last full budget bring no poll.
    EXPECT_EQ(poll.polls, 3 * n / varnokel::kPollEvery);
    // The last item of partition 3: that partition's labels start at 2 * 5 = 10, and (n - 1) % 5
    // is its group counted from 0.
    EXPECT_EQ(out[3 * n - 1], group_labels[10 + (n - 1) % 5]);

    CountingPoll stop{0, 2};
    // A new budget, so that labels left over from the run above can't bring the second poll
    // forward.
    PollBudget fresh;
    EXPECT_EQ(varnokel::expand_group_labels(group_labels.data(), 5, 3, group_of.data(), n, out.data(),
                                            stop, fresh),
              Status::stopped);
    // No further poll follows the one that answered stop.
    EXPECT_EQ(stop.polls, 2);
}

TEST(GroupIndex, NumbersTheGroupsByIncreasingValue) {
    const std::vector<int32_t> v = {7, -2, 7, 40, -2, 3};
    CountingPoll poll;
    PollBudget budget;
    int64_t lo = 0, hi = 0;
    bool whole = false;
    ASSERT_EQ(varnokel::whole_range(v.data(), 6, &lo, &hi, &whole, poll, budget), Status::done);
    EXPECT_TRUE(whole);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 40);
    // One cell per value from lo to hi, gaps included: 40 - (-2) + 1 = 43 cells for 4 groups.
    std::vector<int32_t> table(hi - lo + 1), out(6);
    int32_t groups = 0;
    // The three calls depend on their order: the range sizes the table and offsets its index, and
    // the ranks must be in the table before map_ranks reads them.
    ASSERT_EQ(varnokel::rank_table(v.data(), 6, lo, hi, table.data(), &groups, poll, budget), Status::done);
    ASSERT_EQ(varnokel::map_ranks(v.data(), 6, lo, table.data(), out.data(), poll, budget), Status::done);
    EXPECT_EQ(groups, 4);
    // The distinct values -2, 3, 7, 40 rank 1 to 4, so both 7s give 3 and both -2s give 1.
    EXPECT_EQ(out, (std::vector<int32_t>{3, 1, 3, 4, 1, 2}));
}

TEST(GroupIndex, LeavesValuesThatAreNotWholeOrOutOfRangeToR) {
    // 2147483648 is one past INT32_MAX, while -2147483648 fits an int32_t but is the value R keeps
    // for a missing integer.
    const std::vector<std::vector<double>> cases = {{1, 2.5}, {1, 2147483648.0}, {-2147483648.0, 1}, {1, NAN}};
    for (const auto& v : cases) {
        CountingPoll poll;
        PollBudget budget;
        int64_t lo = 0, hi = 0;
        // Starts true, so the check below passes only if the call clears it.
        bool whole = true;
        varnokel::whole_range(v.data(), static_cast<int64_t>(v.size()), &lo, &hi, &whole, poll, budget);
        EXPECT_FALSE(whole) << v[0] << " " << v[1];
    }
    const std::vector<int32_t> na = {3, INT32_MIN};
    CountingPoll poll;
    PollBudget budget;
    int64_t lo = 0, hi = 0;
    bool whole = true;
    varnokel::whole_range(na.data(), 2, &lo, &hi, &whole, poll, budget);
    EXPECT_FALSE(whole);
    // The table serves a range up to 4 cells an item beyond 1024.
    EXPECT_TRUE(varnokel::dense_range(0, 1023 + 4 * 10, 10));
    // With 10 items the limit is 1024 + 40 = 1064 cells: 0 .. 1063 just fits, and 0 .. 1064 is one
    // cell too many.
    EXPECT_FALSE(varnokel::dense_range(0, 1024 + 4 * 10, 10));
}

}  // namespace
