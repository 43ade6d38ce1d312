// What a stratified call asks for: n items in strata (each stratum's items
// listed together in order), k clusters, and either exact counts per
// stratum and cluster or bounds on the cluster totals. Without counts,
// within a stratum of m items every cluster gets m / k or m / k + 1 of them
// (integer division), and every cluster's total lies in lo..hi.
#ifndef VARNOKEL_CORE_STRATA_SHAPE_H
#define VARNOKEL_CORE_STRATA_SHAPE_H

#include <cstdint>

namespace varnokel {

struct StrataShape {
    int64_t n = 0;                    // items of a partition
    int32_t k = 1;                    // clusters, labels 1..k
    int64_t n_partitions = 0;
    int32_t n_strata = 0;
    const int32_t* stratum_size = nullptr;  // n_strata sizes, summing to n
    const int32_t* order = nullptr;   // n item positions (0-based), stratum by stratum
    const int32_t* counts = nullptr;  // null, or n_strata * k exact counts, stratum-major
    int64_t lo = 1, hi = INT32_MAX;   // bounds on every cluster's total (no counts)
};

// The shape's rules; the glue refuses a shape that breaks one before
// anything is drawn.
enum class StrataFault { none, params, order, counts };

inline StrataFault check_strata_shape(const StrataShape& s) {
    if (s.n < 0 || s.k < 1 || s.n_partitions < 0 || s.n_strata < 0 || s.n > INT32_MAX)
        return StrataFault::params;
    int64_t total = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) {
        if (s.stratum_size[i] < 0) return StrataFault::params;
        total += s.stratum_size[i];
    }
    if (total != s.n) return StrataFault::params;
    if (s.order)
        for (int64_t i = 0; i < s.n; ++i)
            if (s.order[i] < 0 || s.order[i] >= s.n) return StrataFault::order;
    if (s.counts) {
        for (int32_t t = 0; t < s.n_strata; ++t) {
            int64_t row = 0;
            for (int32_t j = 0; j < s.k; ++j) {
                const int32_t c = s.counts[int64_t{t} * s.k + j];
                if (c < 0) return StrataFault::counts;
                row += c;
            }
            if (row != s.stratum_size[t]) return StrataFault::counts;
        }
    } else if (s.lo < 1 || s.hi < s.lo) {
        return StrataFault::params;
    }
    return StrataFault::none;
}

}  // namespace varnokel

#endif
