// The fast generator and repair against the plain reading of the rules, on
// many seeded scripts: identical labels and identical sequences of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "core/generator.h"
#include "core/size_repair.h"
#include "reference.h"
#include "scripted_source.h"

namespace {

std::vector<int32_t> fast_generate(const varnokel_params& par, SeededSource& src) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1);
    std::vector<unsigned char> rep(varnokel::repair_scratch_bytes(par) + 1);
    EXPECT_TRUE(varnokel::generate_partitions(labels.data(), par, src, gen.data()));
    EXPECT_TRUE(varnokel::repair_min_size(labels.data(), par, src, rep.data()));
    return labels;
}

std::vector<int32_t> plain_generate(const varnokel_params& par, SeededSource& src) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
    reference::generate(labels.data(), par, src);
    reference::repair(labels.data(), par, src);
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
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        varnokel_params par;
        par.n_clusters = 1 + pick.below(trial % 5 == 0 ? 40 : 14);
        par.n_items = std::max(0, par.n_clusters - 1 + pick.below(30) - 2);
        par.n_partitions = pick.below(5);
        const int32_t most = par.n_clusters > 0 ? par.n_items / par.n_clusters : 0;
        par.min_size = pick.below(most + 3) - 1;
        if (varnokel::check_generate_params(par) != varnokel::ParamFault::none) continue;
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters
                                        << " r " << par.n_partitions << " s " << par.min_size);
        SeededSource a(1000 + trial), b(1000 + trial);
        const std::vector<int32_t> fast = fast_generate(par, a);
        ASSERT_EQ(fast, plain_generate(par, b));
        ASSERT_EQ(a.moduli, b.moduli);
        expect_partition_properties(fast, par);
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

// Skewed generator draws hit the fallback and the repeated-label tuples often.
struct SkewedSource : SeededSource {
    using SeededSource::SeededSource;
    int32_t below(int32_t m) {
        moduli.push_back(m);
        return (raw() % 4 == 0 ? raw() : raw() % 3) % m;
    }
};

TEST(Equivalence, SkewedDrawsManyClusters) {
    for (int32_t k : {2, 3, 5, 8, 13, 14, 17, 25, 60}) {
        for (int32_t extra : {-1, 0, 1, 3, 20}) {
            const varnokel_params par{k + extra, k, 6, 0};
            SkewedSource a(k * 100 + extra + 7), b(k * 100 + extra + 7);
            std::vector<int32_t> fast(static_cast<size_t>(par.n_items) * par.n_partitions),
                plain(fast.size());
            std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par));
            ASSERT_TRUE(varnokel::generate_partitions(fast.data(), par, a, gen.data()));
            reference::generate(plain.data(), par, b);
            ASSERT_EQ(fast, plain) << "k " << k << " extra " << extra;
            ASSERT_EQ(a.moduli, b.moduli);
            expect_partition_properties(fast, par);
        }
    }
}

// The repair on arbitrary label vectors, values outside 1..k included.
TEST(Equivalence, RepairOnArbitraryLabels) {
    SeededSource pick(2);
    for (int trial = 0; trial < 3000; ++trial) {
        const varnokel_params par{1 + pick.below(25), 1 + pick.below(8), 1 + pick.below(3),
                                  pick.below(7) - 1};
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
        for (int32_t& v : labels) v = pick.below(par.n_clusters + 3) - 1;
        std::vector<int32_t> fast = labels, plain = labels;
        std::vector<unsigned char> rep(varnokel::repair_scratch_bytes(par) + 1);
        SeededSource a(trial), b(trial);
        ASSERT_TRUE(varnokel::repair_min_size(fast.data(), par, a, rep.data()));
        reference::repair(plain.data(), par, b);
        ASSERT_EQ(fast, plain) << "trial " << trial;
        ASSERT_EQ(a.moduli, b.moduli);
        for (size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] < 1 || labels[i] > par.n_clusters) {
                ASSERT_EQ(fast[i], labels[i]);
            }
        }
    }
}

}  // namespace
