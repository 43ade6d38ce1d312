// The uniform method's core: exact labels under scripted draws, the law of
// the size vector for every sampler against the exact law, the choice of
// sampler, the deep-tail path of the table, the truncated Poisson draw, and
// stopping. The transport step, the rank coupling and the shared i.i.d.
// fill have files of their own (test_uniform_transport.cpp,
// test_uniform_rank_coupling.cpp, test_uniform_iid_fill.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>
#include "c_rand_source.h"
#include "chi_square.h"
#include "core/fast/run.h"
#include "core/uniform/partition.h"
#include "scripted_source.h"
#include "uniform_plan_fixture.h"

namespace {

using varnokel::SizeSampler;
using varnokel::Status;

template <class Source>
BuiltPlan build_plan_with(const varnokel_params& par, SizeSampler sampler, Source& src) {
    return build_plan_with(varnokel::free_shape(par), sampler, src);
}

TEST(Uniform, ScriptedDrawsGiveExactLabels) {
    // n 4, k 2: sizes (1,3), (2,2), (3,1) with probabilities 2/7, 3/7, 2/7.
    // u = (2^30 + 0.5) / 2^31 lies in the middle one; then the shuffle draws
    // below(4 * 3) for the steps i = 3, 2 (j = x mod 4, x div 4) and below(2)
    // for i = 1, each 0: [1,1,2,2] -> [2,1,2,1] -> [2,1,2,1] -> [1,2,2,1].
    const varnokel_params par{4, 2, 1, 0};
    ScriptedSource src({1 << 30, 0, 0, 0});
    BuiltPlan b = build_plan_with(varnokel::free_shape(par), SizeSampler::table, src);
    std::vector<int32_t> labels(4, -1);
    varnokel::PollBudget budget;
    ASSERT_EQ(varnokel::uniform_partition(labels.data(), b.plan, src, budget),
              Status::done);
    EXPECT_EQ(labels, (std::vector<int32_t>{1, 2, 2, 1}));
    EXPECT_EQ(src.moduli, (std::vector<int32_t>{0, 12, 2}));
    EXPECT_EQ(src.overruns, 0u);
    // u just below 2/7 gives sizes (1, 3); x = 3 swaps 3 with 3 and 2 with 0.
    ScriptedSource low({static_cast<int32_t>(2.0 / 7 * 2147483648.0) - 1, 3, 2, 1});
    ASSERT_EQ(varnokel::uniform_partition(labels.data(), b.plan, low, budget),
              Status::done);
    EXPECT_EQ(labels, (std::vector<int32_t>{2, 2, 1, 2}));
    // PDC for the same block, its Poisson table on 1..3 (a larger c_1 could
    // never be kept): a unit near 1 draws c_1 = 3, and a second near 1
    // rejects c_2 = 1 (weight 0.82 of the mode's); then c_1 = 1, and a unit
    // near 0 keeps c_2 = 3. Shuffle draws 0: [1,2,2,2] -> [2,2,2,1].
    ScriptedSource pdc({INT32_MAX, INT32_MAX, 0, 0, 0, 0});
    BuiltPlan p = build_plan_with(par, SizeSampler::pdc, pdc);
    ASSERT_EQ(varnokel::uniform_partition(labels.data(), p.plan, pdc, budget),
              Status::done);
    EXPECT_EQ(pdc.moduli, (std::vector<int32_t>{0, 0, 0, 0, 12, 2}));
    EXPECT_EQ(labels, (std::vector<int32_t>{2, 2, 2, 1}));
    // Sizes fixed at t draw no unit, only the shuffle.
    ScriptedSource none({0, 0, 0, 0, 0});
    std::vector<int32_t> six(6);
    EXPECT_EQ(varnokel::uniform_partitions(six.data(), varnokel_params{5, 3, 1, 2}, none, nullptr, nullptr),
              Status::refused);
    EXPECT_EQ(none.calls(), 0u);
    ASSERT_EQ(varnokel::uniform_partitions(six.data(), varnokel_params{6, 3, 1, 2}, none, nullptr, nullptr),
              Status::done);
    EXPECT_EQ(none.moduli, (std::vector<int32_t>{30, 12, 2}));
}

// Exact probabilities of the size vectors of (n, k, t..top): prod 1/c_i!,
// normalised, by enumeration.
Law size_law(int32_t n, int32_t k, int32_t t, int32_t top = INT32_MAX) {
    Law law;
    std::vector<int32_t> c(k, t);
    double total = 0;
    std::function<void(int32_t, int32_t)> rec = [&](int32_t i, int32_t left) {
        if (i == k - 1) {
            if (left < t || left > top) return;
            c[i] = left;
            double w = 1;
            for (int32_t x : c) w /= std::tgamma(x + 1.0);
            law[c] = w;
            total += w;
            return;
        }
        for (int32_t x = t; x <= std::min(top, left - (k - 1 - i) * t); ++x) {
            c[i] = x;
            rec(i + 1, left - x);
        }
    };
    rec(0, n);
    for (auto& kv : law) kv.second /= total;
    return law;
}

// Chi-square of draws size vectors from draw() against law.
template <class Draw>
double size_chi_square(const Law& law, int draws, Draw draw) {
    Seen seen;
    for (int i = 0; i < draws; ++i) ++seen[draw()];
    return chi_square(law, seen, draws);
}

bool fits(double stat, size_t cells) { return chi_square_fits(stat, cells); }

// The same stream, declaring 52-bit units, so that the table walk reuses them.
struct Seeded52 : SeededSource {
    static constexpr int kUnitBits = 52;
    using SeededSource::SeededSource;
};

template <class Source>
void expect_size_law(const varnokel::UniformShape& shape, SizeSampler s) {
    const varnokel_params& par = shape.par;
    const int32_t t = std::max(par.min_size, 1);
    const auto law = size_law(par.n_items, par.n_clusters, t, shape.max_size);
    SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters << " t " << t
                                    << " top " << shape.max_size << " sampler "
                                    << static_cast<int>(s));
    Source src(99);
    BuiltPlan b = build_plan_with(shape, s, src);
    std::vector<int32_t> sizes(par.n_clusters);
    varnokel::PollBudget budget;
    const int draws = 4000 * static_cast<int>(law.size());
    const double stat = size_chi_square(law, draws, [&] {
        EXPECT_EQ(varnokel::uniform_sizes(b.plan, sizes.data(), src, budget), Status::done);
        return sizes;
    });
    EXPECT_TRUE(fits(stat, law.size())) << "chi-square " << stat;
}

template <class Source>
void expect_size_law(const varnokel_params& par, SizeSampler s) {
    expect_size_law<Source>(varnokel::free_shape(par), s);
}

varnokel::UniformShape boxed(varnokel_params par, int32_t top) {
    varnokel::UniformShape s = varnokel::free_shape(par);
    s.max_size = top;
    return s;
}

// Box tables and truncated Poisson sizes in a box, the
// tail of the last (drawn from a box table) included.
TEST(Uniform, EverySamplerDrawsTheExactSizeLawInABox) {
    const std::vector<varnokel::UniformShape> shapes = {
        boxed({12, 3, 1, 2}, 6), boxed({9, 2, 1, 0}, 7), boxed({16, 6, 1, 2}, 4),
        boxed({14, 4, 1, 1}, 5), boxed({13, 5, 1, 0}, 4)};
    for (const varnokel::UniformShape& shape : shapes) {
        for (SizeSampler s : {SizeSampler::table, SizeSampler::pdc,
                              SizeSampler::halving})
            expect_size_law<SeededSource>(shape, s);
        expect_size_law<Seeded52>(shape, SizeSampler::table);
        expect_size_law<Seeded52>(shape, SizeSampler::pdc);
    }
    EXPECT_EQ(varnokel::uniform_choice_with(boxed({16, 6, 1, 2}, 4), SizeSampler::pdc).tail, 2);
    // Balanced folds: only the set of larger clusters is random.
    expect_size_law<SeededSource>(boxed({23, 5, 1, 4}, 5), SizeSampler::two_level);
    // Negative control: the table without the box (the law it would draw
    // with no upper bound) fails against the box's law.
    const auto law = size_law(14, 4, 1, 5);
    SeededSource src(99);
    BuiltPlan b = build_plan_with(varnokel_params{14, 4, 1, 1}, SizeSampler::table, src);
    std::vector<int32_t> sizes(4);
    varnokel::PollBudget budget;
    const double stat = size_chi_square(law, 4000 * static_cast<int>(law.size()), [&] {
        varnokel::uniform_sizes(b.plan, sizes.data(), src, budget);
        return sizes;
    });
    EXPECT_FALSE(fits(stat, law.size()));
}

TEST(Uniform, EverySamplerDrawsTheExactSizeLaw) {
    const std::vector<varnokel_params> blocks = {{7, 3, 1, 1}, {8, 4, 1, 2}, {12, 3, 1, 2}, {9, 2, 1, 0}};
    for (const varnokel_params& par : blocks) {
        for (SizeSampler s : {SizeSampler::table, SizeSampler::pdc,
                              SizeSampler::halving})
            expect_size_law<SeededSource>(par, s);
        expect_size_law<Seeded52>(par, SizeSampler::table);  // units reused
    }
    expect_size_law<Seeded52>(varnokel_params{16, 6, 1, 2}, SizeSampler::table);
    // PDC whose last two clusters come from the tables after acceptance,
    // next to the plain one (k 3: the last cluster alone).
    EXPECT_EQ(varnokel::uniform_choice_with(varnokel_params{16, 6, 1, 2}, SizeSampler::pdc).tail, 2);
    EXPECT_EQ(varnokel::uniform_choice_with(varnokel_params{12, 3, 1, 2}, SizeSampler::pdc).tail, 1);
    expect_size_law<SeededSource>(varnokel_params{16, 6, 1, 2}, SizeSampler::pdc);
    expect_size_law<SeededSource>(varnokel_params{16, 6, 1, 2}, SizeSampler::halving);
    expect_size_law<Seeded52>(varnokel_params{16, 6, 1, 2}, SizeSampler::halving);
    expect_size_law<Seeded52>(varnokel_params{16, 6, 1, 2}, SizeSampler::pdc);
    // Negative control: the counts of i.i.d. labels, not redrawn until
    // every cluster is present, fail.
    const auto law = size_law(7, 3, 1);
    SeededSource src(99);
    std::vector<int32_t> sizes(3);
    const double stat = size_chi_square(law, 4000 * static_cast<int>(law.size()), [&] {
        std::fill(sizes.begin(), sizes.end(), 0);
        for (int i = 0; i < 7; ++i) ++sizes[src.below(3)];
        return sizes;
    });
    EXPECT_FALSE(fits(stat, law.size()));
}

TEST(Uniform, SamplerChoiceFollowsTheCosts) {
    using varnokel::DrawCost;
    struct Case { varnokel_params par; DrawCost draws; SizeSampler want; };
    const std::vector<Case> cases = {
        {{10, 10, 1, 0}, DrawCost::units, SizeSampler::fixed},   // sizes all 1
        {{50, 1, 3, 0}, DrawCost::words, SizeSampler::fixed},    // one cluster
        // Labellings mostly admissible: i.i.d. labels where they come cheap,
        // or where a draw of R's generator yields enough kept labels (6 a
        // draw for 5 clusters, kept 0.70 of the time: 4.2), else the sizes
        // and the shuffle (2 a draw for 100 clusters, kept 0.77: 1.5).
        {{20, 5, 50000, 2}, DrawCost::words, SizeSampler::iid},
        {{20, 5, 50000, 2}, DrawCost::units, SizeSampler::iid},
        {{1000, 100, 1, 3}, DrawCost::words, SizeSampler::iid},
        {{1000, 100, 1, 3}, DrawCost::units, SizeSampler::pdc},
        {{1000000, 2, 2, 1}, DrawCost::units, SizeSampler::iid},
        {{100, 50, 10000, 1}, DrawCost::words, SizeSampler::table},  // rejection hopeless
        {{100000, 13, 10, 7692}, DrawCost::words, SizeSampler::table},  // excess 4
        // Many clusters of several items, no bound: i.i.d. labels block by block.
        {{200000, 2000, 1, 1}, DrawCost::words, SizeSampler::blocks},
        {{1000000, 100000, 10, 1}, DrawCost::units, SizeSampler::blocks},
        {{30000, 10000, 10, 1}, DrawCost::units, SizeSampler::halving},  // many small clusters
        {{16000000, 100, 1, 159600}, DrawCost::units, SizeSampler::pdc},  // table too large
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.par.n_items << " " << c.par.n_clusters << " "
                                        << c.par.n_partitions << " " << c.par.min_size);
        const varnokel::UniformShape s = varnokel::free_shape(c.par);
        EXPECT_EQ(varnokel::choose_uniform_sampler(s, c.draws).sampler, c.want);
        EXPECT_LE(varnokel::uniform_plan_bytes(s, c.draws), size_t{64} << 20);
    }
}

// The binomial tails that price rejection (the acceptance of the iid
// sampler), against R's pbinom; the last near n = 2^31, where the
// log-factorials of Stirling's series limit the digits.
TEST(Uniform, RejectionIsPricedByBinomialTails) {
    using varnokel::uniform_detail::log_binomial_above;
    using varnokel::uniform_detail::log_binomial_below;
    struct Case { int64_t n, k, t, top; double below, above, tol; };
    const std::vector<Case> cases = {
        {100, 10, 5, 15, 0.0237110826635, 0.0398905271111, 1e-10},
        {1000, 50, 10, 30, 0.00468075043141, 0.0126477483461, 1e-10},
        {20, 5, 1, 19, 0.0115292150460685, 1.048576e-14, 1e-10},  // P(X = 0), P(X = 20)
        {2147483647, 2, 1073741000, 1073742000, 0.485815605327, 0.496952496793, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.k << " " << c.t << " " << c.top);
        EXPECT_NEAR(std::exp(log_binomial_below(c.n, c.k, c.t)) / c.below, 1, c.tol);
        EXPECT_NEAR(std::exp(log_binomial_above(c.n, c.k, c.top)) / c.above, 1, c.tol);
    }
}

TEST(Uniform, TableWalkHandlesFirstProbabilitiesBelowTheDoubleRange) {
    // n 3000, k 2: P(first size = 1) is about 3000 / 2^3000, kept as a log;
    // the first size is Binomial(3000, 1/2) (the truncation at 1 is far out).
    const varnokel_params par{3000, 2, 1, 1};
    SeededSource src(5);
    BuiltPlan b = build_plan_with(par, SizeSampler::table, src);
    EXPECT_LT(b.plan.first[3000 - 2 + (3000 - 2 + 1)], 0);  // row 2, excess 2998: a log
    std::vector<int32_t> sizes(2);
    varnokel::PollBudget budget;
    double sum = 0, sq = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        varnokel::uniform_sizes(b.plan, sizes.data(), src, budget);
        ASSERT_EQ(sizes[0] + sizes[1], 3000);
        sum += sizes[0];
        sq += double(sizes[0]) * sizes[0];
    }
    const double mean = sum / draws, var = sq / draws - mean * mean;
    EXPECT_NEAR(mean, 1500, 5 * std::sqrt(750.0 / draws));
    EXPECT_NEAR(var, 750, 750 * 6 * std::sqrt(2.0 / draws));
}

struct StopAfter {
    SeededSource inner{1};
    int polls = 0, allowed;
    explicit StopAfter(int n) : allowed(n) {}
    int32_t below(int32_t m) { return inner.below(m); }
    double unit() { return inner.unit(); }
    bool keep_going() { return ++polls <= allowed; }
};

TEST(Uniform, StopsWhenTheSourceSaysSo) {
    std::vector<int32_t> sizes(2000);
    // Building a table of 4 million cells polls on the way.
    const varnokel_params big{3000, 1000, 3, 1};
    const varnokel::UniformChoice ch = varnokel::uniform_choice_with(big, SizeSampler::table);
    std::vector<double> memory(static_cast<size_t>(ch.cells));
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    StopAfter stop(0);
    EXPECT_EQ(varnokel::build_uniform_plan(&plan, big, ch, memory.data(), stop, budget),
              Status::stopped);
    EXPECT_EQ(stop.polls, 1);
    // A long transport step stops at its first poll too, and when let run
    // polls once per kPollEvery labels of its fill and its scan at least.
    const varnokel_params longer{1 << 20, 2, 1, 524270};  // few i.i.d. tries kept: not iid
    std::vector<int32_t> many(1 << 20);
    std::vector<double> plan2(varnokel::uniform_plan_bytes(longer) / 8 + 1);
    std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(varnokel::free_shape(longer)) / 8 + 1);
    ASSERT_GT(work.size(), 1u);
    StopAfter stop2(0), run(1000);
    EXPECT_EQ(varnokel::uniform_partitions(many.data(), longer, stop2, plan2.data(), work.data()),
              Status::stopped);
    EXPECT_EQ(stop2.polls, 1);
    EXPECT_EQ(varnokel::uniform_partitions(many.data(), longer, run, plan2.data(), work.data()),
              Status::done);
    EXPECT_GE(run.polls, (1 << 20) / varnokel::kPollEvery);
}

// The block sampler stops at the first poll, and a run polls at least once per
// kPollEvery labels of its fills and scans; its scratch stays below a
// partition.
TEST(Uniform, BlockSamplerPollsAndStops) {
    const varnokel_params par{1 << 21, 1 << 18, 1, 1};
    const varnokel::UniformShape shape = varnokel::free_shape(par);
    ASSERT_EQ(varnokel::choose_uniform_sampler(shape).sampler, SizeSampler::blocks);
    const size_t bytes = varnokel::uniform_scratch_bytes(shape);
    EXPECT_LE(bytes, size_t{4} * par.n_items);
    std::vector<int32_t> part(par.n_items);
    std::vector<double> memory(varnokel::uniform_plan_bytes(shape) / 8 + 1);
    std::vector<uint64_t> work(bytes / 8 + 1);
    StopAfter stop(0), run(1 << 20);
    EXPECT_EQ(varnokel::uniform_partitions(part.data(), par, stop, memory.data(), work.data()),
              Status::stopped);
    EXPECT_EQ(stop.polls, 1);
    EXPECT_EQ(varnokel::uniform_partitions(part.data(), par, run, memory.data(), work.data()),
              Status::done);
    EXPECT_GE(run.polls, par.n_items / varnokel::kPollEvery);
}

// The block sampler polls within a budget also when the root rejects most
// tries, each a fill shorter than the budget: 4 items a cluster under 64
// level-0 blocks of 64 clusters keep a try with probability about 0.1.
// Between two polls at most a budget of labels and one try are drawn.
TEST(Uniform, BlockSamplerPollsWhileTheRootRejects) {
    struct CountDraws : SeededSource {
        std::vector<size_t> draws_at_poll;
        using SeededSource::SeededSource;
        bool keep_going() {
            draws_at_poll.push_back(moduli.size());
            return true;
        }
    };
    const int32_t n = 16384, k = 4096, partitions = 40;
    CountDraws src(3);
    const varnokel::UniformChoice ch =
        varnokel::blocks_choice(varnokel::uniform_detail::blocks_layout(n, k, 64, 64));
    ASSERT_GT(ch.blocks.levels, 0);
    BuiltPlan built = build_plan_from(varnokel::free_shape({n, k, 1, 1}), ch, src);
    src.moduli.clear();
    src.draws_at_poll.clear();
    std::vector<int32_t> part(n);
    varnokel::PollBudget budget;
    for (int p = 0; p < partitions; ++p)
        ASSERT_EQ(varnokel::uniform_partition(part.data(), built.plan, src, budget,
                                              built.scratch.data()),
                  Status::done);
    const size_t draws = src.moduli.size();
    EXPECT_GT(draws, size_t{4} * n * partitions);  // mostly rejected
    EXPECT_GE(src.draws_at_poll.size(), draws / (2 * varnokel::kPollEvery));
    size_t last = 0, gap = 0;
    for (size_t d : src.draws_at_poll) {
        gap = std::max(gap, d - last);
        last = d;
    }
    EXPECT_LE(gap, static_cast<size_t>(varnokel::kPollEvery + 2 * n));
}

// A partition's draws must not depend on where the polls of its call fall:
// the threaded fast path starts a fresh budget for every run of partitions.
// Partitions under one budget cross several polls; drawn again one by one,
// each with a fresh budget, they must come out the same. 5000 items take
// the shuffle, 9000 the transport step (moves by drawing positions for 7
// clusters, by a scan for 100).
template <class Source>
void expect_draws_ignore_the_budget(const varnokel_params& par) {
    const size_t n = static_cast<size_t>(par.n_items), r = static_cast<size_t>(par.n_partitions);
    std::vector<int32_t> together(n * r), alone(n * r);
    std::vector<double> memory(varnokel::uniform_plan_bytes(par) / 8 + 1);
    std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(varnokel::free_shape(par)) / 8 + 1);
    Source a(77), b(77);
    ASSERT_EQ(varnokel::uniform_partitions(together.data(), par, a, memory.data(), work.data()),
              Status::done);
    varnokel::UniformPlan plan;
    varnokel::PollBudget setup;
    ASSERT_EQ(varnokel::build_uniform_plan(&plan, par, varnokel::choose_uniform_sampler(par),
                                           memory.data(), b, setup),
              Status::done);
    EXPECT_EQ(plan.step == varnokel::PartitionStep::transport, par.n_items == 9000);
    for (size_t p = 0; p < r; ++p) {
        varnokel::PollBudget fresh;
        ASSERT_EQ(varnokel::uniform_partition(alone.data() + p * n, plan, b, fresh, work.data()),
                  Status::done);
    }
    EXPECT_EQ(together, alone);
}

TEST(Uniform, PartitionStepsIgnoreThePollBudget) {
    expect_draws_ignore_the_budget<SeededSource>({5000, 7, 200, 2});
    expect_draws_ignore_the_budget<SeededSource>({9000, 7, 100, 1280});
    expect_draws_ignore_the_budget<Grouping<SeededSource, (1 << 26)>>({9000, 7, 100, 1280});
    expect_draws_ignore_the_budget<SeededSource>({9000, 100, 100, 85});  // moves by a scan
}

// A truncated Poisson draw is the first value whose cdf reaches the unit,
// for units on both sides of every cdf value and of every guide cell's
// edge, with few values (10 items a cluster) and many (10^5).
TEST(Uniform, TruncatedPoissonDrawIsTheFirstValueWhoseCdfReachesTheUnit) {
    struct Units : varnokel::NeverStop {
        double u = 0.5;
        double unit() { return u; }
        int32_t below(int32_t) { return 0; }
    };
    for (const varnokel_params& par :
         {varnokel_params{1000000, 100000, 1, 1}, varnokel_params{10000000, 100, 1, 1}}) {
        SCOPED_TRACE(par.n_clusters);
        Units src;
        BuiltPlan b = ::build_plan_with(varnokel::free_shape(par), SizeSampler::pdc, src);
        varnokel::PollBudget budget;
        ASSERT_EQ(varnokel::ensure_size_tables(b.plan, src, budget), Status::done);
        const double* cdf = b.plan.cdf;
        const int64_t len = b.plan.pois_len;
        std::vector<double> units;
        for (int64_t i = 0; i < len; ++i) units.push_back(cdf[i]);
        for (int g = 1; g < varnokel::kCdfGuide; ++g) units.push_back(g / double{varnokel::kCdfGuide});
        for (size_t i = 0, m = units.size(); i < m; ++i) {
            units.push_back(std::nextafter(units[i], 0.0));
            units.push_back(std::nextafter(units[i], 1.0));
        }
        for (double u : units) {
            if (!(u > 0 && u < 1)) continue;
            src.u = u;
            const int64_t want = std::lower_bound(cdf, cdf + len, u) - cdf + b.plan.pois_low;
            ASSERT_EQ(varnokel::uniform_detail::truncated_poisson_draw(b.plan, src), want) << u;
        }
    }
}

TEST(Uniform, RandSourceDrawsInRange) {
    std::srand(3);
    varnokel::CRandUniformSource src;
    for (int i = 0; i < 100000; ++i) {
        const double u = src.unit();
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
        const int32_t m = 1 + i * 21473;
        const int32_t v = src.below(m);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, m);
    }
    // below(2^31 - 1) and below(1).
    EXPECT_LT(src.below(INT32_MAX), INT32_MAX);
    EXPECT_EQ(src.below(1), 0);
}

}  // namespace

namespace {

// The plan's memory stays within 64 MiB over a grid of shapes whose whole
// table would take from a few cells to far beyond the cap (8 to 67 million
// cells among them), with and without a box; and the build writes only the
// cells the choice counts (a canary after them survives).
TEST(Uniform, PlanMemoryStaysWithinItsBound) {
    std::vector<varnokel::UniformShape> shapes;
    for (int32_t k : {2, 7, 60, 1000, 2000, 4000, 8200, 100000, 10000000})
        for (int64_t per : {1, 2, 3, 5, 30, 1000, 4000})
            for (int32_t t : {1, 2})
                for (int32_t top : {INT32_MAX, 0}) {
                    const int64_t n = int64_t{k} * per * t;
                    if (n > 20000000) continue;
                    varnokel::UniformShape s = varnokel::free_shape(
                        {static_cast<int32_t>(n), k, 1, t});
                    if (top == 0) s.max_size = static_cast<int32_t>(per * t + (per * t) / 2 + 2);
                    if (varnokel::check_uniform_shape(s) == varnokel::ShapeFault::none)
                        shapes.push_back(s);
                }
    int big_tables = 0;
    for (const auto& s : shapes) {
        const int64_t k = s.par.n_clusters, m = s.par.n_items - k * std::max(s.par.min_size, 1);
        const int64_t whole = (2 * k + 1) * (m + 1);
        big_tables += whole >= 8000000 && whole <= 67000000;
        SCOPED_TRACE(testing::Message() << s.par.n_items << " " << k << " " << s.max_size);
        const varnokel::UniformChoice ch = varnokel::choose_uniform_sampler(s);
        EXPECT_LE(ch.cells, varnokel::kMaxTableCells);
        EXPECT_LE(varnokel::uniform_plan_bytes(s), size_t{64} << 20);
        if (ch.sampler == SizeSampler::table && whole > varnokel::kMaxTableCells)
            ADD_FAILURE() << "a table beyond the cap";
    }
    EXPECT_GE(big_tables, 4);
    // The canary: builds of each sampler with a table, at sizes near the cap.
    const std::vector<std::pair<varnokel::UniformShape, SizeSampler>> builds = {
        {varnokel::free_shape({4000, 1000, 1, 1}), SizeSampler::table},
        {boxed({3000, 1000, 1, 1}, 9), SizeSampler::table},
        {varnokel::free_shape({300000, 100000, 1, 1}), SizeSampler::pdc},
        {boxed({300000, 100000, 1, 1}, 7), SizeSampler::pdc},
        {varnokel::free_shape({10000000, 1000000, 1, 1}), SizeSampler::halving},
        {varnokel::free_shape({10000000, 1000000, 1, 1}), SizeSampler::blocks},
        {boxed({3000000, 1000000, 1, 1}, 6), SizeSampler::halving},
    };
    for (const auto& b : builds) {
        const varnokel::UniformChoice ch = varnokel::uniform_choice_with(b.first, b.second);
        ASSERT_LE(ch.cells, varnokel::kMaxTableCells);
        std::vector<double> memory(static_cast<size_t>(ch.cells) + 16, -7.0);
        varnokel::UniformPlan plan;
        varnokel::PollBudget budget;
        varnokel::NeverStop never;
        ASSERT_EQ(varnokel::build_uniform_plan(&plan, b.first, ch, memory.data(), never, budget),
                  Status::done);
        for (size_t i = static_cast<size_t>(ch.cells); i < memory.size(); ++i)
            ASSERT_EQ(memory[i], -7.0) << "cell " << i << " of " << ch.cells;
    }
}

// The sampler, and so every partition's draws, depends on the shape alone:
// the first partitions of a call are those of any shorter call, for every
// n_partitions up to 300, on the fast streams (both methods) and from one
// seeded stream.
TEST(Uniform, PartitionsDoNotDependOnNPartitions) {
    uint64_t state = 2026;
    for (int shape = 0; shape < 300; ++shape) {
        const int32_t k = 1 + static_cast<int32_t>(splitmix64(state) % 40);
        const int32_t t = static_cast<int32_t>(splitmix64(state) % 4);
        const int32_t n = k * std::max(t, 1) + static_cast<int32_t>(splitmix64(state) % 3000);
        varnokel::UniformShape s = varnokel::free_shape({n, k, 1, t});
        if (splitmix64(state) % 2) s.max_size = n / k + 1 + static_cast<int32_t>(splitmix64(state) % 5);
        if (varnokel::check_uniform_shape(s) != varnokel::ShapeFault::none) continue;
        const varnokel::UniformChoice one = varnokel::choose_uniform_sampler(s);
        for (int32_t r : {2, 7, 100, 300, 1000000}) {
            s.par.n_partitions = r;
            const varnokel::UniformChoice many = varnokel::choose_uniform_sampler(s);
            ASSERT_EQ(many.sampler, one.sampler) << n << " " << k << " " << t << " r " << r;
            ASSERT_EQ(many.tail, one.tail);
            ASSERT_EQ(many.cells, one.cells);
        }
    }
    for (const varnokel::UniformShape& s :
         {varnokel::free_shape({8, 4, 1, 1}), boxed({60, 7, 1, 2}, 11),
          varnokel::free_shape({300, 40, 1, 2})}) {
        for (bool uniform : {true, false}) {
            std::vector<int32_t> longest;
            for (int32_t r = 300; r >= 1; --r) {
                varnokel::UniformShape call = s;
                call.par.n_partitions = r;
                if (!uniform) call.par.min_size = 0;
                varnokel::NeverStop never;
                std::vector<double> memory(varnokel::uniform_plan_bytes(call) / 8 + 1);
                varnokel::UniformPlan plan;
                varnokel::PollBudget budget;
                ASSERT_EQ(varnokel::build_uniform_plan(&plan, call,
                                                       varnokel::choose_uniform_sampler(call),
                                                       memory.data(), never, budget),
                          Status::done);
                std::vector<int32_t> labels(static_cast<size_t>(call.par.n_items) * r);
                varnokel::FastJob job{labels.data(), call.par, {42, 7}, true};
                if (uniform) job.uniform = &plan;
                std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * 2 + 1);
                ASSERT_EQ(varnokel::run_fast_job(job, 2, scratch.data(), never), Status::done);
                if (longest.empty()) longest = labels;
                ASSERT_TRUE(std::equal(labels.begin(), labels.end(), longest.begin()))
                    << "r " << r << (uniform ? " uniform" : " complete");
                if (uniform && r % 50 == 0) {
                    // One seeded stream: a prefix of the longer call too.
                    SeededSource a(3), b(3);
                    std::vector<int32_t> whole(static_cast<size_t>(call.par.n_items) * 300),
                        part(labels.size());
                    varnokel::UniformShape all = call;
                    all.par.n_partitions = 300;
                    std::vector<double> m2(varnokel::uniform_plan_bytes(all) / 8 + 1);
                    std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(all) / 8 + 1);
                    ASSERT_EQ(varnokel::uniform_partitions(whole.data(), all, a, m2.data(), work.data()),
                              Status::done);
                    ASSERT_EQ(varnokel::uniform_partitions(part.data(), call, b, memory.data(), work.data()),
                              Status::done);
                    ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "r " << r;
                }
            }
        }
    }
}

}  // namespace
