// The law of whole labellings under method uniform, by full enumeration:
// for small shapes (a lower bound, a box, fixed sizes) every admissible
// labelling must come out equally often, from every sampler that applies
// and every generator (31-bit and 52-bit units, rand(), the fast streams).
// A sampler that draws the sizes with the wrong law fails the same test.
#include <gtest/gtest.h>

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
    const std::vector<S> any = {S::table, S::multinomial, S::pdc, S::iid, S::halving};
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

UniformShape shape_of(const Shape& c) {
    UniformShape s;
    s.par = c.par;
    s.max_size = c.max_size;
    s.sizes = c.sizes.empty() ? nullptr : c.sizes.data();
    return s;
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
            ASSERT_TRUE(varnokel::transport_scan(part, 6, w, src, budget));
        });
        EXPECT_EQ(chi_square_fits(stat, law.size()), shuffled) << "chi-square " << stat;
    }
}

}  // namespace
