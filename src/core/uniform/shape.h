// What one uniform-method call asks for: the parameter block, an upper bound
// on every cluster's size, or the exact size of every cluster. The rules
// that such a request must follow live here once; the glue turns a fault
// into an R error, the core refuses to run on one.
#ifndef VARNOKEL_CORE_UNIFORM_SHAPE_H
#define VARNOKEL_CORE_UNIFORM_SHAPE_H

#include <algorithm>
#include <cstdint>
#include "core/base/param_rules.h"
#include "core/base/params.h"

namespace varnokel {

struct UniformShape {
    varnokel_params par{0, 1, 0, 0};
    // Every cluster holds at most max_size items; n_items or more: no bound.
    int32_t max_size = INT32_MAX;
    // nullptr, or n_clusters sizes (each >= 1, summing to n_items) that the
    // clusters hold exactly; min_size and max_size are then ignored.
    const int32_t* sizes = nullptr;
};

// A shape for par with no upper bound and free sizes.
inline UniformShape free_shape(const varnokel_params& par) {
    UniformShape s;
    s.par = par;
    return s;
}

enum class ShapeFault {
    none,
    params,            // the block breaks check_uniform_params
    max_below_min,     // max_size < max(min_size, 1)
    too_many_for_max,  // n_items > n_clusters * max_size
    size_below_one,    // a fixed size < 1
    sizes_sum,         // the fixed sizes do not sum to n_items
};

namespace uniform_detail {

inline int64_t lower_bound_of(const varnokel_params& par) {
    return std::max<int64_t>(par.min_size, 1);
}

}  // namespace uniform_detail

// The checks of the block itself are check_uniform_params'; with fixed sizes
// min_size plays no part, so it is checked as 0 there.
inline ShapeFault check_uniform_shape(const UniformShape& s) {
    varnokel_params par = s.par;
    if (s.sizes) par.min_size = 0;
    if (check_uniform_params(par) != ParamFault::none) return ShapeFault::params;
    if (s.sizes) {
        int64_t sum = 0;
        for (int32_t c = 0; c < par.n_clusters; ++c) {
            if (s.sizes[c] < 1) return ShapeFault::size_below_one;
            sum += s.sizes[c];
        }
        return sum == par.n_items ? ShapeFault::none : ShapeFault::sizes_sum;
    }
    if (s.max_size >= par.n_items) return ShapeFault::none;
    if (s.max_size < uniform_detail::lower_bound_of(par)) return ShapeFault::max_below_min;
    if (par.n_items > int64_t{par.n_clusters} * s.max_size) return ShapeFault::too_many_for_max;
    return ShapeFault::none;
}

}  // namespace varnokel

#endif
