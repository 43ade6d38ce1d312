// Labels other than NA that lie outside 1..n_clusters (0-based labels, say):
// they count for no cluster and the repair never moves them, which the R
// functions report with a warning. Both passes over the labels
// (cluster_sizes.h, label_scan.h) find them the same way: a partition whose
// labels in 1..k fall short of its length is read once more, so a call
// whose labels are all in range pays for nothing but the count it makes
// anyway.
#ifndef VARNOKEL_CORE_COUNT_OUTSIDERS_H
#define VARNOKEL_CORE_COUNT_OUTSIDERS_H

#include <cstdint>
#include "core/base/draw_source.h"
#include "core/count/label_counts.h"
#include "core/count/label_read.h"

namespace varnokel {

// How many labels lie outside, and the index of the first.
struct Outsiders {
    int64_t count = 0;
    int64_t first = -1;
};

// Adds the labels of labels[from .. from + n) that are neither in 1..k nor
// NA to *outsiders, polling src on budget; false when a poll says stop.
// The elements must be labels (label_read.h), as a pass before has found.
template <class Label, class Source>
bool add_outsiders(const Label* labels, int64_t from, int64_t n, int32_t k, Outsiders* outsiders,
                   Source& src, PollBudget& budget) {
    int64_t at = from;
    return for_chunks(from, from + n, 1, src, budget, [&](int64_t i, int64_t j) {
        read_labels(labels, i, j, [&](const int32_t* v, int64_t len) {
            for (int64_t t = 0; t < len; ++t) {
                if (is_label(v[t], k) || v[t] == kNaLabel) continue;
                if (outsiders->first < 0) outsiders->first = at + t;
                ++outsiders->count;
            }
            at += len;
        });
    });
}

}  // namespace varnokel

#endif
