// The fast generator and repair against the plain reading in reference.h, on
// many seeded scripts: identical labels and identical sequences of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "reference.h"
#include "scripted_source.h"

namespace {

template <class Source>
std::vector<int32_t> fast_generate(const varnokel_params& par, Source& src, bool repair = true) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1);
    std::vector<unsigned char> rep(varnokel::repair_scratch_bytes(par) + 1);
    EXPECT_EQ(varnokel::generate_partitions(labels.data(), par, src, gen.data()), varnokel::Status::done);
    if (repair) {
        EXPECT_EQ(varnokel::repair_min_size(labels.data(), par, src, rep.data()), varnokel::Status::done);
    }
    return labels;
}

template <class Source>
std::vector<int32_t> plain_generate(const varnokel_params& par, Source& src, bool repair = true) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
    reference::generate(labels.data(), par, src);
    if (repair) reference::repair(labels.data(), par, src);
    return labels;
}

// Every label present when n >= k, every cluster at least min_size when the
// items suffice, and only labels 1..k.
void expect_partition_properties(const std::vector<int32_t>& labels, const varnokel_params& par) {
    const int32_t n = par.n_items, k = par.n_clusters;
    for (int32_t p = 0; p < par.n_partitions; ++p) {
        std::vector<int32_t> counts(k + 1, 0);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = labels[static_cast<size_t>(p) * n + i];
            ASSERT_TRUE(v >= 1 && v <= k) << "label " << v;
            ++counts[v];
        }
        if (n < k) continue;
        const int32_t want = std::max(1, par.min_size);
        for (int32_t c = 1; c <= k; ++c) ASSERT_GE(counts[c], want) << "cluster " << c;
    }
}

TEST(Equivalence, GeneratorAndRepairMatchPlainRules) {
    SeededSource pick(1);
    for (int trial = 0; trial < 3000; ++trial) {
        // Valid by construction: k >= 1, n >= k - 1 (n >= 0 for k = 1), and
        // min_size below 1 or at most n / k, so that k * min_size <= n.
        varnokel_params par;
        par.n_clusters = 1 + pick.below(trial % 5 == 0 ? 40 : 14);
        par.n_items = std::max(0, par.n_clusters - 1) + pick.below(28);
        par.n_partitions = pick.below(5);
        par.min_size = pick.below(par.n_items / par.n_clusters + 2) - 1;
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters
                                        << " r " << par.n_partitions << " s " << par.min_size);
        SeededSource a(1000 + trial), b(1000 + trial);
        const std::vector<int32_t> fast = fast_generate(par, a);
        ASSERT_EQ(fast, plain_generate(par, b));
        ASSERT_EQ(a.moduli, b.moduli);
        expect_partition_properties(fast, par);
    }
}

// Skewed generator draws hit the fallback and the repeated-label tuples often.
struct SkewedSource : SeededSource {
    using SeededSource::SeededSource;
    int32_t below(int32_t m) {
        moduli.push_back(m);
        return (raw() % 4 == 0 ? raw() : raw() % 3) % m;
    }
};

// Fast and plain generation (and repair) from equal sources give equal labels
// after equal draws.
template <class Source>
void expect_same_generation(const varnokel_params& par, uint64_t seed, bool repair) {
    SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters << " r "
                                    << par.n_partitions << " s " << par.min_size << " seed "
                                    << seed);
    Source a(seed), b(seed);
    const std::vector<int32_t> fast = fast_generate(par, a, repair);
    ASSERT_EQ(fast, plain_generate(par, b, repair));
    ASSERT_EQ(a.moduli, b.moduli);
    expect_partition_properties(fast, repair ? par : varnokel_params{par.n_items, par.n_clusters,
                                                                     par.n_partitions, 0});
}

// Word-sized presence (k <= 62), the bitset with one, two and three levels
// (k + 2 bits across 64 and 4096), long prefixes and n = k - 1.
TEST(Equivalence, SkewedDrawsManyClusters) {
    struct Case {
        std::vector<int32_t> ks, extras;
        int32_t partitions;
    };
    const std::vector<Case> cases = {
        {{2, 3, 5, 8, 13, 14, 17, 25, 60, 61, 62, 63, 64, 65}, {-1, 0, 1, 3, 20, 500}, 6},
        {{126, 127, 128, 200, 1000}, {-1, 0, 1, 40, 3000}, 3},
        {{4093, 4094, 4095, 4096, 4500}, {-1, 0, 1, 30}, 1},
    };
    for (const Case& c : cases)
        for (int32_t k : c.ks)
            for (int32_t extra : c.extras) {
                const varnokel_params par{k + extra, k, c.partitions, 0};
                expect_same_generation<SkewedSource>(par, k * 100 + extra + 7, false);
                expect_same_generation<SeededSource>(par, k * 100 + extra + 8, false);
            }
}

// Generation then repair with many clusters: the donor tree, the block
// lookup, and both together.
TEST(Equivalence, ManyClustersWithRepair) {
    const std::vector<varnokel_params> cases = {
        {200, 33, 20, 4},     {400, 40, 10, 10},   {3000, 100, 3, 30},  {5000, 1000, 2, 5},
        {2100, 700, 2, 3},    {6000, 2000, 1, 3},  {2047, 13, 4, 157},  {2048, 13, 4, 157},
        {2049, 64, 4, 32},    {20000, 13, 2, 1538}, {12000, 3000, 1, 4}, {4096, 4096, 1, 1},
    };
    for (const varnokel_params& par : cases) {
        expect_same_generation<SeededSource>(par, par.n_items + par.n_clusters, true);
        expect_same_generation<SkewedSource>(par, par.n_items * 3 + 1, true);
    }
}

// A label vector of r partitions whose sizes are about n / k each, with some
// values outside 1..k, so that a repair to about n / k needs many moves.
std::vector<int32_t> near_balanced_labels(const varnokel_params& par, double outside,
                                          SeededSource& pick) {
    // Outside 1..k, also where a narrowed copy of the value would look like
    // a label: 256 + 1, 65536 + 2.
    const int32_t weird[] = {0, -1, par.n_clusters + 1, INT32_MIN, INT32_MAX, 257, 65538, -255};
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
    for (int32_t& v : labels) {
        if (pick.raw() < outside * 2147483647.0) v = weird[pick.below(8)];
        else v = 1 + pick.below(par.n_clusters);
    }
    return labels;
}

void expect_same_repair(const varnokel_params& par, const std::vector<int32_t>& labels,
                        uint64_t seed) {
    std::vector<int32_t> fast = labels, plain = labels;
    std::vector<unsigned char> rep(varnokel::repair_scratch_bytes(par) + 1);
    SeededSource a(seed), b(seed);
    ASSERT_EQ(varnokel::repair_min_size(fast.data(), par, a, rep.data()), varnokel::Status::done);
    reference::repair(plain.data(), par, b);
    ASSERT_EQ(fast, plain);
    ASSERT_EQ(a.moduli, b.moduli);
    for (size_t i = 0; i < labels.size(); ++i)
        if (!varnokel::is_label(labels[i], par.n_clusters)) {
            ASSERT_EQ(fast[i], labels[i]);
        }
}

void expect_same_repair_many_moves(int32_t n, int32_t k, SeededSource& pick) {
    for (int32_t extra : {-2, 0, 1, 5}) {
        const varnokel_params par{n, k, 2, std::max(1, n / k + extra)};
        SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " s " << par.min_size);
        expect_same_repair(par, near_balanced_labels(par, 0.03, pick), n + k + extra);
    }
}

// Many moves per partition on both sides of the walk/block threshold and of
// the scan/tree threshold, with targets below, at and above n / k (above it a
// filled cluster can be a donor again later).
TEST(Equivalence, RepairManyMoves) {
    SeededSource pick(3);
    for (int32_t n : {500, 2047, 2048, 2049, 9000, 30001})
        for (int32_t k : {2, 5, 13, 32, 33, 100, 700})
            if (k * 2 <= n) expect_same_repair_many_moves(n, k, pick);
}

// The cluster counts between those: both sides of the byte-count limit (24),
// and the donor tree at and around its powers of two, walked and in blocks.
// The labels include outsiders above k (k + 1, 257, 65538, INT32_MAX), which
// a narrowing to bytes would saturate to 127: with k = 127 or more they must
// still count for no cluster.
TEST(Equivalence, RepairManyMovesEveryClusterRange) {
    SeededSource pick(4);
    for (int32_t n : {1400, 2049, 6000})
        for (int32_t k : {16, 17, 24, 25, 63, 64, 65, 127, 128, 129, 250, 256, 257, 400, 511, 512,
                          513, 699})
            if (k * 2 <= n) expect_same_repair_many_moves(n, k, pick);
}

// Short partitions (at most 256 items, at most 64 clusters: the bit-mask
// form) with many moves: around the 16-label vectors and the 64-bit words
// the masks are built from, and past both limits, where the other forms take
// over; outsiders above 127 and below -128 included.
TEST(Equivalence, RepairManyMovesShortPartitions) {
    SeededSource pick(5);
    for (int32_t n : {15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 129, 200, 255, 256, 257})
        for (int32_t k : {1, 2, 5, 10, 24, 25, 33, 63, 64, 65})
            if (k <= n) expect_same_repair_many_moves(n, k, pick);
}

// The repair on arbitrary label vectors, values outside 1..k included.
TEST(Equivalence, RepairOnArbitraryLabels) {
    SeededSource pick(2);
    for (int trial = 0; trial < 3000; ++trial) {
        const varnokel_params par{1 + pick.below(25), 1 + pick.below(8), 1 + pick.below(3),
                                  pick.below(7) - 1};
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
        for (int32_t& v : labels) v = pick.below(par.n_clusters + 3) - 1;
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        expect_same_repair(par, labels, trial);
    }
}

// Many more moves than one batch holds, with one giver (every item in
// cluster 1) and with many givers of a few items each (uniform labels, k
// about n / 2), in both the dense and the sparse form; min_size above what
// the items allow too, so that clusters give again what they received.
TEST(Equivalence, RepairInManyBatches) {
    SeededSource pick(6);
    const std::vector<std::pair<int32_t, int32_t>> shapes = {
        {1500, 750}, {1500, 500}, {3001, 1500}, {3001, 1000}, {400, 2000}};
    for (const auto& [n, k] : shapes) {
        for (int32_t s : {2, 3}) {
            const varnokel_params par{n, k, 2, s};
            SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " s " << s);
            std::vector<int32_t> one(static_cast<size_t>(n) * 2, 1);
            expect_same_repair(par, one, n + s);
            expect_same_repair(par, near_balanced_labels(par, 0.02, pick), n + k + s);
        }
    }
}

}  // namespace
