// The transport step of method uniform (core/uniform/transport.h): exact
// labels under scripted draws, the fast streams through it on any thread
// count, where it is taken, and its sparse scan against the full one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/fast/run.h"
#include "core/uniform/partition.h"
#include "scripted_source.h"
#include "uniform_plan_fixture.h"

namespace {

using varnokel::SizeSampler;
using varnokel::Status;

// The transport step under scripted draws, forced on 4 items of sizes
// given: the fill's draws (one a label, or base-2 digits of one below(16)
// from a grouping source), then the moves.
TEST(Transport, TransportScriptedDrawsGiveExactLabels) {
    struct Case {
        const char* what;
        std::vector<int32_t> sizes, script;
        bool grouped;
        std::vector<int32_t> labels, moduli;
    };
    const std::vector<Case> cases = {
        // Fill [1,1,1,2]: cluster 1 has one too many, D = {2}; the share
        // 1/3 draws positions: 3 (label 2, no excess) is passed over, 1 taken.
        {"draw positions", {2, 2}, {0, 0, 0, 1, 3, 1}, false, {1, 2, 1, 2}, {2, 2, 2, 2, 4, 4}},
        // The same fill from 8 = 0b1000, lowest digit first.
        {"grouped fill", {2, 2}, {8, 3, 1}, true, {1, 2, 1, 2}, {16, 4, 4}},
        // Sizes (1, 3): two of cluster 1's three move, share 1 scans. D =
        // {2, 2} shuffled (one below(2)); more than half move, so member 0
        // is drawn out and members 1 and 2 take the deficits.
        {"scan", {1, 3}, {0, 0, 0, 1, 0, 0}, false, {1, 2, 2, 2}, {2, 2, 2, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        varnokel::UniformShape s = varnokel::free_shape({4, 2, 1, 0});
        s.sizes = c.sizes.data();
        ScriptedSource plain(c.script);
        Grouping<ScriptedSource, 16> grouped(c.script);
        BuiltPlan p = build_plan_with(s, SizeSampler::given, plain);
        p.use_transport(4);
        std::vector<int32_t> labels(4);
        varnokel::PollBudget budget;
        auto run = [&](auto& src) {
            ASSERT_EQ(varnokel::uniform_partition(labels.data(), p.plan, src, budget, p.scratch.data()),
                      Status::done);
            EXPECT_EQ(src.moduli, c.moduli);
        };
        if (c.grouped) run(grouped);
        else run(plain);
        EXPECT_EQ(labels, c.labels);
    }
}

// The fast streams through the transport step: a partition's labels are
// the same in a call of 5 partitions on one thread and of 8 on three, whose
// scratch is per thread; also with sizes handed out by rank at 7.5 items
// a cluster, whose tables the threads build at first need.
TEST(Transport, TransportOnFastStreamsIgnoresThreadsAndCallLength) {
    // The last by rank of the counts, with the halving sampler's sizes
    // (the call's choice there is the block sampler).
    for (const varnokel_params& block : {varnokel_params{9000, 100, 1, 85},
                                         varnokel_params{9000, 7, 1, 1280},
                                         varnokel_params{30000, 4000, 1, 1}}) {
        std::vector<std::vector<int32_t>> out;
        for (int32_t r : {5, 8}) {
            varnokel::UniformShape s = varnokel::free_shape(block);
            s.par.n_partitions = r;
            varnokel::NeverStop never;
            const SizeSampler chosen = varnokel::choose_uniform_sampler(s, varnokel::DrawCost::words).sampler;
            BuiltPlan p = ::build_plan_with(
                s, chosen == SizeSampler::blocks ? SizeSampler::halving : chosen, never);
            ASSERT_EQ(p.plan.step, varnokel::PartitionStep::transport);
            std::vector<int32_t> labels(static_cast<size_t>(block.n_items) * r);
            varnokel::FastJob job{labels.data(), s.par, {0xbeef, 1}, true};
            job.uniform = &p.plan;
            const int threads = r == 5 ? 1 : 3;
            std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * threads + 1);
            ASSERT_EQ(varnokel::run_fast_job(job, threads, scratch.data(), never), Status::done);
            out.push_back(labels);
        }
        EXPECT_TRUE(std::equal(out[0].begin(), out[0].end(), out[1].begin()));
    }
}

// The transport step from 2 items a cluster only where the sizes go out
// by rank and no bound but min_size <= 1 holds; else from 64.
TEST(Transport, TransportStepFromFewItemsAClusterOnlyWithoutBounds) {
    struct Case {
        varnokel_params par;
        int32_t max_size;
        bool given, transport;
    };
    const std::vector<Case> cases = {
        {{20000, 2000, 1, 1}, INT32_MAX, false, true},
        {{20000, 2000, 1, 0}, INT32_MAX, false, true},
        {{20000, 2000, 1, 2}, INT32_MAX, false, false},
        {{20000, 2000, 1, 1}, 30, false, false},
        {{20000, 2000, 1, 0}, INT32_MAX, true, false},
        {{70000, 1090, 1, 2}, INT32_MAX, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.par.n_clusters << " " << c.par.min_size << " "
                                        << c.max_size << " " << c.given);
        const std::vector<int32_t> sizes(c.par.n_clusters, c.par.n_items / c.par.n_clusters);
        varnokel::UniformShape s = varnokel::free_shape(c.par);
        s.max_size = c.max_size;
        if (c.given) s.sizes = sizes.data();
        EXPECT_EQ(varnokel::uniform_scratch_bytes(s, varnokel::DrawCost::words) > 0, c.transport);
    }
}

// n items given i.i.d. labels by the transport step's fill, with scratch
// for (n, k) and the target sizes set to the counts drawn, for a test to
// move by hand.
struct FilledTransport {
    std::vector<uint64_t> memory;
    std::vector<int32_t> part;
    varnokel::TransportScratch w;
    bool filled;
    FilledTransport(int32_t n, int32_t k, SeededSource& src, varnokel::PollBudget& budget)
        : memory(varnokel::transport_bytes(n, k, varnokel::transport_move_budget(n, k)) / 8 + 1),
          part(n),
          w(memory.data(), n, k, varnokel::transport_move_budget(n, k)),
          filled(varnokel::transport_fill(part.data(), n, k, w, src, budget)) {
        std::copy(w.counts + 1, w.counts + k + 1, w.sizes + 1);
    }
};

// Where few clusters give, the scan reads only their members and
// relabels as the scan of every item does.
TEST(Transport, TransportSparseScanRelabelsAsTheFullScan) {
    const int32_t n = 3000, k = 64;
    SeededSource src(32);
    varnokel::PollBudget budget;
    FilledTransport f(n, k, src, budget);
    ASSERT_TRUE(f.filled);
    std::vector<int32_t>& part = f.part;
    varnokel::TransportScratch& w = f.w;
    w.sizes[5] -= 3;  // cluster 5 gives 3, 9 and 40 take them
    w.sizes[9] += 2;
    w.sizes[40] += 1;
    const int64_t d = varnokel::transport_deficits(k, w);
    varnokel::uniform_detail::shuffle(w.deficits, d, src, budget);
    ASSERT_TRUE(varnokel::transport_pick(k, w, src, budget));
    ASSERT_EQ(w.givers, 1);
    const std::vector<uint64_t> before = f.memory;
    std::vector<int32_t> sparse = part, full = part;
    ASSERT_TRUE(varnokel::transport_scan(sparse.data(), n, k, w, src, budget));
    f.memory = before;
    w.givers = k;
    ASSERT_TRUE(varnokel::transport_scan(full.data(), n, k, w, src, budget));
    EXPECT_EQ(sparse, full);
    EXPECT_NE(sparse, part);
}

// pick_members sets exactly e of the m member bits (and the sentinel of
// every word), also where m fills its last word (a multiple of 31) and
// more than half are picked, so all start in and m - e are drawn out.
TEST(Transport, PickMembersSetsExactlyEBits) {
    using varnokel::kMembersPerWord;
    struct Case {
        int32_t m, e;
    };
    for (const Case c : {Case{31, 20}, Case{62, 40}, Case{93, 93}, Case{31, 31}, Case{62, 31},
                         Case{40, 30}, Case{124, 100}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " e " << c.e);
        const int32_t n_words = (c.m + kMembersPerWord - 1) / kMembersPerWord;
        for (uint64_t seed : {1, 2, 3}) {
            // Stops at the fourth poll (a million draws), where a set that
            // can never be completed would draw forever.
            struct Bounded : SeededSource {
                int polls = 0;
                using SeededSource::SeededSource;
                bool keep_going() { return ++polls < 4; }
            } src(seed);
            varnokel::PollBudget budget;
            std::vector<varnokel::PickWord> words(n_words + 1, 0);
            ASSERT_TRUE(varnokel::transport_detail::pick_members(words.data(), c.e, c.m, src, budget));
            int32_t picked = 0;
            for (int32_t w = 0; w < n_words; ++w) {
                const varnokel::PickWord sentinel = varnokel::PickWord{1} << kMembersPerWord;
                EXPECT_TRUE(words[w] & sentinel) << "word " << w;
                const varnokel::PickWord members = words[w] & (sentinel - 1);
                const int32_t in_word = std::min(kMembersPerWord, c.m - w * kMembersPerWord);
                EXPECT_EQ(members >> in_word, 0u) << "bits beyond member " << c.m;
                picked += __builtin_popcountll(members);
            }
            EXPECT_EQ(picked, c.e);
            EXPECT_EQ(words[n_words], 0u);
        }
    }
}

// The sparse scan finds the givers by a bit a cluster in words of 32: with
// a giver in the last, partial word (k not a multiple of 32, the last
// cluster among them) every size is met.
TEST(Transport, SparseScanMeetsSizesWithAGiverInTheLastPartialWord) {
    struct Case {
        int32_t k;
        std::vector<int32_t> givers, takers;
    };
    const int32_t n = 4000;
    for (const Case& c : {Case{40, {40}, {3}}, Case{45, {33, 45}, {1, 2}}, Case{33, {32, 33}, {31, 5}},
                          Case{70, {70, 64}, {10, 69}}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k);
        const int32_t k = c.k;
        SeededSource src(7);
        varnokel::PollBudget budget;
        FilledTransport f(n, k, src, budget);
        ASSERT_TRUE(f.filled);
        std::vector<int32_t>& part = f.part;
        varnokel::TransportScratch& w = f.w;
        for (size_t i = 0; i < c.givers.size(); ++i) {
            w.sizes[c.givers[i]] -= 4;
            w.sizes[c.takers[i]] += 4;
        }
        const std::vector<int32_t> target(w.sizes, w.sizes + k + 1);
        const int64_t d = varnokel::transport_deficits(k, w);
        varnokel::uniform_detail::shuffle(w.deficits, d, src, budget);
        ASSERT_TRUE(varnokel::transport_pick(k, w, src, budget));
        ASSERT_EQ(w.givers, static_cast<int64_t>(c.givers.size()));
        ASSERT_LE(w.givers * varnokel::kSparseScanShare, k);  // the sparse scan
        ASSERT_TRUE(varnokel::transport_scan(part.data(), n, k, w, src, budget));
        std::vector<int32_t> sizes(k + 1, 0);
        for (int32_t v : part) ++sizes[v];
        for (int32_t j = 1; j <= k; ++j) EXPECT_EQ(sizes[j], target[j]) << "cluster " << j;
    }
}

}  // namespace
