// What the algorithms ask of a draw source, and the one shared polling rule.
//
// A draw source is any type with
//   int32_t below(int32_t m);  // m >= 1: one draw, a value in 0 .. m - 1
//   bool keep_going();         // polled between chunks of work; false aborts
// The C library source returns rand() % m; R's source R_unif_index(m); the
// tests' scripted source returns given values % m and counts the calls.
//
// The uniform method also asks for
//   double unit();             // uniform in the open interval (0, 1)
// and reads, where a source has it,
//   static constexpr int kUnitBits;  // random bits in each unit() (else 32)
// to know how far a unit may be reused (uniform_sizes.h).
//
// Optionally, for long loops with one modulus, a source may also have
//   int32_t below_fixed(const FixedDivisor& m);  // the same draw as below(m)
// which the C library source uses to replace the division by multiplications,
// and, for the long runs of uniform labels,
//   void fill_labels(int32_t* out, int64_t count, int32_t k);
// which writes out[i] = below(k) + 1 for i = 0 .. count - 1 with the same
// draws, in one loop of the source's own (the fast source keeps its read
// position in a register there).
#ifndef VARNOKEL_CORE_DRAW_SOURCE_H
#define VARNOKEL_CORE_DRAW_SOURCE_H

#include <cstdint>
#include <type_traits>
#include <utility>

namespace varnokel {

// Labels written or walked between two polls of keep_going().
constexpr int64_t kPollEvery = int64_t{1} << 18;

// Counts work and polls the source once per kPollEvery units.
class PollBudget {
public:
    template <class Source>
    bool spend(Source& src, int64_t units) {
        used_ += units;
        if (used_ < kPollEvery) return true;
        used_ = 0;
        return src.keep_going();
    }
    int64_t room() const { return kPollEvery - used_; }

private:
    int64_t used_ = 0;
};

// Runs body(i, j) over [begin, end) in pieces [i, j) that each fit the
// budget's room at cost units per element (at least one element a piece),
// charging each piece after it ran. False when the source asked to stop;
// the pieces before that have run.
template <class Source, class Body>
inline bool for_chunks(int64_t begin, int64_t end, int64_t cost, Source& src,
                       PollBudget& budget, Body&& body) {
    for (int64_t i = begin; i < end;) {
        const int64_t fits = budget.room() / cost;
        const int64_t j = end - i <= fits ? end : i + (fits > 0 ? fits : 1);
        body(i, j);
        if (!budget.spend(src, (j - i) * cost)) return false;
        i = j;
    }
    return true;
}

// A source that never asks to stop, for the loops that callers run without one.
struct NeverStop {
    bool keep_going() { return true; }
};

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 uint128_for_remainder;
#endif

// A modulus m >= 1 with what x % m needs to be computed without a division
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation"): exact
// for every 32-bit x.
class FixedDivisor {
public:
    // The modulus 1: a magic number of 0 gives the remainder 0.
    FixedDivisor()
        : m_(1)
#ifdef __SIZEOF_INT128__
          , magic_(0)
#endif
    {
    }
    explicit FixedDivisor(int32_t m)
        : m_(m)
#ifdef __SIZEOF_INT128__
          , magic_(~uint64_t{0} / static_cast<uint32_t>(m) + 1)
#endif
    {
    }

    int32_t value() const { return m_; }

    // x % m for 0 <= x.
    int32_t remainder(int32_t x) const {
#ifdef __SIZEOF_INT128__
        const uint64_t low = magic_ * static_cast<uint32_t>(x);
        return static_cast<int32_t>(
            (static_cast<uint128_for_remainder>(low) * static_cast<uint32_t>(m_)) >> 64);
#else
        return x % m_;
#endif
    }

private:
    int32_t m_;
#ifdef __SIZEOF_INT128__
    uint64_t magic_;
#endif
};

namespace detail {
template <class Source, class = void>
struct has_below_fixed : std::false_type {};
template <class Source>
struct has_below_fixed<Source, decltype(void(std::declval<Source&>().below_fixed(
                                   std::declval<const FixedDivisor&>())))> : std::true_type {};
template <class Source, class = void>
struct unit_bits : std::integral_constant<int, 32> {};
template <class Source>
struct unit_bits<Source, decltype(void(Source::kUnitBits))>
    : std::integral_constant<int, Source::kUnitBits> {};
template <class Source, class = void>
struct has_fill_labels : std::false_type {};
template <class Source>
struct has_fill_labels<Source, decltype(void(std::declval<Source&>().fill_labels(
                                   std::declval<int32_t*>(), int64_t{0}, int32_t{0})))>
    : std::true_type {};
}  // namespace detail

// One draw in 0 .. m - 1: the source's below_fixed where it has one, else below.
template <class Source>
inline int32_t draw_below(Source& src, const FixedDivisor& m) {
    if constexpr (detail::has_below_fixed<Source>::value) return src.below_fixed(m);
    else return src.below(m.value());
}

// The moduli 1 .. upto (at most kMax) made division-free once, for draws
// whose modulus changes from draw to draw (completion stages, repair
// moves); larger moduli are drawn with below(m).
class SmallDivisors {
public:
    static constexpr int32_t kMax = 128;

    explicit SmallDivisors(int32_t upto) : upto_(upto < kMax ? upto : kMax) {
        for (int32_t m = 2; m <= upto_; ++m) by_[m] = FixedDivisor(m);
    }

    // One draw in 0 .. m - 1 (m >= 1), the same as src.below(m).
    template <class Source>
    int32_t draw(Source& src, int32_t m) const {
        if constexpr (detail::has_below_fixed<Source>::value) {
            if (m <= upto_) return src.below_fixed(by_[m]);
        }
        return src.below(m);
    }

private:
    int32_t upto_;
    FixedDivisor by_[kMax + 1];
};

}  // namespace varnokel

#endif
