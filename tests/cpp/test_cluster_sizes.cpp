// Cluster sizes: one count per label in 1..k, none for the rest, outsiders
// other than NA counted, doubles read as labels, and a count that polls
// within one budget and stops at the first no. The label scan and the
// polling copy of label_read.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>
#include "core/count/cluster_sizes.h"
#include "core/count/label_scan.h"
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

template <class Label>
std::vector<int32_t> count(const std::vector<Label>& labels, const varnokel_params& p,
                           CountingPolls& src, Status* status,
                           varnokel::Outsiders* outsiders = nullptr) {
    std::vector<int32_t> sizes(static_cast<size_t>(p.n_clusters) * p.n_partitions, -7);
    varnokel::PollBudget budget;
    varnokel::Outsiders found;
    *status = varnokel::cluster_sizes(labels.data(), p, sizes.data(), &found, src, budget);
    if (outsiders) *outsiders = found;
    return sizes;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ClusterSizes, CountsLabelsInRangeOnly) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const std::vector<int32_t> labels = {1, 3, 3, 0, -1, lo, hi, 4, 2, 3, 3, 3, 1, lo + 1, 5, 2};
    const varnokel_params p{8, 4, 2, 0};
    CountingPolls src{1000};
    Status status;
    varnokel::Outsiders outsiders;
    const std::vector<int32_t> sizes = count(labels, p, src, &status, &outsiders);
    EXPECT_EQ(status, Status::done);
    EXPECT_EQ(sizes, (std::vector<int32_t>{1, 0, 2, 1, 1, 2, 3, 0}));
    // 0, -1, hi and lo + 1, 5; lo is R's NA.
    EXPECT_EQ(outsiders.count, 5);
    EXPECT_EQ(outsiders.first, 3);
}

// Doubles count as the labels they hold, through the byte-count path too
// (k <= 24 and 32 labels or more); NaN is NA; a fraction is refused.
TEST(ClusterSizes, DoublesCountLikeTheirIntegers) {
    SeededSource draws(5);
    const varnokel_params p{100, 7, 3, 0};
    std::vector<int32_t> ints(300);
    std::vector<double> doubles(300);
    for (size_t i = 0; i < ints.size(); ++i) {
        ints[i] = draws.below(10) - 1;  // -1 .. 8
        doubles[i] = ints[i];
    }
    ints[17] = varnokel::kNaLabel;
    doubles[17] = kNaN;
    CountingPolls src{1000};
    Status status;
    varnokel::Outsiders from_ints, from_doubles;
    EXPECT_EQ(count(doubles, p, src, &status, &from_doubles), count(ints, p, src, &status, &from_ints));
    EXPECT_EQ(status, Status::done);
    EXPECT_GT(from_ints.count, 0);
    EXPECT_EQ(from_doubles.count, from_ints.count);
    EXPECT_EQ(from_doubles.first, from_ints.first);
    for (double bad : {2.5, 2147483648.0, -2147483648.0, std::numeric_limits<double>::infinity()}) {
        std::vector<double> odd = doubles;
        odd[250] = bad;
        count(odd, p, src, &status);
        EXPECT_EQ(status, Status::refused) << bad;
    }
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
        varnokel::Outsiders outsiders;
        status = varnokel::cluster_sizes(labels.data(), p, sizes, &outsiders, src, budget);
        EXPECT_EQ(status, Status::refused);
    }
}

template <class Label>
varnokel::LabelScan scan(const std::vector<Label>& labels, const varnokel_params& p, Status* status) {
    CountingPolls src{1000};
    varnokel::PollBudget budget;
    varnokel::LabelScan found;
    *status = varnokel::scan_labels(labels.data(), p, &found, src, budget);
    return found;
}

// The first short partition and what it holds; with doubles, the first bad
// element wins wherever it lies, and every partition before it is judged;
// the labels other than NA outside 1..k of the partitions judged, and the
// first of them.
TEST(LabelScan, FindsTheFirstShortPartitionAndTheFirstBadElement) {
    const varnokel_params p{4, 2, 3, 2};  // each partition needs 4 labels in 1..2
    const std::vector<int32_t> ints = {1, 2, 1, 2, 1, 0, 2, 2, 3, 1, 1, 1};
    Status status;
    varnokel::LabelScan found = scan(ints, p, &status);
    EXPECT_EQ(status, Status::done);
    EXPECT_EQ(found.bad_element, -1);
    EXPECT_EQ(found.short_partition, 1);
    EXPECT_EQ(found.short_held, 3);
    EXPECT_EQ(found.outside.count, 1);  // integers end at the short partition
    EXPECT_EQ(found.outside.first, 5);
    std::vector<double> doubles(ints.begin(), ints.end());
    doubles[5] = kNaN;
    found = scan(doubles, p, &status);
    EXPECT_EQ(found.bad_element, -1);
    EXPECT_EQ(found.short_partition, 1);
    EXPECT_EQ(found.outside.count, 1);  // NA is not outside; the 3 is
    EXPECT_EQ(found.outside.first, 8);
    doubles[10] = 1.5;
    found = scan(doubles, p, &status);
    EXPECT_EQ(found.bad_element, 10);
    EXPECT_EQ(found.short_partition, 1);
    const std::vector<int32_t> full = {1, 2, 1, 2, 2, 1, 1, 2, 1, 2, 2, 1};
    found = scan(full, p, &status);
    EXPECT_EQ(found.short_partition, -1);
    EXPECT_EQ(found.outside.count, 0);
    found = scan(ints, varnokel_params{4, 2, 3, 0}, &status);  // no min_size: nothing is short
    EXPECT_EQ(found.short_partition, -1);
    EXPECT_EQ(found.outside.count, 2);
    EXPECT_EQ(found.outside.first, 5);
}

// The scan and the polling copy poll within one budget and stop at the
// first no; the copy converts doubles and refuses one that is no label.
TEST(LabelScan, ScanAndCopyPollAndStop) {
    const int64_t big = 4 * kPollEvery;
    const std::vector<double> labels(static_cast<size_t>(big), 1.0);
    std::vector<int32_t> out(static_cast<size_t>(big), 0);
    for (const varnokel_params& p : {varnokel_params{static_cast<int32_t>(big), 1, 1, 1},
                                     varnokel_params{1, 1, static_cast<int32_t>(big), 1}}) {
        CountingPolls all{std::numeric_limits<int64_t>::max()};
        varnokel::PollBudget budget;
        varnokel::LabelScan found;
        EXPECT_EQ(varnokel::scan_labels(labels.data(), p, &found, all, budget), Status::done);
        EXPECT_GE(all.polls, 4);
        CountingPolls two{2};
        varnokel::PollBudget budget2;
        EXPECT_EQ(varnokel::scan_labels(labels.data(), p, &found, two, budget2), Status::stopped);
        EXPECT_EQ(two.polls, 3);
    }
    CountingPolls all{std::numeric_limits<int64_t>::max()};
    varnokel::PollBudget budget;
    EXPECT_EQ(varnokel::copy_labels(labels.data(), big, out.data(), all, budget), Status::done);
    EXPECT_GE(all.polls, 4);
    EXPECT_EQ(out, std::vector<int32_t>(static_cast<size_t>(big), 1));
    CountingPolls two{2};
    EXPECT_EQ(varnokel::copy_labels(labels.data(), big, out.data(), two, budget), Status::stopped);
    std::vector<double> odd = {1, 2, kNaN, -2147483647.0, 7};
    std::vector<int32_t> got(5);
    EXPECT_EQ(varnokel::copy_labels(odd.data(), 5, got.data(), all, budget), Status::done);
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, varnokel::kNaLabel, -2147483647, 7}));
    odd[4] = 7.25;
    EXPECT_EQ(varnokel::copy_labels(odd.data(), 5, got.data(), all, budget), Status::refused);
}

}  // namespace
