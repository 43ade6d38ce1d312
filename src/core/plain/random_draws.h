// The two small draws, as pure functions of one raw generator value r >= 0.
#ifndef VARNOKEL_CORE_PLAIN_RANDOM_DRAWS_H
#define VARNOKEL_CORE_PLAIN_RANDOM_DRAWS_H

#include <cstdint>

namespace varnokel {

constexpr int32_t kNaInteger = INT32_MIN;  // R's NA_INTEGER

// Two's-complement view of an unsigned value, without implementation-defined
// conversions.
inline int32_t as_signed(uint32_t u) {
    return u <= 0x7fffffffu ? static_cast<int32_t>(u)
                            : static_cast<int32_t>(u - 0x80000000u) + INT32_MIN;
}

// |v| as unsigned; |INT32_MIN| is 2^31.
inline uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// low + (r mod width) with width = high - low + 1, all wrapping in 32 bits.
// The C remainder takes the dividend's sign, so a negative width acts as its
// magnitude. A width of 0 stands for all 2^32 values: the result is low + r.
inline int32_t xrand_value(int32_t r, int32_t low, int32_t high) {
    const uint32_t ur = static_cast<uint32_t>(r);
    const uint32_t width = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
    const uint32_t offset = width == 0 ? ur : ur % magnitude(as_signed(width));
    return as_signed(static_cast<uint32_t>(low) + offset);
}

// Element r mod |count| of values; NA when count is 0 (no element is read).
inline int32_t draw_rand_value(int32_t r, const int32_t* values, int32_t count) {
    if (count == 0) return kNaInteger;
    return values[static_cast<uint32_t>(r) % magnitude(count)];
}

}  // namespace varnokel

#endif
