// The sizes drawn for the transport step (transport.h), handed out to the
// clusters by the rank of their i.i.d. counts: the smallest size to the
// cluster with the fewest labels, and so on, ties among equal counts
// broken uniformly at random. Few items then move: the sorted counts and
// the sorted sizes are two samples of nearly one law.
//
// Why it is exact: for a shape without given sizes the law of the size
// vector c is exchangeable, and c is drawn after the labels, so given the
// multiset of c its arrangement is uniform and independent of the counts
// m. The order of the clusters by m with ties broken at random is a
// uniformly random permutation (m is exchangeable), independent of the
// multiset of c, so the sizes in that order are again a uniformly random
// arrangement of the same multiset: the size law is unchanged. They depend
// on the labels through m alone, which no permutation of the items
// changes, so the transport step's argument still holds. Whether the sizes
// are handed out so (the counts and sizes span at most the histogram's
// cells) follows from the two multisets alone.
#ifndef VARNOKEL_CORE_UNIFORM_RANK_COUPLING_H
#define VARNOKEL_CORE_UNIFORM_RANK_COUPLING_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include "core/base/draw_source.h"

namespace varnokel {

namespace transport_detail {

// The smallest and largest of x[1 .. k].
inline std::pair<int32_t, int32_t> value_span(const int32_t* x, int32_t k) {
    int32_t lo = x[1], hi = x[1];
    for (int32_t j = 2; j <= k; ++j) {
        lo = std::min(lo, x[j]);
        hi = std::max(hi, x[j]);
    }
    return {lo, hi};
}

// The sizes of the groups of equal count, smallest count first: group v
// takes the next ends[v] - ends[v - 1] values of the sizes' histogram
// c_hist (of values c_low + i), in runs; each run is passed to
// run(v, value, how_many).
template <class Run>
void walk_size_runs(const int32_t* ends, int32_t m_cells, const int32_t* c_hist, int32_t c_low,
                    Run&& run) {
    int32_t value = 0, left = c_hist[0], at = 0;
    for (int32_t v = 0; v < m_cells; ++v) {
        for (int32_t g = ends[v] - at; g > 0;) {
            while (left == 0) left = c_hist[++value];
            const int32_t take = std::min(g, left);
            run(v, c_low + value, take);
            g -= take;
            left -= take;
        }
        at = ends[v];
    }
}

}  // namespace transport_detail

// Rearranges sizes[1 .. k] (an exchangeable size law, drawn after the
// counts) in the rank order of counts[1 .. k]; order holds k cells and
// hist hist_cells. Left as they are when the values need more cells: two
// per count value and one per size value.
//
// Within a group of equal counts most clusters get one size, its
// majority: each cluster takes its group's majority in label order, then
// every other size of the group goes to a uniformly random member still at
// the majority (drawn until one is found): the members those sizes go to
// are a uniformly random sequence without repeats, so the group's sizes
// are handed out in a uniformly random order.
template <class Source>
bool match_sizes_to_counts(int32_t k, const int32_t* counts, int32_t* sizes, int32_t* order,
                           int32_t* hist, int64_t hist_cells, Source& src,
                           PollBudget& budget) {
    using transport_detail::value_span;
    using transport_detail::walk_size_runs;
    const auto m = value_span(counts, k), c = value_span(sizes, k);
    const int64_t m_cells = int64_t{m.second} - m.first + 1;
    const int64_t c_cells = int64_t{c.second} - c.first + 1;
    if (2 * m_cells + c_cells > hist_cells) return true;
    int32_t* const ends = hist;               // of each group of equal count in order
    int32_t* const major = hist + m_cells;    // each group's majority size
    int32_t* const c_hist = major + m_cells;  // the sizes' histogram
    const int32_t mc = static_cast<int32_t>(m_cells);
    std::fill(ends, ends + m_cells, 0);
    for (int32_t j = 1; j <= k; ++j) ++ends[counts[j] - m.first];
    for (int32_t v = 0, at = 0; v < mc; ++v) at += std::exchange(ends[v], at);
    for (int32_t j = 1; j <= k; ++j) order[ends[counts[j] - m.first]++] = j;
    std::fill(c_hist, c_hist + c_cells, 0);
    for (int32_t j = 1; j <= k; ++j) ++c_hist[sizes[j] - c.first];
    // Each group's majority: its longest run.
    int32_t group = -1, longest = 0;
    walk_size_runs(ends, mc, c_hist, c.first, [&](int32_t v, int32_t value, int32_t take) {
        if (v != group) group = v, longest = 0;
        if (take > longest) longest = take, major[v] = value;
    });
    for (int32_t j = 1; j <= k; ++j) sizes[j] = major[counts[j] - m.first];
    // Each draw is charged: the search ends with probability one, but a
    // source that keeps missing must still be able to stop it.
    bool going = true;
    walk_size_runs(ends, mc, c_hist, c.first, [&](int32_t v, int32_t value, int32_t take) {
        if (!going || value == major[v]) return;
        const int32_t start = v ? ends[v - 1] : 0, g = ends[v] - start;
        for (int32_t i = 0; i < take;) {
            int32_t& size = sizes[order[start + src.below(g)]];
            if (size == major[v]) {
                size = value;
                ++i;
            }
            if (!budget.spend(src, 1)) {
                going = false;
                return;
            }
        }
    });
    return going && budget.spend(src, 4 * int64_t{k});
}

}  // namespace varnokel

#endif
