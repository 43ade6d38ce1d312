// The shuffle steps that share a 64-bit word (core/uniform/batched_shuffle.h):
// under scripted words they must make the swaps of the mixed-radix digits of
// floor(x P / 2^64), rejecting x exactly when x P mod 2^64 < 2^64 mod P
// (computed here on 128 bits, independently of the code); the products
// must fit their 64-bit word; and on the fast streams the shuffle must not
// depend on where the polls fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>
#include "core/fast/source.h"
#include "core/uniform/partition.h"
#include "scripted_source.h"

namespace {

using varnokel::uniform_detail::batch_steps;
using varnokel::uniform_detail::batched_steps;
using Wide = unsigned __int128;

// Hands out the scripted words in order, counting them.
struct ScriptedWords {
    std::vector<uint64_t> words;
    size_t used = 0;
    uint64_t operator()() { return used < words.size() ? words[used++] : (++used, 0); }
};

uint64_t product_of_bounds(int64_t i, int64_t g) {
    uint64_t p = 1;
    for (int64_t r = 0; r < g; ++r) p *= static_cast<uint64_t>(i + 1 - r);
    return p;
}

// The reference: the first word x of words with x P mod 2^64 >= 2^64 mod P
// (every word when keep_all) gives Q = floor(x P / 2^64), whose mixed-radix
// digits q_r < i + 1 - r are the steps' indices. Returns the words taken.
size_t reference_steps(std::vector<int32_t>& part, int64_t i, int64_t g,
                       const std::vector<uint64_t>& words, bool keep_all = false) {
    const uint64_t p = product_of_bounds(i, g);
    const uint64_t threshold = static_cast<uint64_t>((Wide{1} << 64) % p);
    for (size_t w = 0; w < words.size(); ++w) {
        const Wide xp = Wide{words[w]} * p;
        if (!keep_all && static_cast<uint64_t>(xp) < threshold) continue;
        uint64_t q = static_cast<uint64_t>(xp >> 64);
        std::vector<int64_t> digit(static_cast<size_t>(g));
        for (int64_t r = g - 1; r >= 0; --r) {
            const uint64_t b = static_cast<uint64_t>(i + 1 - r);
            digit[static_cast<size_t>(r)] = static_cast<int64_t>(q % b);
            q /= b;
        }
        for (int64_t r = 0; r < g; ++r) std::swap(part[i - r], part[digit[r]]);
        return w + 1;
    }
    return words.size() + 1;
}

// The word x with x P = target mod 2^64, target a multiple of the power of
// two in P: x = (target / 2^v) times the inverse of P's odd part mod 2^64.
uint64_t word_with_low(uint64_t p, uint64_t target) {
    const int v = __builtin_ctzll(p);
    const uint64_t odd = p >> v;
    uint64_t inv = odd;  // Newton's iteration for the inverse mod 2^64
    for (int s = 0; s < 6; ++s) inv *= 2 - odd * inv;
    return (target >> v) * inv;
}

std::vector<int32_t> identity(int64_t n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(BatchedShuffle, StepsAreTheDigitsOfOneLemireDraw) {
    uint64_t seed = 99;
    // i across the batch sizes 1 .. 8 and their edges.
    for (int64_t i : {1, 2, 5, 7, 8, 20, 127, 128, 200, 255, 256, 511, 512, 2047, 2048,
                      16383, 16384, 100000, 262143, 262144, 1000000}) {
        const int64_t g = batch_steps(i);
        const uint64_t p = product_of_bounds(i, g);
        const uint64_t threshold = static_cast<uint64_t>((Wide{1} << 64) % p);
        const uint64_t unit = uint64_t{1} << __builtin_ctzll(p);
        std::vector<std::vector<uint64_t>> scripts = {{~uint64_t{0}}, {1}};
        for (int w = 0; w < 20; ++w) scripts.push_back({splitmix64(seed)});
        // x = 0 and the last word below the threshold are rejected (when
        // 2^64 mod P > 0); the first at the threshold is kept.
        const uint64_t at = word_with_low(p, threshold), below = word_with_low(p, threshold - unit);
        scripts.push_back({at});
        if (threshold > 0) {
            scripts.push_back({0, at});
            scripts.push_back({below, 0, splitmix64(seed)});
        }
        for (const std::vector<uint64_t>& words : scripts) {
            SCOPED_TRACE(testing::Message() << "i " << i << ", g " << g << ", first word " << words[0]);
            std::vector<int32_t> got = identity(i + 1), want = got;
            ScriptedWords next{words};
            EXPECT_EQ(batched_steps(got.data(), i, next), g);
            EXPECT_EQ(next.used, reference_steps(want, i, g, words));
            EXPECT_EQ(got, want);
        }
        // Negative control: without the rejection the script that starts
        // below the threshold takes a word less.
        if (threshold > 0) {
            std::vector<int32_t> plain = identity(i + 1);
            EXPECT_EQ(reference_steps(plain, i, g, {below, at}, true), 1u);
            std::vector<int32_t> exact = identity(i + 1);
            EXPECT_EQ(reference_steps(exact, i, g, {below, at}), 2u);
        }
    }
}

// Every batch's product of bounds fits the word with room for the rarely
// taken division check (at most 2^56), and never runs past step 1.
TEST(BatchedShuffle, BatchesFitTheirWord) {
    std::vector<int64_t> is;
    for (int64_t i = 1; i <= (1 << 20); ++i) is.push_back(i);
    for (int e = 20; e <= 31; ++e)
        for (int64_t d : {-2, -1, 0, 1}) is.push_back((int64_t{1} << e) + d);
    for (int64_t i : is) {
        if (i < 1 || i > INT32_MAX - 1) continue;
        const int64_t g = batch_steps(i);
        ASSERT_TRUE(g >= 1 && g <= i && g <= varnokel::uniform_detail::kMaxBatchSteps) << i;
        Wide p = 1;
        for (int64_t r = 0; r < g; ++r) p *= static_cast<Wide>(i + 1 - r);
        ASSERT_LE(p, Wide{1} << 56) << "i " << i;
    }
}

// Which steps share a word follows the step alone: a shuffle crossing
// several polls gives the same labels wherever the first poll falls.
TEST(BatchedShuffle, FastStreamShuffleIgnoresWherePollsFall) {
    const int64_t n = 3 * varnokel::kPollEvery + 12345;
    std::vector<int32_t> first;
    for (int64_t spent : {int64_t{0}, int64_t{1}, int64_t{7}, varnokel::kPollEvery - 3}) {
        varnokel::NeverStop never;
        varnokel::FastSource<varnokel::NeverStop> src({0xabc, 1}, never);
        src.start_stream(4);
        varnokel::PollBudget budget;
        budget.spend(src, spent);
        std::vector<int32_t> part = identity(n);
        ASSERT_TRUE(varnokel::uniform_detail::shuffle(part.data(), n, src, budget));
        if (first.empty()) first = part;
        EXPECT_EQ(part, first) << spent << " spent before";
    }
    EXPECT_NE(first, identity(n));
}

}  // namespace
