// The four-lane prefix fill against FastSource's fill one partition at a
// time: the same labels, counts and stream states, where a lane stops early
// too; and whole jobs of method complete through the lanes against
// fast_range. Skipped on a CPU without AVX2, where the lanes never run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>
#include "core/fast/prefix_lanes.h"
#include "core/fast/run.h"
#include "core/fast/source.h"
#include "uniform_plan_fixture.h"

namespace {

using varnokel::kPrefixLanes;
using varnokel::LaneStop;
using Always = varnokel::NeverStop;
using Starts = uint64_t[kPrefixLanes][4];

// Labels 1 .. m from the stream at words, as FastSource fills them.
std::vector<int32_t> scalar_fill(const uint64_t* words, int32_t len, int32_t m) {
    varnokel::FastSource<Always> src(varnokel::FastKey{1, 0}, Always{});
    src.resume_stream(words);
    std::vector<int32_t> out(static_cast<size_t>(len) + 1);
    src.fill_labels(out.data(), len, m);
    out.resize(static_cast<size_t>(len));
    return out;
}

// Checks fill_prefix_lanes from start against scalar_fill: the labels
// written, the counts (m <= 16) and that each lane's stream, taken up where
// it stopped, fills the rest as one scalar fill does. Returns where it
// stopped.
int32_t check_lanes(const Starts& start, int32_t len, int32_t m) {
    std::vector<int32_t> buf[kPrefixLanes];
    int32_t* parts[kPrefixLanes];
    for (int l = 0; l < kPrefixLanes; ++l) {
        buf[l].assign(static_cast<size_t>(len) + 1, -1);
        parts[l] = buf[l].data();
    }
    LaneStop stop[kPrefixLanes];
    const int32_t drawn = varnokel::fill_prefix_lanes(start, parts, len, static_cast<uint32_t>(m), stop);
    EXPECT_EQ(drawn % 2, 0);
    EXPECT_LE(drawn, len);
    for (int l = 0; l < kPrefixLanes; ++l) {
        SCOPED_TRACE(testing::Message() << "lane " << l << " stopped at " << drawn);
        const std::vector<int32_t> want = scalar_fill(start[l], len, m);
        EXPECT_EQ(buf[l][static_cast<size_t>(len)], -1);  // nothing past len
        std::vector<int32_t> got(buf[l].begin(), buf[l].begin() + drawn);
        const std::vector<int32_t> rest = scalar_fill(stop[l].s, len - drawn, m);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, want);
        if (m <= 16) {
            std::vector<int32_t> counts(17, 0), want_counts(17, 0);
            stop[l].add_counts(counts.data(), m);
            for (int32_t i = 0; i < drawn; ++i) ++want_counts[static_cast<size_t>(want[i])];
            EXPECT_EQ(counts, want_counts);
        }
    }
    return drawn;
}

void random_starts(Starts& start, std::mt19937_64& rng) {
    for (auto& lane : start)
        for (uint64_t& w : lane) w = rng() | 1;
}

// Moduli up to 16 almost never need Lemire's remainder, so the lanes run to
// the end; the large ones need it for about every 2^32 / m-th half, so the
// lanes stop early at varied points, or at once.
TEST(FastLanes, SameWordsAsOnePartitionAtATime) {
    if (!varnokel::prefix_lanes_available()) GTEST_SKIP() << "no AVX2";
    std::mt19937_64 rng(7);
    const int32_t moduli[] = {2, 5, 13, 16, 1 << 24, 1 << 28, 3 << 29, 2147483647};
    const int32_t lengths[] = {0, 1, 2, 3, 16, 91, 254, 255};
    int early = 0;
    for (int32_t m : moduli)
        for (int32_t len : lengths)
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(testing::Message() << "m " << m << " len " << len);
                Starts start;
                random_starts(start, rng);
                const int32_t drawn = check_lanes(start, len, m);
                if (m <= 16) {
                    EXPECT_EQ(drawn, len & ~1);
                }
                early += drawn < (len & ~1);
            }
    EXPECT_GT(early, 20);  // the stops were exercised
}

// A lane whose first output has a low half of 0, which Lemire's draw for
// m = 5 rejects: every lane stops before it, and the scalar fill redraws.
TEST(FastLanes, StopBeforeAnOutputThatNeedsTheRemainder) {
    if (!varnokel::prefix_lanes_available()) GTEST_SKIP() << "no AVX2";
    // The output is rotl(s1 * 5, 7) * 9; inverted for y = 0x1234567800000000.
    const uint64_t inv9 = 0x8E38E38E38E38E39ull, inv5 = 0xCCCCCCCCCCCCCCCDull;
    const uint64_t y = 0x1234567800000000ull, r = y * inv9;
    const uint64_t s1 = ((r >> 7) | (r << 57)) * inv5;
    std::mt19937_64 rng(11);
    Starts start;
    random_starts(start, rng);
    start[2][1] = s1;
    EXPECT_EQ(check_lanes(start, 40, 5), 0);
}

// Runs job over all its partitions with run(job, src), which fills
// job.labels.
template <class Run>
std::vector<int32_t> run_range(varnokel::FastJob job, Run run) {
    std::vector<int32_t> labels(static_cast<size_t>(job.par.n_items) * job.par.n_partitions);
    job.labels = labels.data();
    varnokel::FastSource<Always> src(job.key, Always{});
    EXPECT_EQ(run(job, src), varnokel::Status::done);
    return labels;
}

// Whole jobs: the lanes against fast_range, for prefixes odd and even, with
// and without repairs, partitions left over past the last four, and a first
// stream other than 0; method complete, and method uniform's iid sampler,
// whose tries after the first run in the lanes too, n odd (a try that
// begins with a pending half) and even, and with low acceptance.
TEST(FastLanes, JobsMatchOnePartitionAtATime) {
    if (!varnokel::prefix_lanes_available()) GTEST_SKIP() << "no AVX2";
    struct Case {
        varnokel_params par;
        int32_t max_size;  // 0: method complete
    };
    const Case cases[] = {
        {{20, 5, 1003, 2}, 0},   {{100, 10, 402, 10}, 0}, {{100, 10, 401, 5}, 0},
        {{32, 16, 50, 2}, 0},    {{270, 16, 9, 16}, 0},   {{5, 2, 3, 2}, 0},
        {{100, 10, 401, 5}, 15}, {{20, 5, 1003, 2}, 20},  {{255, 16, 30, 8}, 24},
        {{7, 3, 101, 2}, 3},     {{15, 5, 203, 3}, 3},    {{16, 4, 101, 3}, 5},
    };
    for (const Case& c : cases) {
        const varnokel_params& par = c.par;
        SCOPED_TRACE(testing::Message() << par.n_items << " " << par.n_clusters << " "
                                        << par.n_partitions << " " << par.min_size << " max "
                                        << c.max_size);
        for (int64_t first_stream : {int64_t{0}, int64_t{77}}) {
            varnokel::FastJob job{nullptr, par, varnokel::FastKey{99, 0}, true};
            job.first_stream = first_stream;
            const varnokel::FastRepairGivenLabels* const none = nullptr;
            const int64_t r = par.n_partitions;
            if (c.max_size == 0) {
                ASSERT_TRUE(varnokel::detail::fast_job_in_lanes(job));
                varnokel::FastCompleteThenRepair make(par);
                EXPECT_EQ(run_range(job, [&](auto& j, auto& src) {
                              return varnokel::detail::fast_range_lanes(j, make, src, 0, r);
                          }),
                          run_range(job, [&](auto& j, auto& src) {
                              return varnokel::detail::fast_range(j, &make, none, src, 0, r);
                          }));
                continue;
            }
            varnokel::UniformShape shape = varnokel::free_shape(par);
            shape.max_size = c.max_size;
            varnokel::FastSource<Always> plan_src(job.key, Always{});
            BuiltPlan built = build_plan_with(shape, varnokel::SizeSampler::iid, plan_src);
            job.uniform = &built.plan;
            ASSERT_TRUE(varnokel::detail::fast_job_in_lanes(job));
            const std::vector<int32_t> lanes = run_range(job, [&](auto& j, auto& src) {
                return varnokel::detail::fast_range_iid_lanes(j, built.plan, built.scratch.data(),
                                                              src, 0, r);
            });
            const varnokel::detail::UniformMaker make{&built.plan, built.scratch.data()};
            EXPECT_EQ(lanes, run_range(job, [&](auto& j, auto& src) {
                          return varnokel::detail::fast_range(j, &make, none, src, 0, r);
                      }));
            for (size_t i = 0; i < lanes.size(); i += par.n_items) {
                std::vector<int32_t> counts(static_cast<size_t>(par.n_clusters) + 1, 0);
                for (int32_t j = 0; j < par.n_items; ++j) ++counts[static_cast<size_t>(lanes[i + j])];
                for (int32_t v = 1; v <= par.n_clusters; ++v) {
                    EXPECT_GE(counts[static_cast<size_t>(v)], par.min_size);
                    EXPECT_LE(counts[static_cast<size_t>(v)], c.max_size);
                }
            }
        }
    }
}

// Method complete in the lanes polls once per kPollEvery labels or more
// often, however short its partitions (20 and 100 items, 5 and 6.5 million
// labels).
TEST(FastLanes, CompleteInTheLanesPollsWithinABudget) {
    if (!varnokel::prefix_lanes_available()) GTEST_SKIP() << "no AVX2";
    struct CountPolls {
        int64_t* polls;
        bool keep_going() {
            ++*polls;
            return true;
        }
    };
    for (const varnokel_params par : {varnokel_params{20, 5, 1 << 18, 2}, varnokel_params{100, 10, 1 << 16, 10}}) {
        SCOPED_TRACE(testing::Message() << par.n_items << " " << par.n_clusters);
        varnokel::FastJob job{nullptr, par, varnokel::FastKey{5, 0}, true};
        ASSERT_TRUE(varnokel::detail::fast_job_in_lanes(job));
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions);
        job.labels = labels.data();
        int64_t polls = 0;
        varnokel::FastSource<CountPolls> src(job.key, CountPolls{&polls});
        varnokel::FastCompleteThenRepair make(par);
        ASSERT_EQ(varnokel::detail::fast_range_lanes(job, make, src, 0, par.n_partitions),
                  varnokel::Status::done);
        EXPECT_GE(polls, static_cast<int64_t>(labels.size()) / varnokel::kPollEvery);
    }
}

}  // namespace
