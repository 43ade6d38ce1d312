// The law of whole labellings under method uniform, by full enumeration:
// for small shapes (a lower bound, a box, fixed sizes) every admissible
// labelling must come out equally often, from every sampler that applies
// and every generator (31-bit and 52-bit units, rand(), the fast streams).
// A sampler that draws the sizes with the wrong law fails the same test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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
using varnokel::UniformShape;

// Every labelling of shape's n items with labels 1..k whose sizes are
// admissible, each with the same probability.
Law labelling_law(const UniformShape& s) {
    const int32_t n = s.par.n_items, k = s.par.n_clusters;
    const int32_t t = std::max(s.par.min_size, 1);
    std::vector<int32_t> lab(n, 1);
    std::vector<std::vector<int32_t>> ok;
    for (;;) {
        std::vector<int32_t> size(k, 0);
        for (int32_t v : lab) ++size[v - 1];
        bool good = true;
        for (int32_t c = 0; c < k; ++c)
            good = good && (s.sizes ? size[c] == s.sizes[c]
                                    : size[c] >= t && size[c] <= s.max_size);
        if (good) ok.push_back(lab);
        int32_t i = 0;
        while (i < n && lab[i] == k) lab[i++] = 1;
        if (i == n) break;
        ++lab[i];
    }
    Law law;
    for (const auto& l : ok) law[l] = 1.0 / static_cast<double>(ok.size());
    return law;
}

// draws partitions drawn one at a time by draw(part) into a tally.
double fit_stat(const Law& law, int draws, int32_t n,
                const std::function<void(int32_t*)>& draw) {
    Seen seen;
    std::vector<int32_t> part(n);
    for (int d = 0; d < draws; ++d) {
        draw(part.data());
        ++seen[part];
    }
    return chi_square(law, seen, draws);
}

struct Seeded52 : SeededSource {
    static constexpr int kUnitBits = 52;
    using SeededSource::SeededSource;
};

struct Shape {
    const char* what;
    varnokel_params par;
    int32_t max_size;
    std::vector<int32_t> sizes;
    std::vector<SizeSampler> samplers;
};

const int32_t kFree = INT32_MAX;

std::vector<Shape> shapes() {
    using S = SizeSampler;
    const std::vector<S> any = {S::table, S::pdc, S::iid, S::halving};
    return {
        {"lower bound", {6, 3, 1, 1}, kFree, {}, any},
        {"lower bound 2", {7, 3, 1, 2}, kFree, {}, any},
        {"box 1..3", {6, 3, 1, 1}, 3, {}, any},
        {"box 1..3 of 4 clusters", {7, 4, 1, 0}, 3, {}, any},
        {"balanced folds", {8, 3, 1, 2}, 3, {}, {S::two_level}},
        {"box at the top", {6, 2, 1, 0}, 3, {}, {S::fixed}},
        {"fixed sizes", {6, 3, 1, 0}, kFree, {1, 2, 3}, {S::given}},
        {"fixed sizes 2", {7, 4, 1, 0}, kFree, {2, 1, 3, 1}, {S::given}},
    };
}

template <class Source>
void expect_uniform_labellings(const Shape& c, Source& src) {
    const UniformShape s = shape_of(c);
    ASSERT_EQ(varnokel::check_uniform_shape(s), varnokel::ShapeFault::none);
    const Law law = labelling_law(s);
    const int draws = 60 * static_cast<int>(law.size());
    for (SizeSampler sampler : c.samplers) {
        SCOPED_TRACE(testing::Message() << c.what << ", sampler " << static_cast<int>(sampler));
        BuiltPlan p = build_plan_with(s, sampler, src);
        varnokel::PollBudget budget;
        const double stat = fit_stat(law, draws, c.par.n_items, [&](int32_t* part) {
            ASSERT_EQ(varnokel::uniform_partition(part, p.plan, src, budget), Status::done);
        });
        EXPECT_TRUE(chi_square_fits(stat, law.size())) << "chi-square " << stat;
    }
}

TEST(UniformLaw, EveryAdmissibleLabellingEquallyLikely) {
    for (const Shape& c : shapes()) {
        SeededSource a(11);
        expect_uniform_labellings(c, a);
        Seeded52 b(12);
        expect_uniform_labellings(c, b);
        std::srand(13);
        varnokel::CRandUniformSource r;
        expect_uniform_labellings(c, r);
    }
}

// The choice of the call itself, on the fast streams over two threads.
TEST(UniformLaw, FastStreamsGiveTheSameLaw) {
    for (const Shape& c : shapes()) {
        SCOPED_TRACE(c.what);
        UniformShape s = shape_of(c);
        const Law law = labelling_law(s);
        s.par.n_partitions = 60 * static_cast<int32_t>(law.size());
        varnokel::NeverStop never;
        BuiltPlan p = build_plan_with(s, varnokel::choose_uniform_sampler(s, varnokel::DrawCost::words).sampler, never);
        std::vector<int32_t> labels(static_cast<size_t>(s.par.n_items) * s.par.n_partitions);
        varnokel::FastJob job{labels.data(), s.par, {0xfeed, 3}, true};
        job.uniform = &p.plan;
        std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * 2 + 1);
        ASSERT_EQ(varnokel::run_fast_job(job, 2, scratch.data(), never), Status::done);
        Seen seen;
        for (int32_t d = 0; d < s.par.n_partitions; ++d)
            ++seen[std::vector<int32_t>(labels.begin() + d * s.par.n_items,
                                        labels.begin() + (d + 1) * s.par.n_items)];
        const double stat = chi_square(law, seen, s.par.n_partitions);
        EXPECT_TRUE(chi_square_fits(stat, law.size())) << "chi-square " << stat;
    }
}

// Negative control: size vectors drawn uniformly over the box (not with
// weight prod 1/c_i!), then laid out and shuffled as the method does.
TEST(UniformLaw, WrongSizeLawFails) {
    const Shape c = {"box 1..3", {6, 3, 1, 1}, 3, {}, {}};
    const UniformShape s = shape_of(c);
    const Law law = labelling_law(s);
    std::vector<std::vector<int32_t>> boxes;
    for (int32_t a = 1; a <= 3; ++a)
        for (int32_t b = 1; b <= 3; ++b)
            if (6 - a - b >= 1 && 6 - a - b <= 3) boxes.push_back({a, b, 6 - a - b});
    SeededSource src(5);
    varnokel::UniformPlan plan;
    plan.n = 6;
    plan.k = 3;
    varnokel::PollBudget budget;
    const double stat = fit_stat(law, 60 * static_cast<int>(law.size()), 6, [&](int32_t* part) {
        const auto& sizes = boxes[static_cast<size_t>(src.below(static_cast<int32_t>(boxes.size())))];
        varnokel::uniform_detail::lay_out(part, sizes.data(), plan, src, budget);
        varnokel::uniform_detail::shuffle(part, 6, src, budget);
    });
    EXPECT_FALSE(chi_square_fits(stat, law.size())) << "chi-square " << stat;
}

// Negative control: the transport step with the deficits left in cluster
// order instead of shuffled, on the right size law. Its bias is milder
// than a wrong size law's, so it takes 300 draws a labelling to show; with
// the deficits shuffled the same sample fits.
TEST(UniformLaw, TransportWithDeficitsInScanOrderFails) {
    const Shape c = {"fixed sizes", {6, 3, 1, 0}, kFree, {2, 2, 2}, {}};
    const UniformShape s = shape_of(c);
    const Law law = labelling_law(s);
    for (bool shuffled : {true, false}) {
        SeededSource src(6);
        BuiltPlan p = build_plan_with(s, SizeSampler::given, src);
        p.use_transport(6);
        varnokel::PollBudget budget;
        const double stat = fit_stat(law, 300 * static_cast<int>(law.size()), 6, [&](int32_t* part) {
            varnokel::TransportScratch w(p.scratch.data(), 6, 3, 6);
            std::copy(c.sizes.begin(), c.sizes.end(), w.sizes + 1);
            varnokel::TransportMoves how;
            ASSERT_TRUE(varnokel::transport_fill(part, 6, 3, w, src, budget) &&
                        varnokel::transport_moves(6, 3, w, src, budget, &how));
            ASSERT_NE(how, varnokel::TransportMoves::over_budget);
            const int64_t d = varnokel::transport_deficits(3, w);
            if (shuffled) varnokel::uniform_detail::shuffle(w.deficits, d, src, budget);
            ASSERT_TRUE(varnokel::transport_pick(3, w, src, budget));
            ASSERT_TRUE(varnokel::transport_scan(part, 6, 3, w, src, budget));
        });
        EXPECT_EQ(chi_square_fits(stat, law.size()), shuffled) << "chi-square " << stat;
    }
}

// One partition by the transport step of p (forced), its rank coupling's
// histogram cut to hist_cells (fewer than the counts and sizes span turn
// the coupling off for that partition). With ties_at_random false the
// sizes go out by rank with ties in cluster order instead, a fault.
template <class Source>
void transport_draw(int32_t* part, BuiltPlan& p, int64_t hist_cells, bool ties_at_random,
                    Source& src, varnokel::PollBudget& budget) {
    const varnokel::UniformPlan& plan = p.plan;
    const int32_t n = plan.n, k = plan.k;
    varnokel::TransportScratch w(p.scratch.data(), n, k, plan.move_budget);
    w.hist_cells = std::min(w.hist_cells, hist_cells);
    if (ties_at_random) {
        ASSERT_EQ(varnokel::uniform_detail::transport_partition(part, plan, w, src, budget),
                  Status::done);
        return;
    }
    ASSERT_TRUE(varnokel::transport_fill(part, n, k, w, src, budget));
    if (varnokel::uniform_detail::admissible(plan, w.counts)) return;
    ASSERT_EQ(varnokel::uniform_sizes(plan, w.sizes + 1, src, budget), Status::done);
    std::vector<int32_t> by_count(k), sorted(w.sizes + 1, w.sizes + k + 1);
    for (int32_t j = 0; j < k; ++j) by_count[j] = j + 1;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [&](int32_t a, int32_t b) { return w.counts[a] < w.counts[b]; });
    std::sort(sorted.begin(), sorted.end());
    for (int32_t r = 0; r < k; ++r) w.sizes[by_count[r]] = sorted[r];
    varnokel::TransportMoves how;
    ASSERT_TRUE(varnokel::transport_moves(n, k, w, src, budget, &how));
    ASSERT_NE(how, varnokel::TransportMoves::over_budget);
    const int64_t d = varnokel::transport_deficits(k, w);
    varnokel::uniform_detail::shuffle(w.deficits, d, src, budget);
    if (how == varnokel::TransportMoves::draw_positions)
        ASSERT_TRUE(varnokel::transport_draw_positions(part, n, k, d, w, src, budget));
    else
        ASSERT_TRUE(varnokel::transport_pick(k, w, src, budget) &&
                    varnokel::transport_scan(part, n, k, w, src, budget));
}

// The transport step with its rank coupling, forced on the shapes without
// given sizes, from every size sampler that applies: each with its
// histogram (12 to 14 cells here: most partitions are coupled) and with 8,
// when only those whose counts span at most 3 values are. The same sample with ties broken in
// cluster order (the control) does not fit.
TEST(UniformLaw, TransportByRankOfCountsEquallyLikely) {
    for (const Shape& c : shapes()) {
        if (!c.sizes.empty() || c.samplers.size() < 2) continue;
        const UniformShape s = shape_of(c);
        const Law law = labelling_law(s);
        const int draws = 60 * static_cast<int>(law.size());
        for (SizeSampler sampler : {SizeSampler::table, SizeSampler::pdc, SizeSampler::halving}) {
            for (int64_t cells : {INT64_MAX, int64_t{8}}) {
                SCOPED_TRACE(testing::Message() << c.what << ", sampler " << static_cast<int>(sampler)
                                                << ", cells " << cells);
                SeededSource src(21);
                BuiltPlan p = build_plan_with(s, sampler, src);
                p.use_transport(c.par.n_items);
                varnokel::PollBudget budget;
                const double stat = fit_stat(law, draws, c.par.n_items, [&](int32_t* part) {
                    transport_draw(part, p, cells, true, src, budget);
                });
                EXPECT_TRUE(chi_square_fits(stat, law.size())) << "chi-square " << stat;
            }
        }
        SCOPED_TRACE(c.what);
        SeededSource src(22);
        BuiltPlan p = build_plan_with(s, SizeSampler::table, src);
        p.use_transport(c.par.n_items);
        varnokel::PollBudget budget;
        const double stat = fit_stat(law, draws, c.par.n_items, [&](int32_t* part) {
            transport_draw(part, p, INT64_MAX, false, src, budget);
        });
        EXPECT_FALSE(chi_square_fits(stat, law.size())) << "chi-square " << stat;
    }
}

// The block sampler (core/uniform/blocks.h) on layouts forced small, under
// each generator; the control's tests accept everything, so the blocks'
// totals keep the law of i.i.d. labels, and it fails.
struct Layout {
    int32_t n, k, top, leaf;
};

// Root, one level and leaves with a short last block; leaves under the
// root, the last a single cluster; leaves of one cluster.
const Layout kLayouts[] = {{6, 5, 4, 2}, {6, 5, 2, 2}, {6, 4, 2, 1}};

template <class Source>
BuiltPlan blocks_plan(const Layout& c, Source& src) {
    const varnokel::UniformChoice ch =
        varnokel::blocks_choice(varnokel::uniform_detail::blocks_layout(c.n, c.k, c.top, c.leaf));
    EXPECT_GT(ch.blocks.levels, 0);
    return build_plan_from(varnokel::free_shape({c.n, c.k, 1, 1}), ch, src);
}

// The chi-square statistic against law of 60 draws a surjection for layout
// c; with accept_all, every test's table is 0 (always kept), the control.
template <class Source>
double blocks_fit(const Layout& c, const Law& law, Source& src, bool accept_all) {
    BuiltPlan p = blocks_plan(c, src);
    if (accept_all)
        for (int l = 0; l < p.plan.blocks.levels; ++l)
            for (int which = 0; which < 2; ++which)
                if (const double* t = p.plan.block_accept[2 * l + which])
                    std::fill(const_cast<double*>(t), const_cast<double*>(t) +
                              p.plan.blocks.level[l].width[which], 0.0);
    varnokel::PollBudget budget;
    return fit_stat(law, 60 * static_cast<int>(law.size()), c.n, [&](int32_t* part) {
        ASSERT_EQ(varnokel::uniform_partition(part, p.plan, src, budget, p.scratch.data()),
                  Status::done);
    });
}

TEST(UniformLaw, BlockSamplerEverySurjectionEquallyLikely) {
    for (const Layout& c : kLayouts) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.k << " " << c.top << " " << c.leaf);
        const Law law = labelling_law(varnokel::free_shape({c.n, c.k, 1, 1}));
        const size_t cells = law.size();
        SeededSource a(31);
        EXPECT_TRUE(chi_square_fits(blocks_fit(c, law, a, false), cells));
        std::srand(32);
        varnokel::CRandUniformSource r;
        EXPECT_TRUE(chi_square_fits(blocks_fit(c, law, r, false), cells));
        varnokel::NeverStop never;
        varnokel::FastSource<varnokel::NeverStop> f(varnokel::FastKey{33, 34}, never);
        f.start_stream(0);
        EXPECT_TRUE(chi_square_fits(blocks_fit(c, law, f, false), cells));
        // Without the tests, the totals keep the law of i.i.d. labels.
        SeededSource control(35);
        EXPECT_FALSE(chi_square_fits(blocks_fit(c, law, control, true), cells));
    }
}

}  // namespace
