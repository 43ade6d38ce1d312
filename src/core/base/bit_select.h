// Counting the set bits of a 64-bit word and finding its d-th set bit, in
// two forms with equal results: PortableBitOps with shifts, masks and multiplies
// (any 64-bit machine), PopcntPdepBitOps with the popcnt and pdep instructions,
// which a function compiled for them (VARNOKEL_HARD_BITS_TARGET) may use when
// hard_bits_fast() says that the processor has them and runs pdep fast.
#ifndef VARNOKEL_CORE_BASE_BIT_SELECT_H
#define VARNOKEL_CORE_BASE_BIT_SELECT_H

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARNOKEL_HARD_BITS 1
#include <immintrin.h>
#endif

namespace varnokel {
namespace detail {

constexpr uint64_t kOnesPerByte = 0x0101010101010101u;
constexpr uint64_t kTopPerByte = 0x8080808080808080u;

// at[b][r]: the position (0..7) of the r-th set bit of the byte b.
struct SelectInByte {
    uint8_t at[256][8];
    constexpr SelectInByte() : at() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((b >> bit) & 1) at[b][r++] = static_cast<uint8_t>(bit);
        }
    }
};
inline constexpr SelectInByte kSelectInByte{};

// The number of set bits of each byte of x, in that byte: pairs, then
// nibbles, then bytes add up their halves.
inline uint64_t byte_popcounts(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

// Set bits of x: multiplying the byte counts by 0x0101...01 adds them all
// into the top byte.
inline int32_t popcount64(uint64_t x) {
    return static_cast<int32_t>((byte_popcounts(x) * kOnesPerByte) >> 56);
}

// Position of the d-th set bit (from 0, lowest first) of x; d < popcount(x).
inline int32_t select_in_word(uint64_t x, int32_t d) {
    // Multiplying the byte counts by 0x0101...01 leaves in byte i the bits
    // set in bytes 0..i (at most 64, so no byte overflows).
    const uint64_t upto = byte_popcounts(x) * kOnesPerByte;
    // Per byte, (0x80 + d) - upto[i] keeps its top bit exactly when
    // upto[i] <= d, and never borrows from the next byte (upto[i] <= 64).
    // Those bytes come first, so their number is the byte that holds the
    // bit; the top bits, moved to the bottom and summed by a multiply,
    // count them.
    const uint64_t passed =
        ((static_cast<uint64_t>(d) * kOnesPerByte | kTopPerByte) - upto) & kTopPerByte;
    const int32_t byte = static_cast<int32_t>(((passed >> 7) * kOnesPerByte) >> 56);
    // Bits set below that byte: upto shifted up one byte, read at the byte.
    const int32_t below = static_cast<int32_t>(((upto << 8) >> (8 * byte)) & 0xFF);
    return 8 * byte + kSelectInByte.at[(x >> (8 * byte)) & 0xFF][d - below];
}

struct PortableBitOps {
    static int32_t count(uint64_t x) { return popcount64(x); }
    static int32_t select(uint64_t x, int32_t d) { return select_in_word(x, d); }
};

#if defined(VARNOKEL_HARD_BITS)
#define VARNOKEL_HARD_BITS_TARGET __attribute__((target("popcnt,bmi,bmi2")))

struct PopcntPdepBitOps {
    VARNOKEL_HARD_BITS_TARGET static int32_t count(uint64_t x) {
        return static_cast<int32_t>(__builtin_popcountll(x));
    }
    // pdep puts the low bits of its first operand at the set bits of x:
    // bit d alone lands on the d-th set bit.
    VARNOKEL_HARD_BITS_TARGET static int32_t select(uint64_t x, int32_t d) {
        return static_cast<int32_t>(__builtin_ctzll(_pdep_u64(uint64_t{1} << d, x)));
    }
};

// True when the processor has popcnt and bmi2 and is none of the AMD
// families (15h, 17h) whose pdep takes microcode, slower than PortableBitOps.
inline bool hard_bits_fast() {
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2") &&
           !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
}
#else
inline bool hard_bits_fast() { return false; }
#endif

}  // namespace detail
}  // namespace varnokel

#endif
