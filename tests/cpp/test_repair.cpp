// Exact labels and draws of the size repair under scripted draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include "core/repair/plan.h"
#include "core/repair/size_repair.h"
#include "reference.h"
#include "scripted_source.h"

namespace {

struct RepairCase {
    const char* label;
    varnokel_params par;
    std::vector<int32_t> labels;
    std::vector<int32_t> draws;
    std::vector<int32_t> expected;
    std::vector<int32_t> moduli;
};

TEST(Repair, ScriptedCases) {
    const std::vector<RepairCase> cases = {
        {"every cluster big enough: unchanged, no draw", {4, 2, 1, 2}, {1, 2, 1, 2}, {},
         {1, 2, 1, 2}, {}},
        {"min_size 0 does nothing", {3, 2, 1, 0}, {1, 1, 1}, {}, {1, 1, 1}, {}},
        {"min_size negative does nothing", {3, 2, 1, -5}, {1, 1, 1}, {}, {1, 1, 1}, {}},
        {"no partitions does nothing", {3, 2, 0, 2}, {1, 1, 1}, {}, {1, 1, 1}, {}},
        {"no clusters does nothing", {3, 0, 1, 2}, {1, 1, 1}, {}, {1, 1, 1}, {}},
        {"one move", {6, 2, 1, 2}, {1, 1, 1, 1, 1, 2}, {3}, {1, 1, 1, 2, 1, 2}, {5}},
        {"ties go to the lower cluster", {6, 3, 1, 1}, {2, 1, 2, 1, 2, 1}, {0},
         {2, 3, 2, 1, 2, 1}, {3}},
        {"draw 2 moves the third member", {7, 3, 1, 1}, {1, 2, 1, 1, 2, 1, 2}, {2},
         {1, 2, 1, 3, 2, 1, 2}, {4}},
        {"draw 4 wraps to the first member", {7, 3, 1, 1}, {1, 2, 1, 1, 2, 1, 2}, {4},
         {3, 2, 1, 1, 2, 1, 2}, {4}},
        {"values outside 1..k stay and do not count", {6, 2, 1, 2}, {0, 1, 1, 1, 1, 9}, {0, 0},
         {0, 2, 2, 1, 1, 9}, {4, 3}},
        {"draws follow partitions and clusters in order", {4, 3, 2, 1},
         {1, 1, 1, 2, 3, 3, 3, 3}, {0, 1, 2}, {3, 1, 1, 2, 3, 1, 3, 2}, {3, 4, 3}},
        {"too few items: a cluster gives back", {5, 2, 1, 3}, {1, 1, 2, 2, 2}, {0, 0},
         {2, 1, 1, 2, 2}, {3, 3}},
        {"largest cluster is the one below min_size: turn ends", {3, 2, 1, 3}, {1, 1, 0},
         {0, 0}, {2, 2, 0}, {2, 1}},
        {"no label in 1..k: nothing to draw from", {3, 2, 1, 1}, {0, 5, -1}, {}, {0, 5, -1},
         {}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int32_t> labels = c.labels;
        std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(c.par) + 1);
        ScriptedSource src(c.draws);
        EXPECT_EQ(varnokel::repair_min_size(labels.data(), c.par, src, scratch.data()), varnokel::Status::done);
        EXPECT_EQ(labels, c.expected);
        EXPECT_EQ(src.moduli, c.moduli);
        EXPECT_EQ(src.overruns, 0u);
    }
}

// Blocks whose label vector 32-bit positions cannot address are refused,
// empty partitions are done at once; neither draws, writes or needs scratch.
TEST(Repair, RefusesBlocksItCannotAddress) {
    int32_t labels[4] = {1, 1, 1, 1};
    const std::vector<std::pair<varnokel_params, varnokel::Status>> blocks = {
        {{65536, 2, 65536, 1}, varnokel::Status::refused},
        {{-4, 2, 1, 1}, varnokel::Status::refused},
        {{0, 2, 3, 1}, varnokel::Status::done}};
    for (const auto& [par, status] : blocks) {
        ScriptedSource src;
        EXPECT_EQ(varnokel::repair_min_size(labels, par, src, nullptr), status);
        EXPECT_EQ(src.calls(), 0u);
        EXPECT_EQ(labels[0], 1);
        EXPECT_EQ(varnokel::repair_scratch_bytes(par), 0u);
    }
}

// Far more clusters than items (outside the precondition): every turn can
// move an item on, and the repair still matches the plain rules.
TEST(Repair, ManyMoreClustersThanItems) {
    for (int32_t k : {5, 64, 1000, 2500}) {
        const varnokel_params par{3, k, 2, 1};
        std::vector<int32_t> fast = {1, 1, 1, 0, 2, k}, plain = fast;
        std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par));
        SeededSource a(k), b(k);
        ASSERT_EQ(varnokel::repair_min_size(fast.data(), par, a, scratch.data()), varnokel::Status::done);
        reference::repair(plain.data(), par, b);
        EXPECT_EQ(fast, plain) << "k " << k;
        EXPECT_EQ(a.moduli, b.moduli);
        EXPECT_EQ(fast[3], 0);
    }
}

// Far more clusters than items, in the form that keeps only the clusters
// that hold items: the same labels and draws as the plain rules, values
// outside 1..k included, moves found at once or in batches.
TEST(Repair, SparseFormMatchesPlainRules) {
    SeededSource pick(17);
    int sparse = 0;
    for (int trial = 0; trial < 150; ++trial) {
        // Every third: partitions long enough to be repaired in batches.
        const bool long_part = trial % 3 == 0;
        const int32_t n = long_part ? 129 + pick.below(200) : 1 + pick.below(40);
        const int32_t k = long_part ? 6 * n + pick.below(600) : 400 + pick.below(600);
        const varnokel_params par{n, k, 1 + pick.below(3), 1 + pick.below(4)};
        if (!varnokel::detail::repair_is_sparse(par)) continue;
        ++sparse;
        std::vector<int32_t> fast(static_cast<size_t>(n) * par.n_partitions);
        for (int32_t& v : fast) {
            const int32_t roll = pick.below(10);
            v = roll == 0 ? -pick.below(3) : roll == 1 ? k + 1 : roll < 5 ? 1 + pick.below(4)
                                                                    : 1 + pick.below(k);
        }
        std::vector<int32_t> plain = fast;
        std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par));
        SeededSource a(trial), b(trial);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " k " << k);
        ASSERT_EQ(varnokel::repair_min_size(fast.data(), par, a, scratch.data()),
                  varnokel::Status::done);
        reference::repair(plain.data(), par, b);
        ASSERT_EQ(fast, plain);
        ASSERT_EQ(a.moduli, b.moduli);
    }
    EXPECT_GT(sparse, 100);
}

// The closed form plans the moves that the turn rule makes, move for move,
// whenever the items number at least k * min_size, and nothing otherwise.
TEST(Repair, LevelPlanIsTheTurnRule) {
    using varnokel::detail::Move;
    SeededSource pick(5);
    int planned = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int32_t k = 1 + pick.below(trial % 2 ? 8 : 255);
        const int32_t s = 1 + pick.below(trial % 3 ? 4 : 40);
        std::vector<int32_t> counts(k), tree(varnokel::DonorIndex::nodes(k) + 1);
        int64_t total = 0;
        for (int32_t& c : counts) total += c = pick.below(2 * s + 2);
        std::vector<uint8_t> from(k * s + 1), to(k * s + 16);
        std::vector<int32_t> modulus(k * s + 1);
        const int32_t moves = varnokel::detail::LevelPlan::plan(counts.data(), k, s, from.data(),
                                                               modulus.data(), to.data());
        SCOPED_TRACE(testing::Message() << "trial " << trial << " k " << k << " s " << s);
        if (total < int64_t{k} * s) {
            EXPECT_EQ(moves, -1);
            continue;
        }
        ++planned;
        varnokel::DonorIndex donors(counts.data(), k, tree.data());
        varnokel::NeverStop never;
        varnokel::PollBudget budget;
        donors.rebuild(never, budget);
        std::vector<Move> rule;
        Move move;
        for (int32_t j = 0; j < k; ++j)
            while (varnokel::detail::next_move(counts.data(), donors, j, s, move)) rule.push_back(move);
        ASSERT_EQ(moves, static_cast<int32_t>(rule.size()));
        for (int32_t t = 0; t < moves; ++t) {
            EXPECT_EQ(from[t], rule[t].from + 1);
            EXPECT_EQ(to[t], rule[t].to + 1);
            EXPECT_EQ(modulus[t], rule[t].modulus);
        }
    }
    EXPECT_GT(planned, 500);
}

// No item holds a label in 1..k: every turn ends at once, without a draw,
// in the dense form too (n > 256 or k > 64), not only in the mask form.
TEST(Repair, NoLabelledItemInEveryForm) {
    const std::vector<varnokel_params> blocks = {
        {300, 5, 2, 3}, {300, 65, 1, 1}, {100, 65, 2, 2}, {3000, 700, 1, 4}, {20, 5, 1, 2}};
    for (const varnokel_params& par : blocks) {
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters);
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
        for (size_t i = 0; i < labels.size(); ++i) {
            const int32_t outside[] = {0, -1, par.n_clusters + 1, INT32_MIN, INT32_MAX};
            labels[i] = outside[i % 5];
        }
        const std::vector<int32_t> before = labels;
        std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par));
        ScriptedSource src;
        EXPECT_EQ(varnokel::repair_min_size(labels.data(), par, src, scratch.data()),
                  varnokel::Status::done);
        EXPECT_EQ(labels, before);
        EXPECT_EQ(src.calls(), 0u);
    }
}

// Short partitions, each alone in a buffer of its exact length (so that
// AddressSanitizer sees a read past its end), at lengths that are not a
// multiple of the 16 labels packed at a time: the plain rules' labels and
// draws.
TEST(Repair, ShortPartitionsAtEveryLength) {
    SeededSource pick(11);
    for (int32_t n = 1; n <= 256; ++n) {
        const int32_t k = 1 + pick.below(n < 64 ? n : 64);
        const varnokel_params par{n, k, 1, 1 + pick.below(n / k + 2)};
        std::vector<int32_t> labels(static_cast<size_t>(n));
        for (int32_t& v : labels) v = pick.below(8) == 0 ? 1000 : 1 + pick.below(k);
        std::vector<int32_t> plain = labels;
        std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par));
        SeededSource a(n), b(n);
        SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " s " << par.min_size);
        ASSERT_EQ(varnokel::repair_min_size(labels.data(), par, a, scratch.data()),
                  varnokel::Status::done);
        reference::repair(plain.data(), par, b);
        ASSERT_EQ(labels, plain);
        ASSERT_EQ(a.moduli, b.moduli);
    }
}

// Draws without a record of every modulus (millions of them): a hash.
struct HashedSource {
    uint64_t state, hash = 0, calls = 0;
    explicit HashedSource(uint64_t seed) : state(seed) {}
    int32_t below(int32_t m) {
        hash = hash * 1000003u + static_cast<uint64_t>(m);
        ++calls;
        return static_cast<int32_t>(splitmix64(state) >> 33) % m;
    }
    bool keep_going() { return true; }
};

// The plain rules for a partition of a few items and any number of
// clusters: only the clusters that hold items are kept, in a short list.
void few_items_reference(int32_t* part, int32_t n, int32_t k, int32_t s, HashedSource& src) {
    std::vector<std::pair<int32_t, int32_t>> held;  // (label, count), label order
    for (int32_t i = 0; i < n; ++i) {
        if (!varnokel::is_label(part[i], k)) continue;
        auto at = std::lower_bound(held.begin(), held.end(), std::make_pair(part[i], 0));
        if (at != held.end() && at->first == part[i]) ++at->second;
        else held.insert(at, {part[i], 1});
    }
    for (int64_t turn = 1; turn <= k; ++turn) {
        const int32_t j = static_cast<int32_t>(turn);
        auto count_of = [&](int32_t c) {
            for (const auto& h : held)
                if (h.first == c) return h.second;
            return 0;
        };
        while (count_of(j) < s) {
            std::pair<int32_t, int32_t> donor{0, 0};
            for (const auto& h : held)
                if (h.second > donor.second) donor = h;
            if (donor.second == 0 || donor.first == j) break;
            const int32_t d = src.below(donor.second);
            int32_t seen = 0;
            for (int32_t i = 0; i < n; ++i)
                if (part[i] == donor.first && seen++ == d) part[i] = j;
            for (auto& h : held)
                if (h.first == donor.first) --h.second;
            auto at = std::lower_bound(held.begin(), held.end(), std::make_pair(j, 0));
            if (at != held.end() && at->first == j) ++at->second;
            else held.insert(at, {j, 1});
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [](const auto& h) { return h.second == 0; }),
                       held.end());
        }
    }
}

// The sparse form with labels at and above 2^24, where its sort of the
// labels needs the fourth byte: labels that agree in their low 24 bits, and
// turns past 2^24.
TEST(Repair, SparseFormWithLabelsPastTwoToThe24) {
    const int32_t big = 1 << 24;
    const varnokel_params par{7, big + 64, 1, 2};
    ASSERT_TRUE(varnokel::detail::repair_is_sparse(par));
    const std::vector<int32_t> labels = {big + 3, 3, big + 40, big + 1, 0, big + 3, 40};
    std::vector<int32_t> sparse = labels, plain = labels;
    std::vector<unsigned char> scratch(varnokel::repair_scratch_bytes(par));
    HashedSource a(9), b(9);
    ASSERT_EQ(varnokel::repair_min_size(sparse.data(), par, a, scratch.data()),
              varnokel::Status::done);
    few_items_reference(plain.data(), par.n_items, par.n_clusters, par.min_size, b);
    EXPECT_EQ(sparse, plain);
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_GT(a.calls, static_cast<uint64_t>(big));
}

}  // namespace
