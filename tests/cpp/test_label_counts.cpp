// Counting the labels of a stretch, on both sides of the byte-count limit,
// against the plain count of the reference.
#include <gtest/gtest.h>

#include <climits>
#include <vector>
#include "core/count/label_counts.h"
#include "reference.h"
#include "scripted_source.h"

namespace {

void expect_counts_as_plain(const std::vector<int32_t>& labels, int32_t k) {
    std::vector<int32_t> fast(k, 0), plain(k, 0);
    varnokel::add_label_counts(labels.data(), static_cast<int64_t>(labels.size()), k, fast.data());
    reference::count_clusters(labels.data(), static_cast<int32_t>(labels.size()), k, plain);
    EXPECT_EQ(fast, plain) << "k " << k << ", " << labels.size() << " labels";
}

// Values outside 1..k that a saturating narrowing to bytes turns into 127 or
// -128 (or a truncating one into a small label) count for no cluster.
TEST(LabelCounts, OutsidersAboveTheLabelsCountForNone) {
    const std::vector<int32_t> outsiders = {0,     -1,     -127,  -128,  -129,        128,
                                            129,   200,    255,   256,   257,         383,
                                            32767, 32768,  65535, 65663, INT_MAX,     INT_MIN,
                                            -255,  -32769, 65538, 127 + 256, 127 + 65536};
    SeededSource pick(21);
    for (int32_t k : {1, 2, 16, 23, 24, 25, 100, 126, 127, 128, 255}) {
        std::vector<int32_t> labels(5000);
        for (int32_t& v : labels)
            v = pick.below(3) == 0 ? outsiders[pick.below(static_cast<int32_t>(outsiders.size()))]
                                   : 1 + pick.below(k);
        expect_counts_as_plain(labels, k);
        // Outsiders only: every count stays 0.
        std::vector<int32_t> only(4100);
        for (size_t i = 0; i < only.size(); ++i) only[i] = outsiders[i % outsiders.size()];
        expect_counts_as_plain(only, k);
    }
}

// One label in one lane of 16 for far more than 255 blocks of 16 in a row,
// so that a byte counter kept across more than 255 blocks would wrap.
TEST(LabelCounts, OneLabelRepeatedInOneLanePastAByte) {
    for (int32_t k : {2, 5, 24}) {
        for (size_t len : {4096u, 4096u + 16u, 5000u, 3u * 4096u + 7u}) {
            // Label 1 in lane 3 of every block, labels 2..k elsewhere; and
            // label k everywhere.
            std::vector<int32_t> lane(len), all(len, k);
            for (size_t i = 0; i < len; ++i)
                lane[i] = i % 16 == 3 ? 1 : 2 + static_cast<int32_t>(i % 7) % (k - 1);
            expect_counts_as_plain(lane, k);
            expect_counts_as_plain(all, k);
        }
    }
}

}  // namespace
