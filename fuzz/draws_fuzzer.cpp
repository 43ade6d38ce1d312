// xrand and draw_rand, as pure functions of one raw draw and through their
// exported names (one rand() call each), on any arguments.
//
// Input: r, low, high, count and a seed (int32 each); the rest gives the
// array, cycled over |count| elements.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "core/plain/random_draws.h"
#include "fuzz_support.h"

namespace {

int32_t wrap32(int64_t v) {
    const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return u <= 0x7fffffffu ? static_cast<int32_t>(u)
                            : static_cast<int32_t>(static_cast<int64_t>(u) - (int64_t{1} << 32));
}

// The rule in 64-bit arithmetic: width wraps to 32 bits, the C remainder
// takes the magnitude of a negative width, a width of 0 adds r itself.
int32_t xrand_rule(int32_t r, int32_t low, int32_t high) {
    const int64_t width = wrap32(int64_t{high} - low + 1);
    if (width == 0) return wrap32(int64_t{low} + r);
    const int64_t w = width < 0 ? -width : width;
    return wrap32(int64_t{low} + r % w);
}

// Exactly one rand() call: the next value after the call is the second value
// of the sequence.
template <class F>
int32_t once_from_seed(unsigned seed, F f, int32_t* raw) {
    std::srand(seed);
    *raw = std::rand();
    const int32_t second = std::rand();
    std::srand(seed);
    const int32_t out = f();
    FUZZ_CHECK(std::rand() == second);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int32_t r = static_cast<int32_t>(in.u32() & 0x7fffffffu);  // rand() is never negative
    const int32_t low = in.i32(), high = in.i32(), count = in.i32();
    const unsigned seed = in.u32();

    const int32_t x = varnokel::xrand_value(r, low, high);
    FUZZ_CHECK(x == xrand_rule(r, low, high));
    if (low <= high && int64_t{high} - low + 1 <= INT32_MAX) FUZZ_CHECK(low <= x && x <= high);
    int32_t raw;
    const int32_t via_entry = once_from_seed(seed, [&] { return xrand(low, high); }, &raw);
    FUZZ_CHECK(via_entry == xrand_rule(raw, low, high));

    // count 0 reads nothing; otherwise the array holds exactly |count| values.
    const int64_t len = count < 0 ? -int64_t{count} : count;
    if (len > fuzz::max_labels(false)) return 0;
    auto values = fuzz::exact<int32_t>(len);
    const size_t given = in.rest_size() / 4;
    for (int64_t i = 0; i < len; ++i) {
        values[i] = static_cast<int32_t>(i);
        if (given) std::memcpy(&values[i], in.rest() + 4 * (i % given), sizeof(int32_t));
    }
    const int32_t* arr = len ? values.get() : nullptr;
    const int32_t pick = varnokel::draw_rand_value(r, arr, count);
    FUZZ_CHECK(pick == (len ? values[r % len] : INT32_MIN));
    const int32_t via_draw = once_from_seed(seed, [&] { return draw_rand(arr, count); }, &raw);
    FUZZ_CHECK(via_draw == (len ? values[raw % len] : INT32_MIN));
    return 0;
}
