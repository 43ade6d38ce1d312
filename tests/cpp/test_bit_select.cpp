// Set-bit count and d-th set bit of a word: both forms against the plain
// reading (walk the bits), on sparse, dense and edge words. The repair
// tests reach only the form this processor runs, so both are checked here.
#include <gtest/gtest.h>

#include <vector>
#include "core/base/bit_select.h"
#include "scripted_source.h"

namespace {

using varnokel::detail::PortableBitOps;

std::vector<int32_t> set_bits(uint64_t x) {
    std::vector<int32_t> at;
    for (int32_t b = 0; b < 64; ++b)
        if ((x >> b) & 1) at.push_back(b);
    return at;
}

std::vector<uint64_t> words() {
    std::vector<uint64_t> out = {1,
                                 uint64_t{1} << 63,
                                 ~uint64_t{0},
                                 0x8000000000000001u,
                                 0x00FF00FF00FF00FFu,
                                 0xFF00000000000000u,
                                 0x0000000100000000u,
                                 0x5555555555555555u};
    SeededSource pick(11);
    for (int i = 0; i < 300; ++i) {
        // Words from 1 to about 60 set bits: the AND of a few random words.
        uint64_t x = ~uint64_t{0};
        for (int r = pick.below(6); r >= 0; --r)
            x &= (static_cast<uint64_t>(pick.raw()) << 33) ^ (static_cast<uint64_t>(pick.raw()) << 2) ^
                 static_cast<uint64_t>(pick.raw());
        if (i % 3 == 0) x = ~x;
        if (x != 0) out.push_back(x);
    }
    return out;
}

template <class Bits>
void expect_counts_and_selects() {
    for (uint64_t x : words()) {
        const std::vector<int32_t> at = set_bits(x);
        ASSERT_EQ(Bits::count(x), static_cast<int32_t>(at.size())) << std::hex << x;
        for (int32_t d = 0; d < static_cast<int32_t>(at.size()); ++d)
            ASSERT_EQ(Bits::select(x, d), at[d]) << std::hex << x << " d " << std::dec << d;
    }
}

TEST(BitSelect, PlainFormMatchesWalk) { expect_counts_and_selects<PortableBitOps>(); }

#if defined(VARNOKEL_HARD_BITS)
// Compiled for the instructions; run only where the processor has them.
VARNOKEL_HARD_BITS_TARGET __attribute__((flatten)) void hard_form_matches_walk() {
    expect_counts_and_selects<varnokel::detail::PopcntPdepBitOps>();
}

TEST(BitSelect, HardFormMatchesWalk) {
    if (!__builtin_cpu_supports("popcnt") || !__builtin_cpu_supports("bmi2"))
        GTEST_SKIP() << "no popcnt or bmi2 here";
    hard_form_matches_walk();
}
#endif

}  // namespace
