// Interrupt polls: every long loop of generation, the scan and the repair
// polls at least once per budget of work, and stops at the first poll that
// says no.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include "core/base/present_pieces.h"
#include "core/plain/absence_scan.h"
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "core/uniform/partition.h"
#include "scripted_source.h"

namespace {

using varnokel::kPollEvery;
using varnokel::Status;

// Seeded draws whose keep_going() says yes `allowed` times, then no; it
// records how many draws had been made at each poll.
struct StopAfterPolls : SeededSource {
    int64_t allowed;
    std::vector<size_t> draws_at_poll;
    StopAfterPolls(uint64_t seed, int64_t allowed) : SeededSource(seed), allowed(allowed) {}
    bool keep_going() {
        draws_at_poll.push_back(moduli.size());
        return static_cast<int64_t>(draws_at_poll.size()) <= allowed;
    }
    // Most draws made between two polls (or before the first one).
    size_t longest_gap() const {
        size_t gap = 0, last = 0;
        for (size_t d : draws_at_poll) {
            gap = std::max(gap, d - last);
            last = d;
        }
        return gap;
    }
};

struct Generated {
    Status status;
    std::vector<int32_t> labels;
};

Generated generate(const varnokel_params& par, StopAfterPolls& src) {
    Generated g{Status::done, std::vector<int32_t>(static_cast<size_t>(par.n_items) *
                                                    par.n_partitions, 0)};
    std::vector<unsigned char> scratch(varnokel::generate_scratch_bytes(par) + 1);
    g.status = varnokel::generate_partitions(g.labels.data(), par, src, scratch.data());
    return g;
}

// One label is one unit: long prefixes, stage-heavy partitions (n close to
// k, word and bitset presence) and many short partitions all poll within a
// budget, and stop there.
TEST(Polls, GenerationPollsWithinOneBudgetAndStops) {
    const int32_t big = static_cast<int32_t>(4 * kPollEvery);
    const std::vector<varnokel_params> cases = {
        {big, 10, 1, 0},          // prefix
        {big - 1, big, 1, 0},     // stages only, bitset presence
        {big + 5, big, 1, 0},     // prefix of 6, then stages
        {40, 30, big / 10, 0},    // many partitions, word presence
        {big, 1, 1, 0},           // one cluster: no presence
    };
    for (const varnokel_params& par : cases) {
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters);
        StopAfterPolls all(7, 1 << 30);
        ASSERT_EQ(generate(par, all).status, Status::done);
        EXPECT_LE(all.longest_gap(), static_cast<size_t>(kPollEvery));
        EXPECT_GE(all.draws_at_poll.size(), 3u);

        StopAfterPolls two(7, 2);
        const Generated stopped = generate(par, two);
        EXPECT_EQ(stopped.status, Status::stopped);
        EXPECT_EQ(two.draws_at_poll.size(), 3u);  // two yes, one no, no more
        EXPECT_LE(two.moduli.size(), static_cast<size_t>(3 * kPollEvery));
        // The draws before the stop are those of the finished call.
        EXPECT_TRUE(std::equal(two.moduli.begin(), two.moduli.end(), all.moduli.begin()));
    }
}

// The scan charges its flags and its positions: a label that occurs only
// after the first budget of positions is never seen when the first poll
// says no.
TEST(Polls, ScanStopsWithinOneBudget) {
    const int32_t n = static_cast<int32_t>(4 * kPollEvery);
    std::vector<int32_t> labels(n, 2);
    for (int64_t i = 0; i < kPollEvery; ++i) labels[i] = 1;
    const varnokel_params par{n, 3, 1, 0};
    std::string flags(3, 'x');

    StopAfterPolls none(1, 0);
    varnokel::PollBudget budget;
    EXPECT_EQ(varnokel::absence_scan(labels.data(), flags.data(), par, 0, 0, none, budget),
              Status::stopped);
    EXPECT_EQ(flags, "NYY");
    EXPECT_EQ(none.draws_at_poll.size(), 1u);

    StopAfterPolls all(1, 1 << 30);
    varnokel::PollBudget fresh;
    EXPECT_EQ(varnokel::absence_scan(labels.data(), flags.data(), par, 0, 0, all, fresh),
              Status::done);
    EXPECT_EQ(flags, "NNY");
    EXPECT_EQ(all.draws_at_poll.size(), 4u);  // one poll per budget of positions

    // Flags alone: 8 per unit.
    const varnokel_params wide{0, static_cast<int32_t>(16 * kPollEvery), 1, 0};
    std::vector<char> many(static_cast<size_t>(wide.n_clusters), 'x');
    StopAfterPolls first(1, 0);
    varnokel::PollBudget third;
    EXPECT_EQ(varnokel::absence_scan(labels.data(), many.data(), wide, 0, 0, first, third),
              Status::stopped);
    EXPECT_EQ(many.back(), 'x');
}

Status repair(std::vector<int32_t>& labels, const varnokel_params& par, StopAfterPolls& src) {
    std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par) + 1);
    return varnokel::repair_min_size(labels.data(), par, src, scratch.data());
}

// Counting polls per budget of labels before the first draw; the moves, the
// turns without moves and the block lookup poll within a budget too.
TEST(Polls, RepairPollsWithinOneBudgetAndStops) {
    const int32_t big = static_cast<int32_t>(4 * kPollEvery);
    struct Case {
        const char* label;
        varnokel_params par;
        int32_t value;  // every label
    };
    const std::vector<Case> cases = {
        {"walked partition, many moves", {big, 2, 1, big / 2}, 1},
        {"block lookup, many moves", {big, 40, 1, big / 40}, 1},
        {"many clusters, every turn moves", {8, big, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int32_t> labels(static_cast<size_t>(c.par.n_items), c.value);
        StopAfterPolls all(3, 1 << 30);
        std::vector<int32_t> done = labels;
        ASSERT_EQ(repair(done, c.par, all), Status::done);
        EXPECT_LE(all.longest_gap(), static_cast<size_t>(kPollEvery));
        EXPECT_GE(all.draws_at_poll.size(), 3u);
        if (c.par.n_items == big) {
            // Counting the labels alone is four budgets: four polls, no draw.
            ASSERT_GE(all.draws_at_poll.size(), 4u);
            EXPECT_EQ(all.draws_at_poll[3], 0u);
        }

        StopAfterPolls two(3, 2);
        EXPECT_EQ(repair(labels, c.par, two), Status::stopped);
        EXPECT_EQ(two.draws_at_poll.size(), 3u);
        EXPECT_TRUE(std::equal(two.moduli.begin(), two.moduli.end(), all.moduli.begin()));
    }
}

// A huge number of clusters on six labels: O(labels) scratch, a move in
// every turn (each empty cluster takes an item), polled, and stopped.
TEST(Polls, HugeClusterCountOnFewLabels) {
    const varnokel_params par{6, INT32_MAX, 1, 1};
    EXPECT_LT(varnokel::repair_scratch_bytes(par), size_t{1} << 14);
    std::vector<int32_t> labels(6, 1);
    StopAfterPolls three(5, 3);
    EXPECT_EQ(repair(labels, par, three), Status::stopped);
    EXPECT_EQ(three.draws_at_poll.size(), 4u);
    // Turns 2..6 take from cluster 1 (6, 5, 4, 3, 2 members); then every
    // cluster has one member and turn j takes cluster j - 6's only one.
    const std::vector<int32_t> first(three.moduli.begin(), three.moduli.begin() + 8);
    EXPECT_EQ(first, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 1, 1}));
    EXPECT_GE(three.moduli.size(), static_cast<size_t>(kPollEvery / 64));

    // No labelled item: done at once, without a draw or a poll.
    std::vector<int32_t> outside = {0, -1, 0, 0, 0, 0};
    StopAfterPolls none(5, 0);
    EXPECT_EQ(repair(outside, par, none), Status::done);
    EXPECT_TRUE(none.moduli.empty());
    EXPECT_EQ(outside, (std::vector<int32_t>{0, -1, 0, 0, 0, 0}));
}

// The work of a repair, counted in polls, grows about linearly: one
// cluster holds every item and every other one takes min_size = 2 from it,
// k = n / 2, so the moves number n - 2 (a walk per move, or a lookup block
// of about k labels, would make it quadratic).
TEST(Polls, RepairWorkGrowsLinearlyWithManyClusters) {
    std::vector<size_t> polls;
    for (int32_t n : {1 << 14, 1 << 16, 1 << 18}) {
        const varnokel_params par{n, n / 2, 1, 2};
        std::vector<int32_t> labels(static_cast<size_t>(n), 1);
        StopAfterPolls all(3, 1 << 30);
        ASSERT_EQ(repair(labels, par, all), Status::done);
        EXPECT_EQ(all.moduli.size(), static_cast<size_t>(n - 2));
        polls.push_back(all.draws_at_poll.size());
    }
    for (size_t i = 1; i < polls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "polls " << polls[i - 1] << " then " << polls[i]);
        EXPECT_LE(polls[i], 6 * polls[i - 1] + 6);  // 4 times the items
    }
}

// Calls of at most kQuietLabels labels in at most as many clusters, which
// R runs without calling handlers, never poll: generation and repair at
// many clusters, method uniform with its largest tables (n by k cells:
// min_size, a box, two-level sizes).
TEST(Polls, QuietCallsNeverPoll) {
    const int32_t q = static_cast<int32_t>(varnokel::kQuietLabels);
    const varnokel_params cases[] = {
        {q, q, 1, 1}, {q, q / 2, 1, 2}, {q / 4, 16, 4, 1}, {q, 16, 1, 15}, {q, 100, 1, 0}, {1, 1, q, 0},
    };
    for (const varnokel_params& par : cases) {
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters << " r "
                                        << par.n_partitions << " min " << par.min_size);
        StopAfterPolls gen(3, 0);
        EXPECT_EQ(generate(par, gen).status, Status::done);
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, 1);
        StopAfterPolls rep(3, 0);
        EXPECT_EQ(repair(labels, par, rep), Status::done);
        for (int32_t top : {INT32_MAX, par.n_items / par.n_clusters + 2}) {
            varnokel::UniformShape shape = varnokel::free_shape(par);
            shape.max_size = top;
            std::vector<double> plan(varnokel::uniform_plan_bytes(shape) / 8 + 1);
            std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(shape) / 8 + 1);
            StopAfterPolls uni(3, 0);
            EXPECT_EQ(varnokel::uniform_partitions(labels.data(), shape, uni, plan.data(), work.data()),
                      Status::done)
                << "max_size " << top;
        }
    }
}

// Fresh pages are made present in pieces of whole pages, in order, with a
// poll after each piece of at most 8 MiB; the first poll that says no stops
// it there. Several GB in one piece is what no poll could break.
TEST(Polls, PagesMadePresentInPiecesBetweenPolls) {
    constexpr int64_t kPiece = int64_t{8} << 20;
    struct Case {
        int64_t bytes, page;
    };
    for (const Case c : {Case{(int64_t{5} << 30) + 3 * 4096, 4096}, Case{kPiece, 4096},
                         Case{3 * kPiece + 65536, 65536}, Case{4096 * 7 + 100, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, pages of " << c.page);
        for (int64_t allowed : {int64_t{1} << 40, int64_t{2}}) {
            StopAfterPolls src(1, allowed);
            varnokel::PollBudget budget;
            std::vector<std::pair<int64_t, int64_t>> pieces;
            const Status status = varnokel::in_present_pieces(
                c.bytes, c.page, src, budget,
                [&](int64_t at, int64_t length) { pieces.emplace_back(at, length); });
            int64_t next = 0;
            for (const auto& [at, length] : pieces) {
                EXPECT_EQ(at, next);
                EXPECT_GT(length, 0);
                EXPECT_LE(length, kPiece);
                EXPECT_EQ(length % c.page, 0);
                next = at + length;
            }
            // A poll after every piece but a short last one, which the
            // call's work that follows charges.
            const int64_t full = c.bytes / c.page * c.page;
            EXPECT_GE(src.draws_at_poll.size() + 1, pieces.size());
            if (allowed > 2 || pieces.size() <= 2) {
                EXPECT_EQ(status, Status::done);
                EXPECT_EQ(next, full);
            } else {
                EXPECT_EQ(status, Status::stopped);
                EXPECT_EQ(pieces.size(), 3u);
                EXPECT_EQ(src.draws_at_poll.size(), 3u);
            }
        }
    }
}

}  // namespace
