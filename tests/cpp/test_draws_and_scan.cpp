// The two small draws and the absence scan, through their exported names.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/plain/random_draws.h"
#include "varnokel.h"
#include "core/plain/absence_scan.h"

namespace {

// The expected values follow low + r % |width| with width = high - low + 1, both sums wrapping in
// 32 bits; a width of 0 adds r unreduced.
TEST(Xrand, Cases) {
    struct Case {
        const char* label;
        int32_t r, low, high, expected;
    };
    // Traced: r 7 in 5..2 has width -2, so 5 + 7 % 2 = 6. In the last case the width is INT_MAX -
    // 9, the remainder 9, and -10 + 9 = -1.
    const std::vector<Case> cases = {
        {"single value", 987, 5, 5, 5},
        {"die: 5 gives 6", 5, 1, 6, 6},
        {"die: 6 gives 1", 6, 1, 6, 1},
        {"negative width acts as its magnitude", 7, 5, 2, 6},
        {"negative width, other draw", 8, 5, 2, 5},
        {"width -1 always gives low", 12345, 5, 3, 5},
        {"width wraps to INT_MIN: low + r", 123456, 0, INT_MAX, 123456},
        {"width 0 (high = low - 1): low + r", 10, 5, 4, 15},
        {"full 32-bit range: low + r", 7, INT_MIN, INT_MAX, INT_MIN + 7},
        {"low + r wraps", 2, INT_MAX, INT_MAX - 1, INT_MIN + 1},
        {"largest draw in a huge range", INT_MAX, -10, INT_MAX - 20, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnokel::xrand_value(c.r, c.low, c.high), c.expected) << c.label;
}

TEST(DrawRand, Cases) {
    // More values than any count below reads, so that an index past a
    // count's magnitude reads a wrong value rather than past the array.
    const int32_t values[] = {10, 11, 12, 13, 14, 15, 16, 17};
    struct Case {
        const char* label;
        int32_t r, count, expected;
    };
    // The index is r modulo the magnitude of count: INT_MAX % 3 = 1 picks 11. Count 0 has no
    // element to pick and gives INT_MIN.
    const std::vector<Case> cases = {
        {"draw 4 of 5", 4, 5, 14},
        {"draw 5 of 5 wraps", 5, 5, 10},
        {"count 1", 999, 1, 10},
        {"negative count uses its magnitude", 2, -3, 12},
        {"negative count, draw at its magnitude", 3, -3, 10},
        {"negative count, draw past its magnitude", 5, -3, 12},
        {"negative count, largest draw", INT_MAX, -3, 11},
        {"count INT_MIN: magnitude 2^31", 7, INT_MIN, 17},
        {"count 0 is NA", 3, 0, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnokel::draw_rand_value(c.r, values, c.count), c.expected) << c.label;
}

// Each exported draw is exactly one rand() call, also at the edges.
TEST(Exported, OneRandCallEach) {
    std::srand(99);
    std::vector<int32_t> raw(7);
    // Seven values for six draws: the seventh shows where the stream stands afterwards.
    for (int32_t& v : raw) v = std::rand();
    const int32_t values[] = {10, 11, 12};
    // The same seed replays the stream, so the i-th call below must consume raw[i], even where its
    // result is fixed.
    std::srand(99);
    EXPECT_EQ(xrand(1, 6), varnokel::xrand_value(raw[0], 1, 6));
    EXPECT_EQ(xrand(5, 5), 5);
    EXPECT_EQ(xrand(INT_MIN, INT_MAX), varnokel::xrand_value(raw[2], INT_MIN, INT_MAX));
    EXPECT_EQ(draw_rand(values, 3), values[raw[3] % 3]);
    EXPECT_EQ(draw_rand(values, 0), INT_MIN);
    EXPECT_EQ(draw_rand(values, 1), 10);
    EXPECT_EQ(std::rand(), raw[6]);  // six draws, no more
}

// The flags start as 'x' and are longer than any k used here, so a write past the k-th flag shows
// up in the returned string.
std::string scan(const std::vector<int32_t>& labels, varnokel_params par, int32_t m,
                 int32_t p) {
    std::string flags(8, 'x');
    varnokel::absence_scan(labels.data(), flags.data(), par, m, p);
    return flags;
}

TEST(AbsenceScan, Cases) {
    // With m = 2 only 1, 2, 2, 5 are read: 5 lies above k = 4 and marks nothing, leaving 3 and 4
    // absent.
    const std::vector<int32_t> six = {1, 2, 2, 5, 3, 1};
    EXPECT_EQ(scan(six, {6, 4, 1, 0}, 2, 0), "NNYYxxxx");
    EXPECT_EQ(scan(six, {6, 4, 1, 0}, 0, 0), "NNNYxxxx");
    EXPECT_EQ(scan(six, {6, 4, 1, 0}, 6, 0), "YYYYxxxx");
    // An m above n leaves an empty prefix, just as m = n does: every label is absent.
    EXPECT_EQ(scan(six, {6, 4, 1, 0}, 9, 0), "YYYYxxxx");
    // With k zero or negative no flag is written.
    EXPECT_EQ(scan(six, {6, 0, 1, 0}, 0, 0), "xxxxxxxx");
    EXPECT_EQ(scan(six, {6, -2, 1, 0}, 0, 0), "xxxxxxxx");
    // Partition 1 starts at element 4; without its last item it holds 3, 4, 4.
    EXPECT_EQ(scan({1, 1, 1, 2, 3, 4, 4, 4}, {4, 4, 2, 0}, 1, 1), "YYNNxxxx");
    EXPECT_EQ(scan({0, -1, 5, INT_MIN}, {4, 4, 1, 0}, 0, 0), "YYYYxxxx");
}

}  // namespace
