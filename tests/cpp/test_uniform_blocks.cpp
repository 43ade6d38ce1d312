// The block sampler of method uniform (core/uniform/blocks.h): its two
// scans against each other, and on shapes that choose it, that it is
// chosen, makes surjections, and does not depend on threads or on where
// the polls fall. Its law: tests/cpp/test_uniform_law.cpp; its polls:
// tests/cpp/test_uniform.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include "c_rand_source.h"
#include "core/fast/run.h"
#include "core/uniform/partition.h"
#include "scripted_source.h"
#include "uniform_plan_fixture.h"

namespace {

using varnokel::SizeSampler;
using varnokel::Status;

// log P(T labels cover g clusters) by either way: exact values from the
// surjections (g! S(T, g) / g^T), and the occupancy chain (taken where
// inclusion-exclusion is not stable, low T) against inclusion-exclusion
// where both apply.
TEST(UniformBlocks, CoverLawAgreesBothWays) {
    using varnokel::uniform_detail::cover_log_probs;
    std::vector<double> out(400), work(varnokel::uniform_detail::kCoverWork + 65), ref(1);
    // Surjections onto 3 of T = 3, 4, 5 items: 6, 36, 150.
    cover_log_probs(3, 2, 4, out.data(), work.data());
    EXPECT_EQ(out[0], -INFINITY);
    EXPECT_NEAR(out[1], std::log(6.0 / 27), 1e-14);
    EXPECT_NEAR(out[2], std::log(36.0 / 81), 1e-14);
    EXPECT_NEAR(out[3], std::log(150.0 / 243), 1e-14);
    ASSERT_GT(varnokel::uniform_detail::cover_lead(64, 64), varnokel::uniform_detail::kCoverLeadMax);
    cover_log_probs(64, 64, 400, out.data(), work.data());
    EXPECT_NEAR(out[0], std::lgamma(65.0) - 64 * std::log(64.0), 1e-12);
    for (int64_t T : {300, 380, 463}) {
        ASSERT_LE(varnokel::uniform_detail::cover_lead(64, T), varnokel::uniform_detail::kCoverLeadMax);
        cover_log_probs(64, T, 1, ref.data(), work.data());
        EXPECT_NEAR(out[T - 64], ref[0], 1e-13 * (1 + std::fabs(ref[0]))) << T;
    }
}

// The scan by ranges (AVX2 where the CPU has it), its plain form and the
// scan by marks give the same positions, for every count of ranges, over
// ends that cut through the vector steps.
TEST(UniformBlocks, ScansGatherTheSamePositions) {
    uint64_t state = 77;
    const int32_t k = 3000, n = 5003;
    std::vector<int32_t> part(n);
    for (int32_t& v : part) v = 1 + static_cast<int32_t>(splitmix64(state) % k);
    for (int32_t ranges = 1; ranges <= varnokel::kScanRanges; ++ranges) {
        varnokel::ScanBatch s;
        s.ranges = ranges;
        s.shift = 6;
        std::vector<int64_t> cur_a(ranges), cur_b(ranges);
        for (int32_t f = 0; f < ranges; ++f) {
            const uint32_t leaf = static_cast<uint32_t>(f * 5 + splitmix64(state) % 4);
            const uint32_t leaves = f % 3 == 0 ? 2 : 1;
            s.leaf_lo[f] = leaf;
            s.leaf_len[f] = leaves;
            s.lo[f] = (leaf << 6) + 1;
            s.len[f] = std::min<uint32_t>(leaves << 6, static_cast<uint32_t>(k) - (leaf << 6));
            cur_a[f] = cur_b[f] = f * 1000;
        }
        std::vector<int32_t> pos_a(ranges * 1000, -1), pos_b(ranges * 1000, -1);
        for (const auto& cut : {std::pair<int64_t, int64_t>{0, n}, {3, 4001}, {4001, n}}) {
            for (int32_t f = 0; f < ranges; ++f) s.cursor[f] = &cur_a[f];
            varnokel::uniform_detail::scan_ranges(part.data(), cut.first, cut.second, s, pos_a.data());
            for (int32_t f = 0; f < ranges; ++f) s.cursor[f] = &cur_b[f];
            varnokel::uniform_detail::scan_ranges_plain(part.data(), cut.first, cut.second, s,
                                                        pos_b.data());
        }
        EXPECT_EQ(pos_a, pos_b) << ranges << " ranges";
        EXPECT_EQ(cur_a, cur_b);
        EXPECT_GT(cur_a[0], 0);
        // By marks on the same blocks' leaves.
        std::vector<int32_t> mark((k + 63) / 64, 0), pos_m(ranges * 1000, -1);
        std::vector<int64_t> cur_m(ranges);
        for (int32_t f = 0; f < ranges; ++f) {
            for (uint32_t x = s.leaf_lo[f]; x < s.leaf_lo[f] + s.leaf_len[f]; ++x) mark[x] = f + 1;
            cur_m[f] = f * 1000;
        }
        for (const auto& cut : {std::pair<int64_t, int64_t>{0, n}, {3, 4001}, {4001, n}})
            varnokel::uniform_detail::scan_marks(part.data(), cut.first, cut.second, mark.data(), 6,
                                                 [&](int64_t i, int32_t m) {
                                                     pos_m[cur_m[m - 1]++] = static_cast<int32_t>(i);
                                                 });
        EXPECT_EQ(pos_m, pos_a) << ranges << " ranges by marks";
    }
}

// Shapes of about ten items a cluster choose the blocks, whatever the
// generator; every cluster gets an item, and the labels do not depend on
// the thread count or on where polls fall.
TEST(UniformBlocks, ManyClustersOfTenItems) {
    const varnokel_params par{300000, 30000, 4, 1};
    const varnokel::UniformShape shape = varnokel::free_shape(par);
    for (auto draws : {varnokel::DrawCost::units, varnokel::DrawCost::words})
        EXPECT_EQ(varnokel::choose_uniform_sampler(shape, draws).sampler, SizeSampler::blocks);
    // Three items a cluster: a leaf would lose too many tries.
    EXPECT_NE(varnokel::choose_uniform_sampler(varnokel::free_shape({30000, 10000, 1, 1})).sampler,
              SizeSampler::blocks);
    std::vector<double> memory(varnokel::uniform_plan_bytes(shape) / 8 + 1);
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    varnokel::NeverStop never;
    ASSERT_EQ(varnokel::build_uniform_plan(&plan, shape, varnokel::choose_uniform_sampler(shape),
                                           memory.data(), never, budget),
              Status::done);
    std::vector<int32_t> first;
    for (int threads : {1, 3}) {
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, -1);
        varnokel::FastJob job{labels.data(), par, {9, 10}, true};
        job.uniform = &plan;
        std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * threads + 1);
        ASSERT_EQ(varnokel::run_fast_job(job, threads, scratch.data(), never), Status::done);
        for (int32_t p = 0; p < par.n_partitions; ++p) {
            std::vector<int32_t> count(par.n_clusters + 1, 0);
            for (int32_t i = 0; i < par.n_items; ++i) ++count[labels[size_t(p) * par.n_items + i]];
            ASSERT_EQ(std::count(count.begin() + 1, count.end(), 0), 0) << "partition " << p;
        }
        if (first.empty()) first = labels;
        EXPECT_EQ(labels, first) << threads << " threads";
    }
    // One call of seeded draws against each partition with a fresh budget.
    std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(shape) / 8 + 1);
    std::vector<int32_t> together(static_cast<size_t>(par.n_items) * par.n_partitions), alone(together);
    SeededSource a(5), b(5);
    ASSERT_EQ(varnokel::uniform_partitions(together.data(), par, a, memory.data(), work.data()),
              Status::done);
    ASSERT_EQ(varnokel::build_uniform_plan(&plan, shape, varnokel::choose_uniform_sampler(shape),
                                           memory.data(), b, budget),
              Status::done);
    for (int32_t p = 0; p < par.n_partitions; ++p) {
        varnokel::PollBudget fresh;
        ASSERT_EQ(varnokel::uniform_partition(alone.data() + size_t(p) * par.n_items, plan, b, fresh,
                                              work.data()),
                  Status::done);
    }
    EXPECT_EQ(together, alone);
}

// log of the mass of Binomial(n, p) at totals outside [lo, hi], from the
// terms beyond each edge down to e^-60 below the nearest.
double log_binomial_outside(int64_t n, double p, int64_t lo, int64_t hi) {
    const auto term = [&](int64_t t) {
        return std::lgamma(n + 1.0) - std::lgamma(t + 1.0) - std::lgamma(n - t + 1.0) +
               t * std::log(p) + (n - t) * std::log1p(-p);
    };
    double top = -INFINITY, sum = 0;
    const auto add = [&](double x) {
        if (x > top) {
            sum = sum * std::exp(top - x) + 1;
            top = x;
        } else {
            sum += std::exp(x - top);
        }
    };
    for (int64_t step : {-1, 1}) {
        const int64_t edge = step < 0 ? lo - 1 : hi + 1;
        if (edge < 0 || edge > n) continue;
        const double first = term(edge);
        for (int64_t t = edge; t >= 0 && t <= n; t += step) {
            const double x = term(t);
            if (x < first - 60) break;
            add(x);
        }
    }
    return top == -INFINITY ? -INFINITY : top + std::log(sum);
}

// Every window of totals of a layout that choose_blocks gives holds all but
// a negligible share of its block total's law: the binomial law of an
// i.i.d. labelling's total beyond the window has mass below e^-60 (the
// windows are 13 sd and 4 wide on each side; the upper tail of a block of
// few clusters, nearly Poisson, is the heaviest: e^-66 for 3 clusters at
// 20 items a cluster; at 3 sd the mass outside is about e^-5). Totals below
// the block's cluster count cannot cover it and totals above n do not occur,
// so edges clipped there leave nothing out.
TEST(UniformBlocks, WindowsHoldTheirTotalsLaw) {
    struct Shape {
        int64_t n, k;
    };
    int checked = 0;
    for (const Shape s : {Shape{300000, 30000}, Shape{1000000, 100000}, Shape{60000, 10000},
                          Shape{1 << 20, 1 << 17}, Shape{300370, 30037}, Shape{5000000, 260000},
                          Shape{20000000, 1000003}}) {
        const varnokel::BlocksLayout b = varnokel::uniform_detail::choose_blocks(s.n, s.k);
        ASSERT_GT(b.levels, 0) << s.n << " items, " << s.k << " clusters";
        for (int l = 0; l < b.levels; ++l) {
            const varnokel::BlockLevel& v = b.level[l];
            for (int which = 0; which < (v.part ? 2 : 1); ++which) {
                const int64_t g = which ? v.part : v.size;
                const int64_t lo = v.low[which], hi = lo + v.width[which] - 1;
                const double p = static_cast<double>(g) / static_cast<double>(s.k);
                const double outside =
                    log_binomial_outside(s.n, p, lo > g ? lo : 0, hi < s.n ? hi : s.n);
                EXPECT_LT(outside, -60.0) << s.n << " items, " << s.k << " clusters, level " << l
                                          << ", block of " << g << ": [" << lo << ", " << hi << "]";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 14);
}

}  // namespace
