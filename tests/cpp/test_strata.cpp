// The stratified sampler's draw of B (which clusters get each stratum's
// remainder) against its exact law, uniform on the admissible B, by
// enumeration: with the table over every row, over some (the others
// proposed and kept with their probability), over none (the bounds alone),
// and by masks or one cluster at a time; a keep rule that ignores the
// completion counts as the control that fails. Then one partition's
// arrangement under scripted draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chi_square.h"
#include "core/strata/extras_build.h"
#include "core/strata/partition.h"
#include "scripted_source.h"

namespace {

using varnokel::ExtrasFault;
using varnokel::ExtrasLimits;
using varnokel::ExtrasTable;
using varnokel::NeverStop;
using varnokel::PollBudget;
using varnokel::StrataShape;

// Strata of 2, 2, 1, 1, 1, 1 and 4 items into 3 clusters, balanced overall
// (totals 4): remainders 2, 2, 1, 1, 1, 1 and 1. With a table of work 32 it
// covers 4 rows and the boundary's completion counts take 3 values.
struct Fixture {
    std::vector<int32_t> sizes{2, 2, 1, 1, 1, 1, 4};
    StrataShape shape;
    Fixture() {
        shape.n = 12;
        shape.k = 3;
        shape.n_partitions = 1;
        shape.n_strata = 7;
        shape.stratum_size = sizes.data();
        shape.lo = 4;
        shape.hi = 4;
    }
};

// The uniform law on the count matrices that meet the bounds: every 0/1
// choice of remainders per stratum, kept when the totals lie in lo..hi.
Law admissible_law(const StrataShape& s) {
    std::vector<std::vector<int32_t>> all{{}};
    for (int32_t i = 0; i < s.n_strata; ++i) {
        const int32_t m = s.stratum_size[i], r = m % s.k;
        std::vector<std::vector<int32_t>> next;
        for (uint32_t mask = 0; mask < (1u << s.k); ++mask) {
            if (__builtin_popcount(mask) != r) continue;
            for (const auto& a : all) {
                auto b = a;
                for (int32_t j = 0; j < s.k; ++j) b.push_back(m / s.k + (mask >> j & 1));
                next.push_back(b);
            }
        }
        all.swap(next);
    }
    Law law;
    for (const auto& a : all) {
        bool ok = true;
        for (int32_t j = 0; j < s.k; ++j) {
            int64_t total = 0;
            for (int32_t i = 0; i < s.n_strata; ++i) total += a[i * s.k + j];
            ok = ok && total >= s.lo && total <= s.hi;
        }
        if (ok) law[a] = 1;
    }
    for (auto& kv : law) kv.second = 1.0 / law.size();
    return law;
}

// Counts matrices of draws draws of B from t.
Seen draw_counts(const StrataShape& s, const ExtrasTable& t, int draws, uint64_t seed) {
    SeededSource src(seed);
    PollBudget budget;
    std::vector<int32_t> scratch(varnokel::extras_scratch_cells(s.k, 64));
    Seen seen;
    for (int d = 0; d < draws; ++d) {
        std::vector<int32_t> counts(s.n_strata * s.k);
        for (int32_t i = 0; i < s.n_strata; ++i)
            for (int32_t j = 0; j < s.k; ++j) counts[i * s.k + j] = s.stratum_size[i] / s.k;
        EXPECT_TRUE(varnokel::draw_extras(t, counts.data(), scratch.data(), src, budget));
        seen[counts] += 1;
    }
    return seen;
}

ExtrasTable built(const StrataShape& s, ExtrasLimits limits) {
    ExtrasTable t;
    ExtrasFault fault;
    NeverStop poll;
    EXPECT_EQ(varnokel::build_extras_table(s, t, fault, poll, limits), varnokel::Status::done);
    EXPECT_EQ(fault, ExtrasFault::none);
    return t;
}

TEST(StrataExtras, UniformOnTheAdmissibleMatricesWithAnyShareOfTheTable) {
    Fixture f;
    const Law law = admissible_law(f.shape);
    ASSERT_GT(law.size(), 10u);
    struct Case {
        const char* name;
        ExtrasLimits limits;
        bool masks;
        int32_t proposal;  // rows proposed, -1: any but all and none
    };
    const Case cases[] = {
        {"table over every row", {}, true, 0},
        {"table over some rows, masks", {32, varnokel::kFinalStates}, true, -1},
        {"table over some rows, one cluster at a time", {32, varnokel::kFinalStates}, false, -1},
        {"bounds alone", {0, 0}, true, 7},
        {"bounds alone, one cluster at a time", {0, 0}, false, 7},
    };
    for (const Case& c : cases) {
        ExtrasTable t = built(f.shape, c.limits);
        if (c.proposal >= 0) EXPECT_EQ(t.n_proposal, c.proposal) << c.name;
        else EXPECT_TRUE(t.n_proposal > 0 && t.n_proposal < t.rows()) << c.name;
        if (!c.masks) t.masks.clear();
        const int draws = 200 * static_cast<int>(law.size());
        const Seen seen = draw_counts(f.shape, t, draws, 20270105);
        EXPECT_TRUE(chi_square_fits(chi_square(law, seen, draws), law.size()))
            << c.name;
    }
}

TEST(StrataExtras, KeepingEveryCompletableProposalIsNotUniform) {
    Fixture f;
    const Law law = admissible_law(f.shape);
    ExtrasTable t = built(f.shape, {32, varnokel::kFinalStates});
    ASSERT_TRUE(t.n_proposal > 0 && t.n_proposal < t.rows());
    for (double& g : t.levels[0].g) g = g > 0 ? 1 : 0;  // the control: G ignored
    const int draws = 200 * static_cast<int>(law.size());
    const Seen seen = draw_counts(f.shape, t, draws, 20270105);
    EXPECT_FALSE(chi_square_fits(chi_square(law, seen, draws), law.size()));
}

TEST(StrataPartition, CountsPerStratumAndItsItemsOnly) {
    // Strata {0, 3, 5} and {1, 2, 4}, exact counts (2, 1) and (0, 3).
    std::vector<int32_t> sizes{3, 3}, order{0, 3, 5, 1, 2, 4}, counts{2, 1, 0, 3};
    StrataShape s;
    s.n = 6;
    s.k = 2;
    s.n_partitions = 1;
    s.n_strata = 2;
    s.stratum_size = sizes.data();
    s.order = order.data();
    s.counts = counts.data();
    ASSERT_EQ(varnokel::check_strata_shape(s), varnokel::StrataFault::none);
    const varnokel::StrataPlan plan{&s, nullptr};
    std::vector<int32_t> scratch(varnokel::strata_scratch_cells(s));
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SeededSource src(seed);
        std::vector<int32_t> part(6, 0);
        ASSERT_EQ(varnokel::strata_partitions(part.data(), plan, src, scratch.data()),
                  varnokel::Status::done);
        EXPECT_EQ(part[1], 2);
        EXPECT_EQ(part[2], 2);
        EXPECT_EQ(part[4], 2);
        EXPECT_EQ((part[0] == 1) + (part[3] == 1) + (part[5] == 1), 2);
    }
    // Counts that miss a stratum's size, positions out of range: refused.
    counts[3] = 2;
    EXPECT_EQ(varnokel::check_strata_shape(s), varnokel::StrataFault::counts);
    counts[3] = 3;
    order[0] = 6;
    EXPECT_EQ(varnokel::check_strata_shape(s), varnokel::StrataFault::order);
}

}  // namespace

namespace {

// SeededSource that counts its draws and says stop at its first poll.
struct StopAtFirstPoll : SeededSource {
    using SeededSource::SeededSource;
    int64_t draws = 0, polls = 0;
    int32_t below(int32_t m) {
        ++draws;
        return SeededSource::below(m);
    }
    bool keep_going() {
        ++polls;
        return false;
    }
};

TEST(StrataPolls, TheDrawsAndTheTablePollWithinTheirBudget) {
    // 2^21 items in 4 strata (2^19 each, a remainder of 2 over 3 clusters,
    // balanced): the arrangement alone is 8 poll budgets of labels.
    std::vector<int32_t> sizes(4, 1 << 19);
    StrataShape s;
    s.n = int64_t{1} << 21;
    s.k = 3;
    s.n_partitions = 1;
    s.n_strata = 4;
    s.stratum_size = sizes.data();
    s.lo = s.n / 3;
    s.hi = s.n / 3 + 1;
    StopAtFirstPoll build_poll(1);
    ExtrasTable t;
    ExtrasFault fault;
    EXPECT_EQ(varnokel::build_extras_table(s, t, fault, build_poll), varnokel::Status::stopped);
    EXPECT_EQ(build_poll.polls, 1);
    NeverStop never;
    ASSERT_EQ(varnokel::build_extras_table(s, t, fault, never), varnokel::Status::done);
    ASSERT_EQ(fault, ExtrasFault::none);
    const varnokel::StrataPlan plan{&s, &t};
    std::vector<int32_t> part(static_cast<size_t>(s.n)), scratch(varnokel::strata_scratch_cells(s));
    StopAtFirstPoll src(7);
    EXPECT_EQ(varnokel::strata_partitions(part.data(), plan, src, scratch.data()),
              varnokel::Status::stopped);
    EXPECT_EQ(src.polls, 1);
    EXPECT_LE(src.draws, 2 * varnokel::kPollEvery);
}

}  // namespace
