// Which parameter blocks the generator and the repair accept. The glue turns
// a fault into an R error that names the parameter (r_messages.h); the core
// refuses to run on one.
#ifndef VARNOKEL_CORE_BASE_PARAM_RULES_H
#define VARNOKEL_CORE_BASE_PARAM_RULES_H

#include <cstdint>
#include "core/base/params.h"

namespace varnokel {

enum class ParamFault {
    none,
    n_items_negative,
    n_partitions_negative,
    too_many_labels,       // n_items * n_partitions > 2^31 - 1
    n_clusters_too_small,  // n_clusters <= 0
    too_few_items,         // n_clusters >= 2 and n_items < n_clusters - 1
    n_clusters_too_large,  // n_clusters + 1 (a sentinel label) must fit in 32 bits
    too_few_for_min_size,  // min_size >= 1 and n_items < n_clusters * min_size
    too_few_for_uniform,   // method uniform: n_items < n_clusters * max(min_size, 1)
};

constexpr int64_t kMaxLabels = INT32_MAX;
constexpr int64_t kMaxClusters = INT32_MAX - 1;

inline ParamFault check_generate_params(const varnokel_params& block) {
    const int64_t n = block.n_items, k = block.n_clusters, r = block.n_partitions,
                  s = block.min_size;
    if (n < 0) return ParamFault::n_items_negative;
    if (r < 0) return ParamFault::n_partitions_negative;
    if (n * r > kMaxLabels) return ParamFault::too_many_labels;
    if (k <= 0) return ParamFault::n_clusters_too_small;
    if (k >= 2 && n < k - 1) return ParamFault::too_few_items;
    if (k > kMaxClusters) return ParamFault::n_clusters_too_large;
    if (s >= 1 && n < k * s) return ParamFault::too_few_for_min_size;
    return ParamFault::none;
}

// Method uniform: the parameter rules of the generator, and n_items >= n_clusters * t,
// which also stands for the generator's two rules on too few items.
inline ParamFault check_uniform_params(const varnokel_params& block) {
    const ParamFault fault = check_generate_params(block);
    if (fault == ParamFault::too_few_items || fault == ParamFault::too_few_for_min_size)
        return ParamFault::too_few_for_uniform;
    if (fault != ParamFault::none) return fault;
    const int64_t t = block.min_size > 1 ? int64_t{block.min_size} : int64_t{1};
    if (block.n_items < int64_t{block.n_clusters} * t) return ParamFault::too_few_for_uniform;
    return ParamFault::none;
}

// The repair has nothing to do without a partition, a cluster or a positive
// min_size, whatever the other parameters say.
inline bool repair_is_idle(const varnokel_params& block) {
    return block.n_partitions <= 0 || block.n_clusters <= 0 || block.min_size <= 0;
}

// The repair accepts any min_size and n_items < n_clusters; it needs only
// sizes that address a label vector and at least one cluster.
inline ParamFault check_repair_params(const varnokel_params& block) {
    const int64_t n = block.n_items, r = block.n_partitions;
    if (n < 0) return ParamFault::n_items_negative;
    if (r < 0) return ParamFault::n_partitions_negative;
    if (block.n_clusters < 1) return ParamFault::n_clusters_too_small;
    if (n * r > kMaxLabels) return ParamFault::too_many_labels;
    return ParamFault::none;
}

// The condition that fault breaks, as the checks above test it; the R
// functions word the same rules for users (R/check_args.R).
inline const char* fault_condition(ParamFault fault) {
    switch (fault) {
    case ParamFault::none: break;
    case ParamFault::n_items_negative: return "n_items >= 0";
    case ParamFault::n_partitions_negative: return "n_partitions >= 0";
    case ParamFault::too_many_labels: return "n_items * n_partitions <= 2147483647";
    case ParamFault::n_clusters_too_small: return "n_clusters >= 1";
    case ParamFault::too_few_items: return "n_items >= n_clusters - 1";
    case ParamFault::n_clusters_too_large: return "n_clusters <= 2147483646";
    case ParamFault::too_few_for_min_size: return "n_items >= n_clusters * min_size";
    case ParamFault::too_few_for_uniform: return "n_items >= n_clusters * max(min_size, 1)";
    }
    return "no fault";
}

// True when truncating v toward zero gives a signed 32-bit integer (false
// for NaN and infinities).
inline bool param_in_range(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// A double parameter as the generator reads it: truncated toward zero, and
// INT32_MIN for NaN, infinities and values outside the 32-bit range.
inline int32_t truncate_param(double v) {
    if (!param_in_range(v)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace varnokel

#endif
