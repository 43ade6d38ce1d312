// The item -> group index of group randomisation, computed once per call:
// group values that are whole numbers in a range of at most
// kDenseRangePerItem * n + kDenseRangeFloor values are numbered 1..G by
// increasing value through a table over the range (two passes over the
// items and two over the table). The R side numbers other values itself.
#ifndef VARNOKEL_CORE_GROUPS_INDEX_H
#define VARNOKEL_CORE_GROUPS_INDEX_H

#include <cmath>
#include <cstdint>
#include <type_traits>
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

constexpr int64_t kDenseRangePerItem = 4;
constexpr int64_t kDenseRangeFloor = 1024;

// The smallest and largest of n >= 1 values (no NA: the R side refuses
// them first) into *lo and *hi; *whole false when some value is not a whole
// number within the 32-bit range.
template <class T, class Poll>
Status whole_range(const T* v, int64_t n, int64_t* lo, int64_t* hi, bool* whole, Poll& poll,
                   PollBudget& budget) {
    double low = static_cast<double>(v[0]), high = low;
    bool all_whole = true;
    const bool done = for_chunks(0, n, 1, poll, budget, [&](int64_t i, int64_t j) {
        if constexpr (std::is_integral<T>::value) {
            // Integers are whole; NA (INT32_MIN) is refused by the bound.
            T l = v[i], h = v[i];
            for (int64_t q = i; q < j; ++q) {
                l = v[q] < l ? v[q] : l;
                h = v[q] > h ? v[q] : h;
            }
            all_whole &= l > INT32_MIN;
            low = static_cast<double>(l) < low ? static_cast<double>(l) : low;
            high = static_cast<double>(h) > high ? static_cast<double>(h) : high;
        } else {
            for (int64_t q = i; q < j; ++q) {
                const double x = static_cast<double>(v[q]);
                all_whole &= x == std::floor(x) && x >= -2147483647.0 && x <= 2147483647.0;
                low = x < low ? x : low;
                high = x > high ? x : high;
            }
        }
    });
    *whole = all_whole;
    *lo = all_whole ? static_cast<int64_t>(low) : 0;
    *hi = all_whole ? static_cast<int64_t>(high) : 0;
    return done ? Status::done : Status::stopped;
}

// True when a table over lo..hi is worth it for n values.
inline bool dense_range(int64_t lo, int64_t hi, int64_t n) {
    return hi - lo + 1 <= kDenseRangePerItem * n + kDenseRangeFloor;
}

// table[c] (hi - lo + 1 cells) = the rank among the values present of
// lo + c, for the whole values v[0..n) in lo..hi; *n_groups the number of
// distinct values.
template <class T, class Poll>
Status rank_table(const T* v, int64_t n, int64_t lo, int64_t hi, int32_t* table, int32_t* n_groups,
                  Poll& poll, PollBudget& budget) {
    const int64_t cells = hi - lo + 1;
    bool going = for_chunks(0, cells, 1, poll, budget, [&](int64_t i, int64_t j) {
        for (int64_t c = i; c < j; ++c) table[c] = 0;
    });
    going = going && for_chunks(0, n, 1, poll, budget, [&](int64_t i, int64_t j) {
        for (int64_t q = i; q < j; ++q) table[static_cast<int64_t>(v[q]) - lo] = 1;
    });
    int32_t rank = 0;
    going = going && for_chunks(0, cells, 1, poll, budget, [&](int64_t i, int64_t j) {
        for (int64_t c = i; c < j; ++c) {
            rank += table[c];
            table[c] = rank;
        }
    });
    *n_groups = rank;
    return going ? Status::done : Status::stopped;
}

// out[q] = table[v[q] - lo]: each item's group number.
template <class T, class Poll>
Status map_ranks(const T* v, int64_t n, int64_t lo, const int32_t* table, int32_t* out, Poll& poll,
                 PollBudget& budget) {
    return for_chunks(0, n, 1, poll, budget, [&](int64_t i, int64_t j) {
               for (int64_t q = i; q < j; ++q) out[q] = table[static_cast<int64_t>(v[q]) - lo];
           })
               ? Status::done
               : Status::stopped;
}

}  // namespace varnokel

#endif
