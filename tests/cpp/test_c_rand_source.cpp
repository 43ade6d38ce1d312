// The uniform method's rand() source: keyed by a few rand() values, so that
// srand() decides its draws, and exact where rand() drawn directly is not
// (the two-level sizes, whose variable-length draws and the shuffle after
// them line up with glibc's lagged Fibonacci sequence). The negative control
// feeds the same samplers raw rand() values as the source once did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "c_rand_source.h"
#include "chi_square.h"
#include "core/uniform/partition.h"

namespace {

using varnokel::Status;
using varnokel::UniformShape;

// The draws the uniform method took from rand() before it was keyed: 31
// bits from as few rand() values as carry them (first value highest), below(m)
// by Lemire's method on 31 bits, unit() from 52 bits.
struct RawRandSource : varnokel::NeverStop {
    static constexpr int kUnitBits = 52;
    static constexpr int64_t kGroupBelow = int64_t{1} << 26;
    static uint64_t bits(int count) {
        uint64_t v = 0;
        int have = 0;
        while (have < count) {
            v = (v << 31) | static_cast<uint64_t>(std::rand());
            have += 31;
        }
        return v >> (have - count);
    }
    int32_t below(int32_t m) {
        const uint64_t um = static_cast<uint32_t>(m);
        uint64_t prod = bits(31) * um;
        if ((prod & 0x7fffffffu) < um) {
            const uint64_t reject_below = (0x80000000u - um) % um;
            while ((prod & 0x7fffffffu) < reject_below) prod = bits(31) * um;
        }
        return static_cast<int32_t>(prod >> 31);
    }
    double unit() { return static_cast<double>(2 * bits(52) + 1) * 0x1p-53; }
};

constexpr bool kGlibcRand = RAND_MAX == 2147483647;

// Chi-square of the size vectors of n_partitions partitions of s drawn by
// one call from src against their law (each size vector's probability
// proportional to prod 1 / c_i!), with the number of cells.
template <class Source>
std::vector<int32_t> one_call(const UniformShape& s, Source& src) {
    std::vector<int32_t> labels(static_cast<size_t>(s.par.n_items) * s.par.n_partitions);
    std::vector<double> plan(varnokel::uniform_plan_bytes(s) / sizeof(double) + 1);
    std::vector<uint64_t> scratch(varnokel::uniform_scratch_bytes(s) / 8 + 1);
    EXPECT_EQ(varnokel::uniform_partitions(labels.data(), s, src, plan.data(), scratch.data()),
              Status::done);
    return labels;
}

double size_vector_fit(const UniformShape& s, const std::vector<int32_t>& labels, size_t* cells) {
    const int32_t n = s.par.n_items, k = s.par.n_clusters;
    Seen seen;
    std::vector<int32_t> size(k);
    for (int64_t p = 0; p < s.par.n_partitions; ++p) {
        std::fill(size.begin(), size.end(), 0);
        for (int32_t i = 0; i < n; ++i) ++size[labels[p * n + i] - 1];
        ++seen[size];
    }
    // The law: every admissible size vector, weight prod 1 / c_i!.
    Law law;
    const int32_t t = std::max(s.par.min_size, 1);
    std::vector<int32_t> c(k, t);
    double total = 0;
    for (;;) {
        int64_t sum = 0;
        for (int32_t v : c) sum += v;
        if (sum == n) {
            double w = 0;
            for (int32_t v : c) w -= std::lgamma(v + 1.0);
            law[c] = std::exp(w);
            total += std::exp(w);
        }
        int32_t j = 0;
        while (j < k && c[j] == s.max_size) c[j++] = t;
        if (j == k) break;
        ++c[j];
    }
    for (auto& kv : law) kv.second /= total;
    *cells = law.size();
    return chi_square(law, seen, static_cast<double>(s.par.n_partitions));
}

// The largest over the items of the chi-square of an item's labels against
// the uniform law on 1..k (each item's label is uniform, by symmetry).
double item_label_fit(const UniformShape& s, const std::vector<int32_t>& labels) {
    const int32_t n = s.par.n_items, k = s.par.n_clusters;
    std::vector<double> count(static_cast<size_t>(n) * k, 0);
    for (int64_t p = 0; p < s.par.n_partitions; ++p)
        for (int32_t i = 0; i < n; ++i) ++count[i * k + labels[p * n + i] - 1];
    const double e = static_cast<double>(s.par.n_partitions) / k;
    double worst = 0;
    for (int32_t i = 0; i < n; ++i) {
        double stat = 0;
        for (int32_t j = 0; j < k; ++j) stat += (count[i * k + j] - e) * (count[i * k + j] - e) / e;
        worst = std::max(worst, stat);
    }
    return worst;
}

UniformShape shape(int32_t n, int32_t k, int32_t r, int32_t min_size, int32_t max_size) {
    UniformShape s;
    s.par = {n, k, r, min_size};
    s.max_size = max_size;
    return s;
}

TEST(CRandUniformSource, SrandDecidesTheDrawsThroughAFewRandValues) {
    auto words = [](unsigned seed) {
        std::srand(seed);
        varnokel::CRandUniformSource src;
        std::vector<int32_t> out;
        for (int i = 0; i < 64; ++i) out.push_back(src.below(1000003));
        out.push_back(std::rand());  // the rand() value after the key's
        return out;
    };
    EXPECT_EQ(words(7), words(7));
    EXPECT_NE(words(7), words(8));
    std::srand(7);
    for (int i = 0; i < varnokel::detail::kRandKeyDraws; ++i) std::rand();
    EXPECT_EQ(words(7).back(), std::rand());
}

// The shapes where rand() drawn directly skewed the sizes and which item
// gets which label, at a strict fixed level with fixed seeds: the same tests
// reject raw rand() (its size vectors on the first and third shape, its
// labels of some item on every one).
TEST(CRandUniformSource, TwoLevelSizesExactWhereRawRandIsNot) {
    if (!kGlibcRand) GTEST_SKIP() << "the control is glibc's rand()";
    const UniformShape shapes[] = {shape(20, 6, 1000000, 3, 4), shape(9, 4, 1000000, 2, 3),
                                   shape(23, 5, 1000000, 4, 5), shape(7, 5, 1000000, 0, 2)};
    for (size_t c = 0; c < std::size(shapes); ++c) {
        const UniformShape& s = shapes[c];
        SCOPED_TRACE(testing::Message() << s.par.n_items << " " << s.par.n_clusters << " "
                                        << s.par.min_size << " " << s.max_size);
        const size_t k = static_cast<size_t>(s.par.n_clusters);
        size_t cells = 0;
        std::srand(20261222);
        varnokel::CRandUniformSource keyed;
        const std::vector<int32_t> a = one_call(s, keyed);
        const double sizes = size_vector_fit(s, a, &cells), items = item_label_fit(s, a);
        EXPECT_TRUE(chi_square_fits(sizes, cells)) << "sizes: chi-square " << sizes;
        EXPECT_TRUE(chi_square_fits(items, k)) << "items: largest chi-square " << items;
        std::srand(20261222);
        RawRandSource raw;
        const std::vector<int32_t> b = one_call(s, raw);
        if (c % 2 == 0) EXPECT_FALSE(chi_square_fits(size_vector_fit(s, b, &cells), cells));
        EXPECT_FALSE(chi_square_fits(item_label_fit(s, b), k));
    }
}

}  // namespace
