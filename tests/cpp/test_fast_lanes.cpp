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

// Whole jobs: the lanes against fast_range, for prefixes odd and even, with
// and without repairs, partitions left over past the last four, and a first
// stream other than 0.
TEST(FastLanes, JobsMatchOnePartitionAtATime) {
    if (!varnokel::prefix_lanes_available()) GTEST_SKIP() << "no AVX2";
    const varnokel_params cases[] = {
        {20, 5, 1003, 2}, {100, 10, 402, 10}, {100, 10, 401, 5},
        {32, 16, 50, 2},  {270, 16, 9, 16},   {5, 2, 3, 2},
    };
    for (const varnokel_params& par : cases) {
        SCOPED_TRACE(testing::Message() << par.n_items << " " << par.n_clusters << " "
                                        << par.n_partitions << " " << par.min_size);
        ASSERT_TRUE(varnokel::detail::fast_prefix_in_lanes(par));
        for (int64_t first_stream : {int64_t{0}, int64_t{77}}) {
            const size_t len = static_cast<size_t>(par.n_items) * par.n_partitions;
            std::vector<int32_t> lanes(len), one(len);
            varnokel::FastJob job{lanes.data(), par, varnokel::FastKey{99, 0}, true};
            job.first_stream = first_stream;
            std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() + 8);
            varnokel::FastSource<Always> src(job.key, Always{});
            varnokel::FastCompleteThenRepair make(par, scratch.data());
            ASSERT_EQ(varnokel::detail::fast_range_lanes(job, make, src, 0, par.n_partitions),
                      varnokel::Status::done);
            job.labels = one.data();
            const varnokel::FastRepairGivenLabels* const none = nullptr;
            ASSERT_EQ(varnokel::detail::fast_range(job, &make, none, src, 0, par.n_partitions),
                      varnokel::Status::done);
            EXPECT_EQ(lanes, one);
        }
    }
}

}  // namespace
