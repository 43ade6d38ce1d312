// The fast generator: SplitMix64 (which seeds each partition's
// xoshiro256** stream) against the authors' known answers, the bounded and
// real draws on scripted words, the key and the streams. The threaded runs
// and the pool of workers: test_threads.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include "core/base/draw_source.h"
#include "core/fast/source.h"
#include "core/fast/stream_start.h"

namespace {

using varnokel::FastKey;

using Always = varnokel::NeverStop;

// The SplitMix64 generator (state += gamma, output mix(state)) from seed
// 1234567, as published with the reference code.
TEST(StreamStarts, SplitMixKnownAnswers) {
    const uint64_t want[] = {6457827717110365317u, 3203168211198807973u, 9817491932198370423u,
                             4593380528125082431u, 16408922859458223821u};
    uint64_t state = 1234567;
    for (uint64_t x : want) {
        state += varnokel::detail::kGoldenGamma;
        EXPECT_EQ(varnokel::detail::splitmix64_mix(state), x);
    }
}

// Words in the order given; counts how many were taken.
struct ScriptedWords {
    std::vector<uint32_t> words;
    size_t next = 0;
    uint32_t operator()() { return words.at(next++); }
};

TEST(FastDraws, LemireRejectsExactlyTheBiasedWords) {
    struct Case {
        uint32_t m;
        std::vector<uint32_t> words;
        uint32_t value;
        size_t taken;
    };
    // m = 1431655766 = ceil(2^32 / 3): 2^32 mod m = 1431655764 low halves
    // are rejected, about a third of all words.
    const uint32_t big = 1431655766u;
    const Case cases[] = {
        {1, {0xdeadbeef}, 0, 1},
        {3, {0xffffffff}, 2, 1},
        {3, {0, 0x80000000}, 1, 2},           // x = 0: low half 0 < 2^32 mod 3 = 1
        {big, {0, 3, 0xffffffff}, 1431655765u, 3},  // 0 and 3: low halves 0 and 2
        {big, {4}, 1, 1},                     // 4 * m = 2^32 + 1431655768: kept
        // The boundary words: a low half of exactly 2^32 mod m is kept, one
        // below it drawn again.
        {3, {0xaaaaaaab}, 2, 1},              // 0xaaaaaaab * 3 = 2 * 2^32 + 1
        {big, {0x7ffffffb, 0x7ffffffe}, 715827882u, 2},  // low halves 1431655762, ...764
        {0x7fffffff, {0xffffffff}, 0x7ffffffe, 1},
    };
    for (const Case& c : cases) {
        ScriptedWords next{c.words};
        EXPECT_EQ(varnokel::lemire_below(c.m, next), c.value) << "m = " << c.m;
        EXPECT_EQ(next.next, c.taken) << "m = " << c.m;
    }
}

// m = 3 * 2^29: a plain remainder of 32-bit words lands in the lower two
// thirds of 0 .. m - 1 with probability 3/4; an unbiased draw with 2/3. A
// fixed stream of 200000 draws, 6 standard deviations (0.0063) of room; the
// remainder of the same words is the control that the check can fail.
TEST(FastDraws, LargeModulusIsUnbiased) {
    const uint32_t m = 1610612736u, cut = 1073741824u;
    const int n = 200000;
    varnokel::FastSource<Always> src({42, 0}, Always{});
    varnokel::FastSource<Always> words({42, 0}, Always{});
    src.start_stream(3);
    words.start_stream(3);
    int low = 0, low_remainder = 0;
    for (int i = 0; i < n; ++i) {
        low += static_cast<uint32_t>(src.below(static_cast<int32_t>(m))) < cut;
        low_remainder += words() % m < cut;
    }
    EXPECT_NEAR(low / double(n), 2.0 / 3.0, 0.0063);
    EXPECT_GT(low_remainder / double(n), 2.0 / 3.0 + 0.05);
}

// The xoshiro256** reference outputs from the state {1, 2, 3, 4}, as the
// authors' C code gives them (published with rand_xoshiro's tests); each
// output is handed out as its low, then its high half.
TEST(FastDraws, XoshiroReferenceOutputs) {
    const uint64_t want[10] = {11520u,
                               0u,
                               1509978240u,
                               1215971899390074240u,
                               1216172134540287360u,
                               607988272756665600u,
                               16172922978634559625u,
                               8476171486693032832u,
                               10595114339597558777u,
                               2904607092377533576u};
    varnokel::XoshiroWords w{{1, 2, 3, 4}, 0, false};
    for (uint64_t x : want) {
        EXPECT_EQ(w(), static_cast<uint32_t>(x));
        EXPECT_EQ(w(), static_cast<uint32_t>(x >> 32));
    }
}

TEST(FastDraws, KeyTakesSixteenBitsOfEachUniform) {
    const double u[4] = {0.5, 0.25 + 1e-9, 0x1p-16, 1 - 0x1p-20};
    const FastKey key = varnokel::fast_key_from_uniforms(u);
    EXPECT_EQ(key.k0, 0x800040000001ffffull);
    EXPECT_EQ(key.k1, 0u);
}

// Word i of partition p's start is mix(seed_i + p * gamma), seed_i =
// mix(k1 + mix(k0 + (i + 1) * gamma)); below, fill_labels and unit read the
// stream as documented.
TEST(FastDraws, StreamOfPartitionStartsAtItsWords) {
    using varnokel::detail::kGoldenGamma;
    using varnokel::detail::splitmix64_mix;
    const FastKey key{0x12345678, 0x9abcdef0};
    varnokel::FastSource<Always> src(key, Always{});
    for (uint64_t p : {0u, 1u, 77u}) {
        varnokel::XoshiroWords w{{0, 0, 0, 0}, 0, false};
        for (uint64_t i = 0; i < 4; ++i)
            w.s[i] = splitmix64_mix(
                splitmix64_mix(key.k1 + splitmix64_mix(key.k0 + (i + 1) * kGoldenGamma)) +
                p * kGoldenGamma);
        src.start_stream(static_cast<int64_t>(p));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(src(), w());
        // below(7) on the next word, then a fill of 1000 labels in 1..7.
        EXPECT_EQ(src.below(7), static_cast<int32_t>((uint64_t{w()} * 7) >> 32));
        std::vector<int32_t> filled(1000);
        src.fill_labels(filled.data(), 1000, 7);
        for (int32_t x : filled) EXPECT_EQ(x, static_cast<int32_t>((uint64_t{w()} * 7) >> 32) + 1);
        // unit() takes the next whole 64-bit output; a pending half stays pending.
        (void)w();
        src();
        const uint64_t next = w.next64();
        w.has_spare = false;
        EXPECT_EQ(src.unit(), static_cast<double>(next >> 11) * 0x1p-53);
    }
}

// fill_labels takes two labels per output and falls back to one word at a
// time when a half needs the remainder; either way it must make below()'s
// draws. Moduli where that fallback is rare, common (3 * 2^29 rejects a
// quarter of the words) and where a fill starts on a spare half; each
// partition must get its own start, in any order.
TEST(FastDraws, FillsMakeTheDrawsOfBelow) {
    const int32_t moduli[] = {5, 62, 1000003, 1610612736, 2147483647};
    for (int32_t m : moduli)
        for (int64_t count : {1, 2, 7, 1000}) {
            SCOPED_TRACE(testing::Message() << "m " << m << " count " << count);
            varnokel::FastSource<Always> fill({9, 0}, Always{}), one({9, 0}, Always{});
            for (int64_t p : {4, 5, 3, 6}) {
                fill.start_stream(p);
                one.start_stream(p);
                (void)fill();  // a spare half is pending when the fill starts
                (void)one();
                std::vector<int32_t> got(count), counts(m <= 62 ? m + 1 : 1, 0);
                if (m <= 62) fill.fill_labels_counted(got.data(), count, m, counts.data());
                else fill.fill_labels(got.data(), count, m);
                std::vector<int32_t> want(count), want_counts(counts.size(), 0);
                for (int32_t& x : want) {
                    x = one.below(m) + 1;
                    if (m <= 62) ++want_counts[x];
                }
                EXPECT_EQ(got, want);
                EXPECT_EQ(counts, want_counts);
                EXPECT_EQ(fill(), one());  // the same position afterwards
            }
        }
}

}  // namespace
