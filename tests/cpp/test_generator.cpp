// Exact labels and draws of the generator under scripted draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "c_rand_source.h"
#include "core/base/draw_source.h"
#include "scripted_source.h"

namespace {

// One scripted run: draws feeds the source, and the labels and moduli that come back are compared
// only as far as expected and moduli reach. A case can thus end at the draw it is about. Where
// calls is -1, neither the number of draws nor an overrun of the script is checked.
struct GenCase {
    const char* label;
    varnokel_params par;
    std::vector<int32_t> draws;
    std::vector<int32_t> expected;  // the first labels of the result
    std::vector<int32_t> moduli;    // the first draws' moduli
    int calls;                      // all draws of the call; -1: not checked
};

// par must be a block the generator accepts, since a negative count would wrap to a huge size
// here. The fill of -7 is no label, so a slot left unwritten fails a comparison that reaches it.
std::vector<int32_t> run_generator(const varnokel_params& par, ScriptedSource& src) {
    std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, -7);
    std::vector<unsigned char> scratch(varnokel::generate_scratch_bytes(par) + 1);
    EXPECT_EQ(varnokel::generate_partitions(labels.data(), par, src, scratch.data()), varnokel::Status::done);
    return labels;
}

TEST(Generator, ScriptedCases) {
    // The first n - k + 1 items draw modulo k, then stages count down from k - 1. For n = k = 5
    // and draws 2, 0, 1, 2: 2 gives label 3; stage 4 takes 1; stage 3 has the tuple (2, 2, 4),
    // whose entry 1 is 2; stage 2 takes entry 2 mod 2 = 0, label 4; label 5 is left and needs no
    // draw. A stage that falls back draws modulo k again: 25 mod 13 = 12 gives label 13.
    const std::vector<GenCase> cases = {
        {"k 2: prefix then stage 1 falls back", {5, 2, 1, 0}, {0, 1, 2, 3, 4}, {1, 2, 1, 2, 1},
         {2, 2, 2, 2, 2}, 5},
        {"k 1: every label 1, one draw each", {3, 1, 3, 0}, {5, 6, 7, 8, 9, 10, 11, 12, 13},
         {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
        {"all present before the stages", {6, 3, 1, 0}, {0, 1, 2, 0, 7, 3}, {1, 2, 3, 1, 2, 1},
         {3, 3, 3, 3, 3, 3}, 6},
        {"stage 2 passes, stage 1 without draw", {4, 3, 1, 0}, {0, 0, 5}, {1, 1, 2, 3},
         {3, 3, 2}, 3},
        {"n = k gives a permutation", {5, 5, 1, 0}, {2, 0, 1, 2}, {3, 1, 2, 4, 5},
         {5, 4, 3, 2}, 4},
        {"n = k - 1: no prefix, one label missing", {4, 5, 1, 0}, {0, 1, 2}, {1, 2, 3, 4},
         {4, 3, 2}, 3},
        {"two partitions draw in order", {3, 3, 2, 0}, {1, 0, 2, 0}, {2, 1, 3, 3, 1, 2},
         {3, 2, 3, 2}, 4},
        {"repeated labels in the tuple", {6, 5, 1, 0}, {2, 2, 0, 0, 0}, {3, 3, 1, 2, 4, 5},
         {5, 5, 4, 3, 2}, 5},
        {"k 13: tuple of doubled even labels", {19, 13, 1, 0}, {0, 2, 4, 6, 8, 10, 12, 3},
         {1, 3, 5, 7, 9, 11, 13, 4}, {13, 13, 13, 13, 13, 13, 13, 12}, -1},
        {"k 13: first range full, fallback draw", {14, 13, 1, 0}, {0, 1, 25}, {1, 2, 13},
         {13, 13, 13}, -1},
        {"k 13, n 13: label 13 not in stage 12's tuple", {13, 13, 1, 0}, {0, 1}, {1, 2},
         {13, 12}, -1},
        {"zero partitions draw nothing", {4, 3, 0, 0}, {}, {}, {}, 0},
        {"zero items with one cluster", {0, 1, 1, 0}, {}, {}, {}, 0},
    };
    for (const GenCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedSource src(c.draws);
        std::vector<int32_t> got = run_generator(c.par, src);
        // This can only shorten the result, so one with too few labels still fails instead of
        // being padded to fit.
        got.resize(std::min(got.size(), c.expected.size()));
        EXPECT_EQ(got, c.expected);
        std::vector<int32_t> moduli = src.moduli;
        moduli.resize(std::min(moduli.size(), c.moduli.size()));
        EXPECT_EQ(moduli, c.moduli);
        if (c.calls >= 0) {
            EXPECT_EQ(src.calls(), static_cast<size_t>(c.calls));
            EXPECT_EQ(src.overruns, 0u);
        }
    }
}

// Stage 12 with doubled even labels picks entry x mod 12 of the tuple.
TEST(Generator, StageEntryFollowsDraw) {
    // The prefix is 19 - 13 + 1 = 7 items, labels 1, 3, .., 13. The six even labels stay absent
    // and fill stage 12's tuple in pairs: 2, 2, 4, 4, .., 12, 12.
    const varnokel_params par{19, 13, 1, 0};
    const std::vector<int32_t> prefix = {0, 2, 4, 6, 8, 10, 12};
    const std::vector<std::pair<int32_t, int32_t>> draw_to_label = {
        {0, 2}, {1, 2}, {3, 4}, {11, 12}, {12, 2}, {23, 12}};
    for (auto [draw, label] : draw_to_label) {
        std::vector<int32_t> script = prefix;
        script.push_back(draw);
        // Zeros stand in for the later draws; their labels do not matter, as only index 7, the
        // first item after the prefix, is compared.
        script.resize(19, 0);
        ScriptedSource src(script);
        EXPECT_EQ(run_generator(par, src)[7], label) << "draw " << draw;
    }
}

TEST(Generator, RefusesBadBlocks) {
    const std::vector<varnokel_params> bad = {
        {-1, 2, 1, 0}, {4, 2, -1, 0}, {65536, 2, 65536, 0}, {4, 0, 1, 0},
        {4, -3, 1, 0}, {2, 5, 1, 0},  {5, 3, 1, 2},
    };
    for (const varnokel_params& par : bad) {
        int32_t labels[8] = {0};
        ScriptedSource src;
        // Refusal has to come before any access: scratch is null, and labels has 8 entries however
        // many the block claims.
        EXPECT_EQ(varnokel::generate_partitions(labels, par, src, nullptr),
                  varnokel::Status::refused);
        EXPECT_EQ(src.calls(), 0u);
    }
}

// With the C library generator plugged in, the draws are exactly rand()'s.
TEST(Generator, CRandSourceReplaysRand) {
    const std::vector<varnokel_params> cases = {
        {40, 7, 25, 4}, {20, 1, 10, 3}, {3000, 5, 3, 500}, {500, 100, 3, 4}, {2100, 700, 1, 3}};
    for (const varnokel_params& par : cases) {
        SCOPED_TRACE(testing::Message() << "n " << par.n_items << " k " << par.n_clusters);
        const size_t len = static_cast<size_t>(par.n_items) * par.n_partitions;
        std::srand(20261222);
        std::vector<int32_t> raw(2 * len + 100);
        for (int32_t& v : raw) v = std::rand();

        std::vector<int32_t> expect(len), got(len);
        std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1),
            rep(varnokel::repair_scratch_bytes(par) + 1);
        ScriptedSource scripted(raw);
        varnokel::generate_partitions(expect.data(), par, scripted, gen.data());
        varnokel::repair_min_size(expect.data(), par, scripted, rep.data());
        // Fatal, because raw is indexed by the number of draws at the end, and labels drawn past
        // the recording could not match rand().
        ASSERT_EQ(scripted.overruns, 0u);

        // rand() has one state for the whole process, so the same seed must be set again to replay
        // the sequence recorded in raw.
        std::srand(20261222);
        varnokel::CRandSource crand;
        varnokel::generate_partitions(got.data(), par, crand, gen.data());
        varnokel::repair_min_size(got.data(), par, crand, rep.data());
        EXPECT_EQ(got, expect);
        // Equal labels alone would not show a surplus draw; the next rand() value must be the
        // first one the scripted run left unused.
        EXPECT_EQ(std::rand(), raw[scripted.calls()]);
    }
}

// One partition at a time, each with its own source and budget (as one
// thread per partition would run it), gives what the call-level loop gives
// from a source that continues from partition to partition.
TEST(Generator, PerPartitionRunMatchesTheLoop) {
    for (const varnokel_params& par : {varnokel_params{30, 7, 4, 0}, varnokel_params{90, 80, 3, 0},
                                       varnokel_params{5, 1, 3, 0}}) {
        const size_t n = static_cast<size_t>(par.n_items);
        std::vector<int32_t> whole(n * par.n_partitions), each(whole.size());
        std::vector<unsigned char> scratch(varnokel::generate_scratch_bytes(par) + 1);
        SeededSource a(par.n_clusters);
        ASSERT_EQ(varnokel::generate_partitions(whole.data(), par, a, scratch.data()),
                  varnokel::Status::done);
        // Seeded like a and shared by all runs below, so partition p + 1 goes on where p stopped;
        // a new source per partition would repeat the same draws.
        SeededSource b(par.n_clusters);
        const varnokel::PartitionGenerator gen(par, scratch.data());
        for (int32_t p = 0; p < par.n_partitions; ++p) {
            varnokel::PollBudget budget;
            ASSERT_EQ(gen.run(each.data() + p * n, b, budget), varnokel::Status::done);
        }
        EXPECT_EQ(each, whole);
        EXPECT_EQ(a.moduli, b.moduli);
    }
}

}  // namespace
