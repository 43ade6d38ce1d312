// The parameter rules as functions of the block alone: nothing is allocated
// or drawn, so blocks at the largest sizes can be tried.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include "core/base/param_rules.h"

namespace {

using varnokel::ParamFault;

// One block and the single fault the rules must report for it; label names the row when a
// comparison fails.
struct RuleCase {
    const char* label;
    varnokel_params par;
    ParamFault fault;
};

TEST(ParamRules, GenerateAtEachBoundary) {
    const int32_t big = INT32_MAX;
    // Neighbouring rows sit on either side of a limit. 46340^2 = 2147395600 fits in 2^31 - 1,
    // while 46341^2 = 2147488281 does not. Five clusters need at least 4 items, and with min_size
    // 2 they need 10. For min_size 2^31 - 1 and two clusters the product is 4294967294, which
    // would wrap to -2 in 32 bits and let 10 items pass.
    const std::vector<RuleCase> cases = {
        {"no partitions", {0, 1, 0, 0}, ParamFault::none},
        {"no items, one cluster", {0, 1, 5, 0}, ParamFault::none},
        {"n_items -1", {-1, 2, 1, 0}, ParamFault::n_items_negative},
        {"n_partitions -1", {4, 2, -1, 0}, ParamFault::n_partitions_negative},
        {"2^31 - 1 labels", {big, 1, 1, 0}, ParamFault::none},
        {"46340^2 labels", {46340, 2, 46340, 0}, ParamFault::none},
        {"46341^2 labels", {46341, 2, 46341, 0}, ParamFault::too_many_labels},
        {"largest n_items, two partitions", {big, 1, 2, 0}, ParamFault::too_many_labels},
        {"n_clusters 0", {4, 0, 1, 0}, ParamFault::n_clusters_too_small},
        {"n_clusters INT32_MIN", {4, INT32_MIN, 1, 0}, ParamFault::n_clusters_too_small},
        {"n = k - 1", {4, 5, 1, 0}, ParamFault::none},
        {"n = k - 2", {3, 5, 1, 0}, ParamFault::too_few_items},
        {"no items, two clusters", {0, 2, 1, 0}, ParamFault::too_few_items},
        {"n_clusters 2^31 - 2", {big, big - 1, 1, 0}, ParamFault::none},
        {"n_clusters 2^31 - 2, n = k - 1", {big - 2, big - 1, 1, 0}, ParamFault::none},
        {"n_clusters 2^31 - 1", {big, big, 1, 0}, ParamFault::n_clusters_too_large},
        {"n = k * min_size", {10, 5, 1, 2}, ParamFault::none},
        {"n = k * min_size - 1", {9, 5, 1, 2}, ParamFault::too_few_for_min_size},
        {"n = k - 1 with min_size 1", {4, 5, 1, 1}, ParamFault::too_few_for_min_size},
        {"k * min_size beyond 32 bits", {10, 2, 1, big}, ParamFault::too_few_for_min_size},
        {"no partitions, too few for min_size", {9, 5, 0, 2}, ParamFault::too_few_for_min_size},
        {"negative min_size asks for nothing", {4, 5, 1, -3}, ParamFault::none},
        {"min_size INT32_MIN asks for nothing", {4, 5, 1, INT32_MIN}, ParamFault::none},
    };
    // Not fatal, so one wrong rule still leaves the other rows checked.
    for (const RuleCase& c : cases)
        EXPECT_EQ(varnokel::check_generate_params(c.par), c.fault) << c.label;
}

// Repair shares the limits on negative counts, label total and n_clusters 0, but accepts blocks
// that generation refuses: 2 items for 5 clusters of min_size 3, or 2^31 - 1 clusters on 3 items.
TEST(ParamRules, RepairAtEachBoundary) {
    const int32_t big = INT32_MAX;
    // 65536 * 65536 is 2^32, which is 0 in 32 bits, so this row passes only if the label total is
    // computed in a wider type.
    const std::vector<RuleCase> cases = {
        {"no items", {0, 1, 3, 1}, ParamFault::none},
        {"n_items -1", {-1, 2, 1, 1}, ParamFault::n_items_negative},
        {"n_partitions -1", {4, 2, -1, 1}, ParamFault::n_partitions_negative},
        {"n_clusters 0", {4, 0, 1, 1}, ParamFault::n_clusters_too_small},
        {"2^31 - 1 labels", {big, 2, 1, 1}, ParamFault::none},
        {"2^32 labels", {65536, 2, 65536, 1}, ParamFault::too_many_labels},
        {"more clusters than items", {3, big, 1, 1}, ParamFault::none},
        {"too few items for min_size", {2, 5, 1, 3}, ParamFault::none},
        {"huge min_size", {3, 5, 1, big}, ParamFault::none},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(varnokel::check_repair_params(c.par), c.fault) << c.label;
}

}  // namespace
